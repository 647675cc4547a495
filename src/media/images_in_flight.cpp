#include "media/images_in_flight.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "image_decode/decode_footprint.hpp"
#include "image_decode/decode_limits.hpp"
#include "image_decode/header_rules.hpp"
#include "limits/frame_size.hpp"
#include "platform/pipe_read.hpp"
#include "platform/read_regular_file.hpp"

namespace velloquin::media {
namespace {

// Enough for the size of a PNG, a WebP and most JPEGs; a JPEG whose frame header lies further in
// (behind large metadata) is read on up to the header rules' own limit.
constexpr std::size_t kFirstPeekBytes = 4096;

// The largest decoded image: the most pixels at four 16-bit samples.
constexpr std::uint64_t kLargestImageBytes = limits::kMaxFramePixels * 8;

// Reads on until `buffer` is full or the file ends; how much it holds.
std::size_t fill(const platform::FileDescriptor& file, std::vector<char>& buffer, std::size_t filled) {
  while (filled < buffer.size()) {
    auto n = platform::read_some(file, std::span<char>(buffer).subspan(filled));
    if (!n || *n == 0) break;
    filled += *n;
  }
  return filled;
}

}  // namespace

std::uint64_t image_working_bytes(const std::filesystem::path& path) {
  // Only a regular file is read: a FIFO named like a frame, its writer silent, would hold the read, and
  // with it the whole listing, for as long as that writer pleases. The decode refuses it in its turn.
  auto opened = platform::open_regular_file(path, platform::Links::no_follow);
  if (!opened) return kLargestImageBytes * 3;
  const platform::FileDescriptor& file = opened->file;
  std::vector<char> buffer(kFirstPeekBytes);
  std::size_t filled = fill(file, buffer, 0);
  auto head = [&] {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), filled);
  };
  std::optional<image_decode::ValidatedSize> size = image_decode::header_rule_size(head());
  if (!size && filled == buffer.size()) {
    buffer.resize(image_decode::kHeaderReadBytes);
    filled = fill(file, buffer, filled);
    size = image_decode::header_rule_size(head());
  }
  if (!size || !image_decode::size_within_limits(*size)) return kLargestImageBytes * 3;
  const std::optional<image_decode::ImageFormat> format = image_decode::format_from_extension(path);
  return image_decode::decode_footprint(head(), format, *size, opened->status.size) +
         2 * image_decode::decoded_sample_bytes(head(), format, *size);
}

std::size_t images_in_flight(std::span<const std::filesystem::path> paths, std::uint64_t budget_bytes,
                             std::size_t workers) {
  const std::size_t most = std::max<std::size_t>(1, workers * 2);
  std::uint64_t largest = 1;
  for (const std::filesystem::path& path : paths) largest = std::max(largest, image_working_bytes(path));
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(budget_bytes / largest, 1, most));
}

}  // namespace velloquin::media
