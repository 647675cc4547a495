#pragma once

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

}  // namespace velloquin::analysis
