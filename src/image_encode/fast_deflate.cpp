#include "image_encode/fast_deflate.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include <isa-l/igzip_lib.h>

#include "pixel_memory/pixel_buffer.hpp"

namespace velloquin::image_encode {
namespace {

// Stored blocks hold at most 65,535 bytes behind 5 bytes of header; the rest is room for the block
// headers of a compressed stream and the flush.
constexpr std::size_t kStoredBlock = 65'535;
constexpr std::size_t kSlack = 1024;
// The library counts in 32 bits.
constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
// The most input compressed in one call: well within those counts, and within them once deflated too.
constexpr std::size_t kChunkBytes = std::size_t{1} << 30;

// The thread's compressor: its state and level buffer, a few hundred KiB that every image would otherwise
// take afresh. Made the first time a thread compresses, so that threads that never do carry none of it,
// and held as pixel memory: while many-frame work lasts, what a thread's compressor held when the thread
// ended is the next thread's, already touched.
class Compressor {
 public:
  Compressor() : memory_(kLevelOffset + ISAL_DEF_LVL1_DEFAULT) { ::new (memory_.data()) isal_zstream{}; }

  isal_zstream& stream() { return *std::launder(reinterpret_cast<isal_zstream*>(memory_.data())); }
  std::uint8_t* level_buffer() { return memory_.data() + kLevelOffset; }
  static constexpr std::size_t bytes() { return kLevelOffset + ISAL_DEF_LVL1_DEFAULT; }

 private:
  static constexpr std::size_t kLevelOffset = (sizeof(isal_zstream) + 63) / 64 * 64;
  pixel_memory::PixelBytes memory_;
};

Compressor& thread_compressor() {
  thread_local std::unique_ptr<Compressor> compressor;
  if (!compressor) compressor = std::make_unique<Compressor>();
  return *compressor;
}

isal_zstream* thread_stream() {
  return &thread_compressor().stream();
}

// The thread's stream set up afresh by `init` (which clears the level), at level 1 with its buffer.
isal_zstream* fresh_stream(void (*init)(isal_zstream*)) {
  Compressor& compressor = thread_compressor();
  isal_zstream& stream = compressor.stream();
  init(&stream);
  stream.level = 1;
  stream.level_buf = compressor.level_buffer();
  stream.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
  return &stream;
}

}  // namespace

std::size_t fast_deflate_state_bytes() {
  return sizeof(Compressor) + Compressor::bytes();
}

std::size_t fast_deflate_bound(std::size_t length) {
  return length + (length / kStoredBlock + 1) * 5 + kSlack;
}

std::size_t fast_deflate(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t capacity,
                         bool last) {
  return fast_deflate_in_chunks(input, out, capacity, last, kChunkBytes);
}

std::size_t fast_deflate_in_chunks(std::span<const std::uint8_t> input, std::uint8_t* out,
                                   std::size_t capacity, bool last, std::size_t chunk_bytes) {
  if (capacity == 0 || chunk_bytes == 0) return 0;
  chunk_bytes = std::min(chunk_bytes, kChunkBytes);
  // The library counts in 32 bits: a larger input goes in chunks, each flushed to a byte boundary for the
  // next to follow, and only the last ends the stream.
  std::size_t offset = 0;
  std::size_t written = 0;
  do {
    const std::size_t length = std::min(chunk_bytes, input.size() - offset);
    const bool final = last && offset + length == input.size();
    isal_zstream* stream = fresh_stream(isal_deflate_stateless_init);
    stream->next_in = const_cast<std::uint8_t*>(input.data() + offset);
    stream->avail_in = static_cast<std::uint32_t>(length);
    stream->next_out = out + written;
    stream->avail_out = static_cast<std::uint32_t>(std::min(capacity - written, kMost));
    stream->end_of_stream = final ? 1 : 0;
    stream->flush = final ? NO_FLUSH : FULL_FLUSH;
    if (isal_deflate_stateless(stream) != COMP_OK || stream->avail_in != 0) return 0;
    written = static_cast<std::size_t>(stream->next_out - out);
    offset += length;
  } while (offset < input.size());
  return written;
}

FastDeflatePiece::FastDeflatePiece(std::uint8_t* out, std::size_t capacity) : out_(out) {
  if (capacity == 0 || capacity > kMost) return;
  isal_zstream* stream = fresh_stream(isal_deflate_init);
  stream->next_out = out;
  stream->avail_out = static_cast<std::uint32_t>(capacity);
  stream->end_of_stream = 0;
  stream->flush = NO_FLUSH;
  ok_ = true;
}

bool FastDeflatePiece::add(std::span<const std::uint8_t> part) {
  if (!ok_ || part.size() > kMost) return ok_ = false;
  isal_zstream* stream = thread_stream();
  stream->next_in = const_cast<std::uint8_t*>(part.data());
  stream->avail_in = static_cast<std::uint32_t>(part.size());
  // The output has room for the whole piece, so each call takes all of its input.
  if (isal_deflate(stream) != COMP_OK || stream->avail_in != 0) ok_ = false;
  return ok_;
}

std::size_t FastDeflatePiece::finish(bool last) {
  if (!ok_) return 0;
  isal_zstream* stream = thread_stream();
  stream->next_in = nullptr;
  stream->avail_in = 0;
  stream->end_of_stream = last ? 1 : 0;
  stream->flush = last ? NO_FLUSH : FULL_FLUSH;
  // With room left in the output everything pending is out: the flush, or the end of the stream.
  if (isal_deflate(stream) != COMP_OK || stream->avail_out == 0) return 0;
  if (last && stream->internal_state.state != ZSTATE_END) return 0;
  return static_cast<std::size_t>(stream->next_out - out_);
}

}  // namespace velloquin::image_encode
