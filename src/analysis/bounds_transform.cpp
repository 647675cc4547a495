/*
 * Cuts a frame to the shared crop by working out one rectangle of source pixels that survives,
 * then copying it row by row. The region function does the clipping without touching pixels, and
 * the transform relies on its result for every pointer and length it uses.
 */
#include "analysis/bounds_transform.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analysis/bounds_errors.hpp"
#include "limits/frame_size.hpp"
#include "processing/color_key.hpp"

namespace velloquin::analysis {

Result<std::optional<TransformedRegion>> bounds_transform_region(std::uint32_t width, std::uint32_t height,
                                                                 const model::FrameBoundsPlan& plan,
                                                                 const model::IntRect& crop) {
  if (!limits::frame_size_within_limits(crop.width, crop.height)) {
    return fail(error::new_app_error(ErrorCode::invalid_bounds, kTransformTooLargeMessage));
  }
  // Destination = source + offset on each axis, all in 64 bits.
  const std::int64_t offset_x = std::int64_t{plan.translation.x} - crop.x;
  const std::int64_t offset_y = std::int64_t{plan.translation.y} - crop.y;
  // The source columns whose destination lies in 0 .. crop width - 1, and the same for rows.
  const std::int64_t first_x = std::max<std::int64_t>(0, -offset_x);
  // Worked example: width 100, translation.x -10, crop.x 5 and crop width 50 give offset -15, so
  // columns 15 to 64 are kept and the first lands at crop column 0.
  const std::int64_t end_x = std::min<std::int64_t>(width, std::int64_t{crop.width} - offset_x);
  const std::int64_t first_y = std::max<std::int64_t>(0, -offset_y);
  const std::int64_t end_y = std::min<std::int64_t>(height, std::int64_t{crop.height} - offset_y);
  // An empty overlap is a success without a region, not an error. Past this point both spans are
  // positive, so the unsigned casts below cannot wrap.
  if (first_x >= end_x || first_y >= end_y) return std::optional<TransformedRegion>();
  return std::optional(TransformedRegion{
      .source_x = static_cast<std::uint32_t>(first_x),
      .source_y = static_cast<std::uint32_t>(first_y),
      .width = static_cast<std::uint32_t>(end_x - first_x),
      .height = static_cast<std::uint32_t>(end_y - first_y),
      .crop_x = static_cast<std::uint32_t>(first_x + offset_x),
      .crop_y = static_cast<std::uint32_t>(first_y + offset_y),
  });
}

Result<image_decode::RgbaImage> apply_bounds_transform(const image_decode::RgbaImage& image,
                                                       const model::FrameBoundsPlan& plan,
                                                       const model::IntRect& crop) {
  // Checked here as well as in bounds_transform_region, so a bad crop is reported ahead of a
  // mismatched buffer.
  if (!limits::frame_size_within_limits(crop.width, crop.height)) {
    return fail(error::new_app_error(ErrorCode::invalid_bounds, kTransformTooLargeMessage));
  }
  // The row copies below compute raw addresses from width and height, so a shorter buffer would be
  // read past its end.
  if (image.pixels.size() != limits::rgba_buffer_size(image.width, image.height)) {
    return fail(error::new_app_error(ErrorCode::internal, processing::kPixelBufferMismatchMessage));
  }
  auto region = bounds_transform_region(image.width, image.height, plan, crop);
  if (!region) return fail(std::move(region.error()));
  if (!*region) return image_decode::RgbaImage(crop.width, crop.height);

  // The copied rectangle is written from the source; only the crop around it is cleared.
  image_decode::RgbaImage out = image_decode::RgbaImage::for_overwrite(crop.width, crop.height);
  // Row lengths and horizontal offsets are in bytes, four per pixel; top and bottom count rows.
  const std::size_t out_row = std::size_t{crop.width} * 4;
  const std::size_t left = std::size_t{(*region)->crop_x} * 4;
  const std::size_t run = std::size_t{(*region)->width} * 4;
  const std::size_t top = (*region)->crop_y;
  const std::size_t bottom = top + (*region)->height;
  std::uint8_t* pixels = out.pixels.data();
  // This clear, the three writes per row and the final clear must together cover every byte of the
  // output.
  std::memset(pixels, 0, top * out_row);
  for (std::uint32_t y = 0; y < (*region)->height; ++y) {
    const std::uint8_t* from =
        image.pixels.data() +
        ((std::size_t{(*region)->source_y} + y) * image.width + (*region)->source_x) * 4;
    std::uint8_t* row = pixels + (top + y) * out_row;
    std::memset(row, 0, left);
    std::memcpy(row + left, from, run);
    // With a crop 10 wide, crop_x 2 and region width 5, a row is 8 cleared bytes, 20 copied and 12
    // cleared.
    std::memset(row + left + run, 0, out_row - left - run);
  }
  // The clipping keeps bottom at or below crop.height, so the row count cannot wrap; it is 0 when
  // the region reaches the last row.
  std::memset(pixels + bottom * out_row, 0, (crop.height - bottom) * out_row);
  return out;
}

}  // namespace velloquin::analysis
