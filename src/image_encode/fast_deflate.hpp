#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Raw deflate at the fastest level, with Intel's ISA-L (level 1): on an export's filtered rows it is
// several times as fast as zlib's and libdeflate's fastest levels and compresses as well as libdeflate's.
// A piece is compressed on its own, with no history from the pieces before it, so that pieces made on
// different threads can be put one after another into one stream.
namespace velloquin::image_encode {

// The zlib header (CMF/FLG) of a stream of these pieces: a 32 KiB window at the fastest level (the check
// bits make 0x7801 a multiple of 31).
inline constexpr std::array<std::uint8_t, 2> kFastZlibHeader{0x78, 0x01};

// What a thread's compressor holds once it has compressed: its state and level buffer.
std::size_t fast_deflate_state_bytes();

// The most bytes a piece of `length` bytes of input deflates to (all of it in stored blocks, at worst).
std::size_t fast_deflate_bound(std::size_t length);

// Compresses `input` into `out` (at least fast_deflate_bound(input.size()) bytes). With `last` the stream
// ends after it (its final block); otherwise the output ends on a byte boundary after an empty stored
// block, and the stream goes on with the next piece. The bytes written, or 0 when the compressor could not
// be set up or refused.
std::size_t fast_deflate(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t capacity,
                         bool last);
// The same, compressing at most `chunk_bytes` (at most 1 GiB, as fast_deflate takes) in one call. For tests.
std::size_t fast_deflate_in_chunks(std::span<const std::uint8_t> input, std::uint8_t* out,
                                   std::size_t capacity, bool last, std::size_t chunk_bytes);

// The same for a piece handed over in parts, so that it need never be whole: the thread's compressor,
// started on `out`, takes the parts in order (each may be reused once add() returns), and finish() ends the
// piece as fast_deflate does. `capacity` must be fast_deflate_bound of the whole piece. One piece a thread
// at a time.
class FastDeflatePiece {
 public:
  FastDeflatePiece(std::uint8_t* out, std::size_t capacity);
  FastDeflatePiece(const FastDeflatePiece&) = delete;
  FastDeflatePiece& operator=(const FastDeflatePiece&) = delete;

  // False once the compressor could not be set up or refused, as every later call then is.
  bool add(std::span<const std::uint8_t> part);
  // The bytes written for the whole piece, or 0 as fast_deflate answers it.
  std::size_t finish(bool last);

 private:
  bool ok_ = false;
  std::uint8_t* out_;
};

}  // namespace velloquin::image_encode
