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

  image_decode::RgbaImage out(crop.width, crop.height);
  // Destination = source + offset on each axis, all in 64 bits.
  const std::int64_t offset_x = std::int64_t{plan.translation.x} - crop.x;
  const std::int64_t offset_y = std::int64_t{plan.translation.y} - crop.y;
  // The source columns whose destination lies in 0 .. crop width - 1, and the same for rows.
  const std::int64_t first_x = std::max<std::int64_t>(0, -offset_x);
  const std::int64_t end_x = std::min<std::int64_t>(image.width, std::int64_t{crop.width} - offset_x);
  const std::int64_t first_y = std::max<std::int64_t>(0, -offset_y);
  const std::int64_t end_y = std::min<std::int64_t>(image.height, std::int64_t{crop.height} - offset_y);
  if (first_x >= end_x || first_y >= end_y) return out;

  const std::size_t run = static_cast<std::size_t>(end_x - first_x) * 4;
  for (std::int64_t y = first_y; y < end_y; ++y) {
    const std::uint8_t* from =
        image.pixels.data() +
        (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(first_x)) * 4;
    std::uint8_t* to = out.pixels.data() + (static_cast<std::size_t>(y + offset_y) * crop.width +
                                            static_cast<std::size_t>(first_x + offset_x)) *
                                               4;
    std::memcpy(to, from, run);
  }
  return out;
}

}  // namespace velloquin::analysis
