#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Raw deflate at the fastest level, with Intel's ISA-L (level 1): on an export's filtered rows it is
// several times as fast as zlib's and libdeflate's fastest levels and compresses as well as libdeflate's.
// A piece is compressed on its own, with no history from the pieces before it, so that pieces made on
// different threads can be put one after another into one stream.
namespace velloquin::image_encode {

// The most bytes fast_deflate writes for `length` bytes of input (all of it in stored blocks, at worst).
std::size_t fast_deflate_bound(std::size_t length);

// Compresses `input` into `out` (at least fast_deflate_bound(input.size()) bytes). With `last` the stream
// ends after it (its final block); otherwise the output ends on a byte boundary after an empty stored
// block, and the stream goes on with the next piece. The bytes written, or 0 when the compressor could not
// be set up or refused.
std::size_t fast_deflate(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t capacity,
                         bool last);

}  // namespace velloquin::image_encode
