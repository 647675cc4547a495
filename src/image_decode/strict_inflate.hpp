#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace velloquin::image_decode {

// Inflates raw deflate data into exactly `out`. True only when `in` holds one deflate stream that zlib's
// inflate (with its 32 KiB window) accepts, that ends in the last byte of `in` and that fills `out` to its
// last byte; the bytes of `out` are then the stream's. Anything else answers false, leaving `out` with
// whatever was written.
//
// The faster inflaters are more lenient than zlib: they take length codes 286 and 287, more length or
// distance codes than deflate has, a distance from an empty code and the unused half of a one-code table.
// A stream that zlib refuses must be refused here too, since the general decoder, which inflates with
// zlib, then answers for it with its own words.
//
// `give_up` is asked before each deflate block (a few hundred kilobytes of output at most, as encoders
// write them): once it answers true, the inflate ends with false.
bool inflate_exactly(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                     const std::function<bool()>& give_up = {});

}  // namespace velloquin::image_decode
