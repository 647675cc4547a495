/*
 * Turns the key settings into tables indexed by colour distance and runs them over a whole frame
 * or a single pixel through key_pixels. The functions that take a frame check its size first, and
 * its buffer length before any pixel is keyed, because key_pixels works on bare pointers and a
 * pixel count. The tables are built anew in each frame call that keys and only read afterwards, so
 * calls share no mutable state.
 */
#include "processing/color_key.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "limits/frame_size.hpp"
#include "processing/color_key_pixels.hpp"

namespace velloquin::processing {
namespace {

AppError buffer_mismatch() {
  return error::new_app_error(ErrorCode::internal, kPixelBufferMismatchMessage);
}

Status check_rgba_buffer(const image_decode::RgbaImage& image) {
  if (auto size = check_processing_size(image.width, image.height); !size) return size;
  // The size is checked first, so the expected length is worked out only for dimensions within the
  // limits.
  if (image.pixels.size() != limits::rgba_buffer_size(image.width, image.height))
    return fail(buffer_mismatch());
  return {};
}

Status check_decoded_buffer(const image_decode::DecodedImage& image) {
  const bool wide = image_decode::is_16_bit(image.color);
  // Only the vector that the colour type uses is measured, in samples rather than bytes, so a
  // 16-bit sample counts once.
  const std::size_t used = wide ? image.samples16.size() : image.samples8.size();
  if (used != image.sample_count()) return fail(buffer_mismatch());
  return {};
}

}  // namespace

Status check_processing_size(std::uint32_t width, std::uint32_t height) {
  if (!limits::frame_size_within_limits(width, height)) {
    return fail(error::new_app_error(ErrorCode::processing_failed, kProcessingLimitMessage));
  }
  return {};
}

ColorKey prepare_color_key(const model::ProcessingSettings& settings) {
  ColorKey key;
  key.target = settings.target;
  key.spill_suppression = settings.spillSuppression;
  const std::uint8_t r = settings.target.r, g = settings.target.g, b = settings.target.b;
  const std::uint8_t key_max = std::max({r, g, b});
  const std::uint8_t key_min = std::min({r, g, b});
  // A key of (0, 200, 200) gives 1: red is not the maximum, and green is tested before blue.
  key.dominant = r == key_max ? 0 : (g == key_max ? 1 : 2);
  // A near-grey key such as (100, 110, 105) has a range of 10 and leaves suppression off at any
  // strength.
  key.spill_active = settings.spillSuppression > 0 && key_max - key_min >= 16;
  key.tolerance = settings.tolerance;
  // At least 1, because the vector passes compute 1 / divisor.
  key.divisor = std::max<std::uint16_t>(settings.edgeSoftness, 1);
  key.half_softness = settings.edgeSoftness / 2;

  const std::uint32_t tolerance = settings.tolerance;
  const std::uint32_t softness = settings.edgeSoftness;
  const std::uint32_t half_softness = softness / 2;
  // With tolerance 200 and softness 100 the limit is 300, beyond the largest distance, so even d =
  // 255 stays on the soft edge: (55 * 255 + 50) / 100 = 140.
  const std::uint32_t outer_limit = tolerance + softness;
  for (std::uint32_t d = 0; d < 256; ++d) {
    std::uint32_t keep;
    // This test must come first: with softness 0 both limits are equal, and d == tolerance has to
    // give 0, not 255.
    if (d <= tolerance) {
      keep = 0;
    } else if (d >= outer_limit) {
      keep = 255;
    } else {
      // tolerance < d < tolerance + softness, so softness > 0 here.
      keep = ((d - tolerance) * 255 + half_softness) / softness;
    }
    key.keep[d] = static_cast<std::uint8_t>(keep);
    // (255 - D) x strength on the soft edge only, so that the reduction is 0 everywhere else.
    if (key.spill_active && keep > 0 && keep < 255)
      key.spill_factor[d] = (255 - keep) * settings.spillSuppression;
  }
  return key;
}

image_decode::Rgba8 key_pixel(const ColorKey& key, image_decode::Rgba8 pixel) {
  const std::uint8_t in[4] = {pixel.r, pixel.g, pixel.b, pixel.a};
  std::uint8_t out[4];
  // A count of 1 never fills a vector block, so the pixel goes through the tables.
  key_pixels(key, in, out, 1);
  return {out[0], out[1], out[2], out[3]};
}

Result<image_decode::DecodedImage> apply_color_key(image_decode::DecodedImage image,
                                                   const model::ProcessingSettings& settings) {
  if (auto size = check_processing_size(image.width, image.height); !size)
    return fail(std::move(size.error()));
  if (!settings.enabled) return image;
  if (auto buffer = check_decoded_buffer(image); !buffer) return fail(std::move(buffer.error()));
  // The conversion hands an 8-bit RGBA buffer over as it is, so keying it in place costs the one output
  // allocation the conversion made (or none).
  image_decode::RgbaImage rgba = image_decode::to_rgba8(std::move(image));
  const ColorKey key = prepare_color_key(settings);
  // In place works because key_pixels loads each pixel or block before storing it at the same
  // offset. Widening the width first makes the product a std::size_t one.
  key_pixels(key, rgba.pixels.data(), rgba.pixels.data(), std::size_t{rgba.width} * rgba.height);
  return image_decode::from_rgba8(std::move(rgba));
}

Result<image_decode::RgbaImage> checked_rgba8_frame(image_decode::DecodedImage image) {
  if (auto size = check_processing_size(image.width, image.height); !size) return fail(std::move(size.error()));
  if (auto buffer = check_decoded_buffer(image); !buffer) return fail(std::move(buffer.error()));
  // The checks read the image, so they have to come before this move gives it up.
  return image_decode::to_rgba8(std::move(image));
}

Result<image_decode::RgbaImage> key_frame_to_rgba8(image_decode::DecodedImage image,
                                                   const model::ProcessingSettings& settings) {
  // The checks run even with keying off, so a mismatched buffer fails here where apply_color_key
  // would hand the frame back.
  auto rgba = checked_rgba8_frame(std::move(image));
  if (!rgba) return fail(std::move(rgba.error()));
  if (settings.enabled) {
    const ColorKey key = prepare_color_key(settings);
    key_pixels(key, rgba->pixels.data(), rgba->pixels.data(), std::size_t{rgba->width} * rgba->height);
  }
  return rgba;
}

Status apply_color_key_in_place(image_decode::RgbaImage& image, const model::ProcessingSettings& settings) {
  if (auto checked = check_rgba_buffer(image); !checked) return checked;
  if (!settings.enabled) return {};
  const ColorKey key = prepare_color_key(settings);
  key_pixels(key, image.pixels.data(), image.pixels.data(), std::size_t{image.width} * image.height);
  return {};
}

Result<image_decode::RgbaImage> apply_color_key_copy(const image_decode::RgbaImage& image,
                                                     const model::ProcessingSettings& settings) {
  if (auto checked = check_rgba_buffer(image); !checked) return fail(std::move(checked.error()));
  if (!settings.enabled) return image;
  image_decode::RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  // Sized before keying, since key_pixels writes through the pointer and cannot grow the vector.
  out.pixels.resize(image.pixels.size());
  const ColorKey key = prepare_color_key(settings);
  key_pixels(key, image.pixels.data(), out.pixels.data(), std::size_t{image.width} * image.height);
  return out;
}

}  // namespace velloquin::processing
