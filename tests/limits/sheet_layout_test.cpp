/*
 * Checks the grid and pixel size worked out for a sheet of equal frames, and the refusals that
 * come before them. Each test passes a frame count, a canvas, the sheet settings and a switch for
 * the pixel limit to validate_sheet_layout. Much of the table data sits where a 32-bit height
 * would wrap, since a wrapped height would look like a small, valid sheet.
 */
#include "limits/sheet_layout.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

using model::CanvasSettings;
using model::SheetSettings;

CanvasSettings canvas(std::uint32_t width, std::uint32_t height) {
  return CanvasSettings{width, height, {}, {}};
}

// The settings are columns, padding and margin. Eight frames in 3 columns need 3 rows. The width
// is 3 × 100 + 2 × 2 + 2 × 4 = 312 and the height 3 × 50 + 2 × 2 + 2 × 4 = 162: padding lies only
// between frames, the margin on both outer sides.
TEST(SheetLayout, GridOfTheWorkedExample) {
  auto layout = validate_sheet_layout(8, canvas(100, 50), SheetSettings{3, 2, 4}, true);
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_EQ(*layout,
            (SheetLayout{
                .rows = 3, .columns = 3, .width = 312, .height = 162, .exceedsCommonTextureLimit = false}));
}

TEST(SheetLayout, ColumnsUsedAreAtMostTheFrameCount) {
  // Ten columns are asked for but one frame uses one, so the padding of 5 has no gap to fill and
  // the sheet is as large as the canvas.
  auto one = validate_sheet_layout(1, canvas(64, 32), SheetSettings{10, 5, 0}, true);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->columns, 1u);
  EXPECT_EQ(one->rows, 1u);
  EXPECT_EQ(one->width, 64u);
  EXPECT_EQ(one->height, 32u);

  // Ten frames fill rows of 4, 4 and 2: the last, partly filled row counts in full.
  auto ten = validate_sheet_layout(10, canvas(10, 10), SheetSettings{4, 0, 0}, false);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->columns, 4u);
  EXPECT_EQ(ten->rows, 3u);
}

struct LayoutRefusal {
  const char* name;
  std::uint64_t count;
  CanvasSettings canvas;
  SheetSettings sheet;
  // Switches the pixel limit on. It is off in every case but "area", so the others must be refused
  // for another reason.
  bool enforce;
  std::string_view message;
};

// Cases with several bad values fix the start of the order: canvas, zero count, columns, then
// padding and margin.
TEST(SheetLayout, RefusalsInTheirOrder) {
  // In "height by margins" the rows alone take 4,294,963,200 and still fit in 32 bits; the two
  // margins add 8,192 and go past the end. In "area" 10,001 frames need 101 rows, so the sheet is
  // 10,000 × 10,100 = 101,000,000 pixels.
  const LayoutRefusal cases[] = {
      {"canvas width 0", 1, canvas(0, 10), {1, 0, 0}, false, kCanvasOutOfRangeMessage},
      {"canvas height 4097", 1, canvas(10, 4097), {1, 0, 0}, false, kCanvasOutOfRangeMessage},
      // The canvas is checked before everything else, even a zero count and bad columns.
      {"canvas before count", 0, canvas(4097, 1), {0, 5000, 5000}, false, kCanvasOutOfRangeMessage},
      {"no frame", 0, canvas(10, 10), {0, 5000, 5000}, false, kNoFrameSelectedMessage},
      {"columns 0", 1, canvas(10, 10), {0, 5000, 5000}, false, kColumnsOutOfRangeMessage},
      {"columns 10001", 1, canvas(10, 10), {10001, 0, 0}, false, kColumnsOutOfRangeMessage},
      {"padding 4097", 1, canvas(10, 10), {1, 4097, 0}, false, kPaddingOrMarginTooLargeMessage},
      {"margin 4097", 1, canvas(10, 10), {1, 0, 4097}, false, kPaddingOrMarginTooLargeMessage},
      {"huge padding", 1, canvas(10, 10), {1, UINT32_MAX, 0}, false, kPaddingOrMarginTooLargeMessage},
      // A count that would wrap to 0 in 32 bits is refused, not treated as 0 frames.
      {"count 2^32", 4'294'967'296, canvas(4096, 4096), {1, 0, 0}, false, kFrameCountTooLargeMessage},
      {"count max", UINT64_MAX, canvas(1, 1), {10000, 0, 0}, false, kFrameCountTooLargeMessage},
      // 4,096 × 1,048,576 is exactly 2^32: wrapped, the height would read 0.
      {"height wraps to 0", 1'048'576, canvas(4096, 4096), {1, 0, 0}, false, kSheetHeightOverflowMessage},
      {"height by margins", 1'048'575, canvas(4096, 4096), {1, 0, 4096}, false, kSheetHeightOverflowMessage},
      // Only the last addition overflows: 1,048,322 + 4,096 × 1,048,321.
      {"height by padding", 1'048'322, canvas(1, 1), {1, 4096, 0}, false, kSheetHeightOverflowMessage},
      {"largest count", 4'294'967'295, canvas(1, 1), {1, 1, 0}, false, kSheetHeightOverflowMessage},
      {"area", 10001, canvas(100, 100), {100, 0, 0}, true, kSheetTooLargeMessage},
  };
  for (const LayoutRefusal& c : cases) {
    auto layout = validate_sheet_layout(c.count, c.canvas, c.sheet, c.enforce);
    ASSERT_FALSE(layout) << c.name;
    EXPECT_EQ(layout.error().code, ErrorCode::invalid_input) << c.name;
    EXPECT_EQ(layout.error().message, c.message) << c.name;
    EXPECT_FALSE(layout.error().detail) << c.name;
  }
}

TEST(SheetLayout, LimitsThemselvesPass) {
  EXPECT_TRUE(validate_sheet_layout(1, canvas(4096, 4096), SheetSettings{10000, 4096, 4096}, false));
  EXPECT_TRUE(validate_sheet_layout(1, canvas(1, 1), SheetSettings{1, 0, 0}, true));

  // The widest sheet the checks allow still computes exactly.
  auto widest = validate_sheet_layout(10000, canvas(4096, 4096), SheetSettings{10000, 4096, 4096}, false);
  ASSERT_TRUE(widest);
  // 10,000 × 4,096 for the frames, 9,999 × 4,096 for the gaps and 2 × 4,096 for the margins.
  EXPECT_EQ(widest->width, 81'924'096u);
  EXPECT_EQ(widest->height, 4096u + 2 * 4096u);
}

TEST(SheetLayout, TallestHeightThatFits) {
  // 4,294,967,295 one-pixel rows fill 32 bits exactly.
  auto layout = validate_sheet_layout(4'294'967'295, canvas(1, 1), SheetSettings{1, 0, 0}, false);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->rows, 4'294'967'295u);
  EXPECT_EQ(layout->height, 4'294'967'295u);
  EXPECT_TRUE(layout->exceedsCommonTextureLimit);

  auto padded = validate_sheet_layout(1'048'321, canvas(1, 1), SheetSettings{1, 4096, 0}, false);
  ASSERT_TRUE(padded);
  // 1,048,321 + 1,048,320 × 4,096. One more row would add 4,097 and no longer fit, which is the
  // "height by padding" refusal.
  EXPECT_EQ(padded->height, 4'294'967'041u);

  // One margin pixel more does not fit.
  auto over = validate_sheet_layout(4'294'967'294, canvas(1, 1), SheetSettings{1, 0, 1}, false);
  // The margin counts at the top and at the bottom, so the height would be 4,294,967,294 + 2 =
  // 2^32.
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), sheet_height_overflow_error());
}

TEST(SheetLayout, PixelLimitOnlyWhenAsked) {
  // 10,000 × 10,000 is exactly the limit.
  auto exact = validate_sheet_layout(100, canvas(1000, 1000), SheetSettings{10, 0, 0}, true);
  ASSERT_TRUE(exact) << exact.error().message;
  // One factor is widened first, so the product is formed in 64 bits.
  EXPECT_EQ(std::uint64_t{exact->width} * exact->height, kMaxSheetPixels);

  // A padding of 1 adds 9 pixels to each side: 10,009 × 10,009 = 100,180,081, over the limit. The
  // same sheet passes below with the switch off.
  auto over = validate_sheet_layout(100, canvas(1000, 1000), SheetSettings{10, 1, 0}, true);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, kSheetTooLargeMessage);

  EXPECT_TRUE(validate_sheet_layout(100, canvas(1000, 1000), SheetSettings{10, 1, 0}, false));
}

// The flag is a remark, not a refusal: the layout still succeeds. One side above 8,192 is enough
// to set it, as with 3 × 2,731 = 8,193, while 4,096 + 2 × 2,048 = 8,192 leaves it clear.
TEST(SheetLayout, CommonTextureLimitFlag) {
  struct Case {
    std::uint64_t count;
    CanvasSettings canvas;
    SheetSettings sheet;
    std::uint32_t width;
    std::uint32_t height;
    bool exceeds;
  };
  const Case cases[] = {
      {8, canvas(1024, 1024), {8, 0, 0}, 8192, 1024, false},
      {1, canvas(4096, 4096), {1, 0, 2048}, 8192, 8192, false},
      {3, canvas(2731, 1), {3, 0, 0}, 8193, 1, true},
      {3, canvas(1, 2731), {1, 0, 0}, 1, 8193, true},
      {2, canvas(4096, 4096), {2, 1, 0}, 8193, 4096, true},
  };
  for (const Case& c : cases) {
    auto layout = validate_sheet_layout(c.count, c.canvas, c.sheet, false);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->width, c.width);
    EXPECT_EQ(layout->height, c.height);
    EXPECT_EQ(layout->exceedsCommonTextureLimit, c.exceeds) << c.width << "x" << c.height;
  }
}

// The texts are written out here, so a change of wording fails even where other tests compare with
// the functions or constants.
TEST(SheetLayout, NamedErrors) {
  EXPECT_EQ(frame_count_too_large_error(),
            (AppError{ErrorCode::invalid_input, "The frame count is too large.", std::nullopt}));
  EXPECT_EQ(sheet_height_overflow_error(),
            (AppError{ErrorCode::invalid_input, "Sheet height overflowed.", std::nullopt}));
}

}  // namespace
}  // namespace velloquin::limits
