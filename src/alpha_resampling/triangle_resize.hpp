#pragma once

#include <cstdint>
#include <functional>

#include "alpha_resampling/rgba16_image.hpp"

namespace velloquin::alpha_resampling {

// Resizes a premultiplied 16-bit image to exactly width x height with a triangle (linear) filter, one axis
// at a time. Along an axis shrunk by the factor s = source / target, target sample i takes the source
// samples j whose centres lie within s of its own centre (i + 0.5) * s, each weighted 1 - distance / s; an
// axis that grows uses the two nearest samples (s taken as 1). Samples beyond the edge are left out and the
// rest share their weight, so a border is not darkened. Weights are 16-bit fixed point that sum to exactly
// 65,536 and are never negative, and results are rounded to nearest: a constant image stays constant, a
// fully transparent pixel adds nothing, and no colour sample ever exceeds its alpha.
//
// An axis of unchanged size is passed through untouched; the image comes back as it was when neither side
// changes. The input is released as soon as it has been read. Both target sides must be at least 1.
Rgba16Image resize_triangle(Rgba16Image&& image, std::uint32_t width, std::uint32_t height);

// The same resize a row at a time, so that neither the source nor the result need be an image of its
// own: `read_row(y, row)` writes source row y (source_width × 4 premultiplied samples), asked for once
// each in ascending order; `write_row(y, row)` is handed target row y in ascending order, valid until it
// returns. Only a few rows are held meanwhile, whatever the sizes. Source rows outside `content` are all 0
// (a transparent band above and below a sprite): they are not asked for, and cost next to nothing.
using ReadRow = std::function<void(std::uint32_t y, std::uint16_t* row)>;
using WriteRow = std::function<void(std::uint32_t y, const std::uint16_t* row)>;
struct SourceRows {
  std::uint32_t first = 0;
  std::uint32_t end = UINT32_MAX;  // one past the last
};
void resize_triangle_rows(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width,
                          std::uint32_t height, const ReadRow& read_row, const WriteRow& write_row,
                          SourceRows content = {});

}  // namespace velloquin::alpha_resampling
