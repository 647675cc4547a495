#include "image_decode/decode_footprint.hpp"

#include "image_decode/codec_text.hpp"

namespace velloquin::image_decode {
namespace {

constexpr std::uint64_t kCodecWorkingBytes = 1 << 20;

struct Layout {
  std::uint64_t bytes_per_pixel;
  bool converted;  // whether converting to 8-bit RGBA makes a copy
};

Layout decoded_layout(std::span<const std::uint8_t> head, std::optional<ImageFormat> format) {
  if (format != ImageFormat::png || !png_header_size(head) || head.size() <= 25) return {4, true};
  const std::uint64_t sample = head[24] == 16 ? 2 : 1;
  switch (head[25]) {
    case 0:  // grey, with alpha when a tRNS chunk comes
    case 4:
      return {2 * sample, true};
    case 6:
      return {4 * sample, sample == 2};
    default:  // truecolour or palette: RGB and its conversion, or 8-bit RGBA with a tRNS chunk, which is less
      return {sample == 2 ? std::uint64_t{8} : std::uint64_t{3}, true};
  }
}

}  // namespace

std::uint64_t decoded_sample_bytes(std::span<const std::uint8_t> head, std::optional<ImageFormat> format,
                                   ValidatedSize size) {
  return image_bytes(size.width, size.height, decoded_layout(head, format).bytes_per_pixel);
}

std::uint64_t decode_footprint(std::span<const std::uint8_t> head, std::optional<ImageFormat> format,
                               ValidatedSize size, std::uint64_t file_size) {
  const Layout layout = decoded_layout(head, format);
  const std::uint64_t decoded = image_bytes(size.width, size.height, layout.bytes_per_pixel);
  const std::uint64_t rgba = layout.converted ? image_bytes(size.width, size.height, 4) : 0;
  const std::uint64_t rows = image_bytes(size.width, 2, 8);
  return file_size + decoded + rgba + rows + kCodecWorkingBytes;
}

}  // namespace velloquin::image_decode
