#pragma once

#include <cstdint>

#include "error/app_error.hpp"
#include "model/geometry/sheet_layout.hpp"
#include "model/settings/canvas_settings.hpp"
#include "model/settings/sheet_settings.hpp"

namespace velloquin::limits {

using model::SheetLayout;

AppError frame_count_too_large_error();
AppError sheet_height_overflow_error();

// The grid of a sprite sheet for `frame_count` frames, after checking, in this order: the canvas, a count
// of at least 1, the columns, padding and margin, a count that fits in 32 bits, a height that fits in 32
// bits, and, when `enforce_pixel_limit` is set, an area of at most kMaxSheetPixels.
//   columns = min(frame_count, sheet.columns)           rows = ceil(frame_count / columns)
//   width   = canvas.width × columns + padding × (columns − 1) + 2 × margin
//   height  = canvas.height × rows + 2 × margin + padding × (rows − 1)
// The cell of frame i starts at margin + (i mod columns) × (canvas.width + padding),
//                              margin + (i div columns) × (canvas.height + padding).
Result<SheetLayout> validate_sheet_layout(std::uint64_t frame_count, const model::CanvasSettings& canvas,
                                          const model::SheetSettings& sheet, bool enforce_pixel_limit);

}  // namespace velloquin::limits
