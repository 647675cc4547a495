#include "analysis/bounds_transform.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analysis/bounds_errors.hpp"
#include "limits/frame_size.hpp"
#include "processing/color_key.hpp"

namespace velloquin::analysis {
Result<image_decode::RgbaImage> apply_bounds_transform(const image_decode::RgbaImage& image,
                                                       const model::FrameBoundsPlan& plan,
                                                       const model::IntRect& crop) {
  if (!limits::frame_size_within_limits(crop.width, crop.height)) {
    return fail(error::new_app_error(ErrorCode::invalid_bounds, kTransformTooLargeMessage));
  }
  if (image.pixels.size() != limits::rgba_buffer_size(image.width, image.height)) {
    return fail(error::new_app_error(ErrorCode::internal, processing::kPixelBufferMismatchMessage));
  }

  // Destination = source + offset on each axis, all in 64 bits.
  const std::int64_t offset_x = std::int64_t{plan.translation.x} - crop.x;
  const std::int64_t offset_y = std::int64_t{plan.translation.y} - crop.y;
  // The source columns whose destination lies in 0 .. crop width - 1, and the same for rows.
  const std::int64_t first_x = std::max<std::int64_t>(0, -offset_x);
  const std::int64_t end_x = std::min<std::int64_t>(image.width, std::int64_t{crop.width} - offset_x);
  const std::int64_t first_y = std::max<std::int64_t>(0, -offset_y);
  const std::int64_t end_y = std::min<std::int64_t>(image.height, std::int64_t{crop.height} - offset_y);
  if (first_x >= end_x || first_y >= end_y) return image_decode::RgbaImage(crop.width, crop.height);

  // The copied rectangle is written from the source; only the crop around it is cleared.
  image_decode::RgbaImage out = image_decode::RgbaImage::for_overwrite(crop.width, crop.height);
  const std::size_t out_row = std::size_t{crop.width} * 4;
  const std::size_t left = static_cast<std::size_t>(first_x + offset_x) * 4;
  const std::size_t run = static_cast<std::size_t>(end_x - first_x) * 4;
  const auto top = static_cast<std::size_t>(first_y + offset_y);
  const auto bottom = static_cast<std::size_t>(end_y + offset_y);
  std::uint8_t* pixels = out.pixels.data();
  std::memset(pixels, 0, top * out_row);
  for (std::int64_t y = first_y; y < end_y; ++y) {
    const std::uint8_t* from =
        image.pixels.data() +
        (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(first_x)) * 4;
    std::uint8_t* row = pixels + static_cast<std::size_t>(y + offset_y) * out_row;
    std::memset(row, 0, left);
    std::memcpy(row + left, from, run);
    std::memset(row + left + run, 0, out_row - left - run);
  }
  std::memset(pixels + bottom * out_row, 0, (crop.height - bottom) * out_row);
  return out;
}

}  // namespace velloquin::analysis
