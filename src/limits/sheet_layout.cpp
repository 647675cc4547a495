/*
 * Computes the grid and pixel size of a sprite sheet, refusing settings outside the limits.
 * Validation runs first and in a fixed order, so the first broken rule picks the message and the
 * later arithmetic can rely on the ranges. Height is computed with overflow checks in 32 bits,
 * because the row count may be huge; width is bounded by the earlier checks and is summed in 64
 * bits.
 */
#include "limits/sheet_layout.hpp"

#include <algorithm>
#include <optional>

#include "limits/canvas.hpp"
#include "limits/checked_arithmetic.hpp"
#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

std::unexpected<AppError> invalid_layout(std::string_view message) {
  return fail(error::new_app_error(ErrorCode::invalid_input, message));
}

// Every step in 32 bits and tested: a tall single-column sheet of many frames overflows here, and must be
// refused rather than wrap to a small height.
std::optional<std::uint32_t> sheet_height(std::uint32_t cell_height, std::uint32_t rows,
                                          std::uint32_t padding, std::uint32_t margin) {
  // A cell height of 4096 with 1,048,576 rows is exactly 2^32, one more than 32 bits hold, and
  // stops here.
  const auto cells = checked_mul(cell_height, rows);
  if (!cells) return std::nullopt;
  const auto margins = checked_mul(std::uint32_t{2}, margin);
  if (!margins) return std::nullopt;
  const auto framed = checked_add(*cells, *margins);
  if (!framed) return std::nullopt;
  // Needs at least one row, or `rows - 1` would wrap; the caller ensures it by refusing zero
  // frames.
  const auto gaps = checked_mul(padding, rows - 1);
  if (!gaps) return std::nullopt;
  return checked_add(*framed, *gaps);
}

}  // namespace

AppError frame_count_too_large_error() {
  return error::new_app_error(ErrorCode::invalid_input, kFrameCountTooLargeMessage);
}

AppError sheet_height_overflow_error() {
  return error::new_app_error(ErrorCode::invalid_input, kSheetHeightOverflowMessage);
}

Result<SheetLayout> validate_sheet_layout(std::uint64_t frame_count, const model::CanvasSettings& canvas,
                                          const model::SheetSettings& sheet, bool enforce_pixel_limit) {
  if (auto status = validate_canvas(canvas); !status) return fail(std::move(status.error()));
  if (frame_count == 0) return invalid_layout(kNoFrameSelectedMessage);
  if (sheet.columns < kMinSheetColumns || sheet.columns > kMaxSheetColumns)
    return invalid_layout(kColumnsOutOfRangeMessage);
  if (sheet.padding > kMaxSheetPadding || sheet.margin > kMaxSheetMargin) {
    return invalid_layout(kPaddingOrMarginTooLargeMessage);
  }
  // Must come before the cast to 32 bits, which would silently drop the high bits of a larger
  // count.
  if (frame_count > kMaxSheetLayoutFrames) return fail(frame_count_too_large_error());

  const auto count = static_cast<std::uint32_t>(frame_count);
  // Fewer frames than columns narrow the sheet: 3 frames with 10 columns give 3. Both operands are
  // at least 1 here, so the division below is never by zero.
  const std::uint32_t columns = std::min(count, sheet.columns);
  // Rounds up without adding to the count first, which could wrap near the 32-bit maximum: 10
  // frames in 4 columns give 2 full rows and 1 partial, so 3.
  const std::uint32_t rows = count / columns + (count % columns != 0 ? 1 : 0);

  // Cells 100 high in 3 rows, with padding 10 and margin 5, give 300 + 10 + 20 = 330.
  const auto height = sheet_height(canvas.height, rows, sheet.padding, sheet.margin);
  if (!height) return fail(sheet_height_overflow_error());

  // Within the checks above the width is at most 4,096 × 10,000 + 4,096 × 9,999 + 2 × 4,096 = 81,924,096.
  const std::uint64_t wide = std::uint64_t{canvas.width} * columns +
                             std::uint64_t{sheet.padding} * (columns - 1) + std::uint64_t{2} * sheet.margin;
  const auto width = static_cast<std::uint32_t>(wide);

  // Widening one factor makes the product 64-bit, where two 32-bit sides cannot overflow.
  if (enforce_pixel_limit && std::uint64_t{width} * *height > kMaxSheetPixels)
    return invalid_layout(kSheetTooLargeMessage);

  // The texture flag only informs and refuses nothing: a side of 8192 leaves it false, 8193 sets
  // it.
  return SheetLayout{
      .rows = rows,
      .columns = columns,
      .width = width,
      .height = *height,
      .exceedsCommonTextureLimit = width > kCommonTextureLimit || *height > kCommonTextureLimit,
  };
}

}  // namespace velloquin::limits
