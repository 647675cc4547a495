#include "image_encode/fast_deflate.hpp"

#include <limits>
#include <memory>

#include <isa-l/igzip_lib.h>

namespace velloquin::image_encode {
namespace {

// Stored blocks hold at most 65,535 bytes behind 5 bytes of header; the rest is room for the block
// headers of a compressed stream and the flush.
constexpr std::size_t kStoredBlock = 65'535;
constexpr std::size_t kSlack = 1024;

// The thread's compressor, made on first use and kept: its state and level buffer are a few hundred KiB
// that every image would otherwise take afresh, on every thread that encodes.
struct Compressor {
  isal_zstream stream{};
  std::unique_ptr<std::uint8_t[]> level_buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
};

Compressor& thread_compressor() {
  thread_local Compressor compressor;
  return compressor;
}

}  // namespace

std::size_t fast_deflate_bound(std::size_t length) {
  return length + (length / kStoredBlock + 1) * 5 + kSlack;
}

std::size_t fast_deflate(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t capacity,
                         bool last) {
  // The library counts in 32 bits.
  constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
  if (input.size() > kMost || capacity == 0) return 0;
  Compressor& compressor = thread_compressor();
  isal_zstream& stream = compressor.stream;
  isal_deflate_stateless_init(&stream);
  stream.level = 1;
  stream.level_buf = compressor.level_buffer.get();
  stream.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
  stream.next_in = const_cast<std::uint8_t*>(input.data());
  stream.avail_in = static_cast<std::uint32_t>(input.size());
  stream.next_out = out;
  stream.avail_out = static_cast<std::uint32_t>(std::min(capacity, kMost));
  stream.end_of_stream = last ? 1 : 0;
  stream.flush = last ? NO_FLUSH : FULL_FLUSH;
  if (isal_deflate_stateless(&stream) != COMP_OK || stream.avail_in != 0) return 0;
  return static_cast<std::size_t>(stream.next_out - out);
}

}  // namespace velloquin::image_encode
