#pragma once

#include <cstdint>
#include <optional>

#include "error/app_error.hpp"
#include "image_decode/rgba_image.hpp"
#include "model/bounds/frame_bounds_plan.hpp"
#include "model/geometry/int_rect.hpp"

namespace velloquin::analysis {

// One frame cut to the shared crop and moved by its plan: a new image of the crop's size, transparent black
// where no source pixel lands. Source pixel (x, y) goes to (x + translation.x - crop.x, y + translation.y -
// crop.y) when that lies inside the new image, its four bytes copied whatever its alpha; the rest of the
// frame is dropped. Only the plan's translation is read.
//
// Checked before any pixel is touched: the crop 1 to 65,535 pixels a side and at most 100,000,000 pixels
// (invalid_bounds "The planned bounds transform exceeds Velloquin's allocation safety limit."), and a frame
// buffer of exactly its pixels (internal).
Result<image_decode::RgbaImage> apply_bounds_transform(const image_decode::RgbaImage& image,
                                                       const model::FrameBoundsPlan& plan,
                                                       const model::IntRect& crop);

// Where apply_bounds_transform puts the pixels of a width x height frame: the source columns and rows that
// land in the crop (source_x, source_y, width, height) and where the first of them lands in it (crop_x,
// crop_y); nothing when no pixel lands. With the crop's check of apply_bounds_transform, for a caller that
// draws the moved frame straight from its own pixels.
struct TransformedRegion {
  std::uint32_t source_x = 0;
  std::uint32_t source_y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t crop_x = 0;
  std::uint32_t crop_y = 0;
};
Result<std::optional<TransformedRegion>> bounds_transform_region(std::uint32_t width, std::uint32_t height,
                                                                 const model::FrameBoundsPlan& plan,
                                                                 const model::IntRect& crop);

}  // namespace velloquin::analysis
