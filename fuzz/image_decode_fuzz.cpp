// Feeds arbitrary bytes to our header rules and, through the still-image guard, to each of
// the three decoders, then checks what comes out: the right buffer size, a conversion to
// RGBA, a thumbnail and exact round trips through the PNG encoder and the export's encoder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image_decode/box_reduce.hpp"
#include "image_decode/header_rules.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/export_png.hpp"
#include "image_encode/png_encoder.hpp"

namespace {

using namespace velloquin;
using namespace velloquin::image_decode;

// Small enough that a tiny file claiming a large image decodes in well under a second.
constexpr DecodeLimits kFuzzLimits{16u << 20, limits::kMaxFrameSide, limits::kMaxFrameSide};

void check(bool condition) {
  if (!condition) std::abort();
}

void exercise(const DecodedImage& image) {
  check(image.width >= 1 && image.height >= 1);
  const std::size_t samples = image.sample_count();
  check((is_16_bit(image.color) ? image.samples16.size() : image.samples8.size()) == samples);
  check((is_16_bit(image.color) ? image.samples8.size() : image.samples16.size()) == 0);
  const RgbaImage rgba = to_rgba8(image);
  check(rgba.pixels.size() == std::size_t{image.width} * image.height * 4);
  const Rgba8 corner = pixel_rgba8(image, image.width - 1, image.height - 1);
  check(rgba.at(image.width - 1, image.height - 1) == corner);
  const DecodedImage small = reduce_box(image, 1 + image.width % 7, 1 + image.height % 5);
  check(small.color == image.color);
  if (samples > (1u << 18)) return;
  auto png = image_encode::encode_png(image, image_encode::PngCompression::fast);
  check(png.has_value());
  auto back = decode_encoded_image(*png, ImageFormat::png, ErrorCode::internal, "round trip");
  check(back.has_value());
  check(back->color == image.color && back->samples8 == image.samples8 && back->samples16 == image.samples16);
  auto exported = image_encode::encode_export_png(rgba);
  check(exported.has_value());
  auto exported_back = decode_encoded_image(*exported, ImageFormat::png, ErrorCode::internal, "round trip");
  check(exported_back.has_value() && exported_back->color == ColorType::rgba8);
  check(to_rgba8(std::move(*exported_back)).pixels == rgba.pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)png_header_size(bytes);
  (void)jpeg_header_size(bytes);
  (void)webp_header_size(bytes);
  const std::optional<ValidatedSize> rule = header_rule_size(bytes);

  for (ImageFormat format : {ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp}) {
    auto size_only = validate_encoded_image(bytes, format, ErrorCode::unsupported_media, "header");
    if (size_only) {
      check(size_within_limits(*size_only));
      if (rule) check(*size_only == *rule);
    } else {
      check(size_only.error().code == ErrorCode::unsupported_media && size_only.error().detail.has_value());
    }
    auto decoded = decode_encoded_image(bytes, format, ErrorCode::export_failed, "decode", kFuzzLimits);
    if (!decoded) {
      check(decoded.error().code == ErrorCode::export_failed && decoded.error().message == "decode");
      continue;
    }
    check(size_only && decoded->width == size_only->width && decoded->height == size_only->height);
    exercise(*decoded);
  }
  return 0;
}
