/*
 * Checks the arithmetic that fits a source size onto a canvas: the scale, the rounded content size
 * and the offsets that alignment gives. No pixels are involved. One table varies the sizes, the
 * other runs through the nine alignments with two fixed frames.
 */
#include "alpha_resampling/canvas_fit.hpp"

#include <gtest/gtest.h>

namespace velloquin::alpha_resampling {
namespace {

using model::HorizontalAlign;
using model::VerticalAlign;

struct FitCase {
  const char* name;
  std::uint32_t sw, sh;
  model::CanvasSettings canvas;
  // In order: content width, content height, x offset, y offset, scale numerator, scale
  // denominator. The scale is the canvas side over the source side on the axis that limits the
  // fit.
  CanvasFit want;
  bool upscaled;
};

// For 640 x 480 on 256 x 256 the width limits: 480 * 256 / 640 = 192 rows, and (256 - 192) / 2 =
// 32 above. For 1 x 1000 on 64 x 64 the width would be 0.064, but is held at 1. With equal aspects
// the scale is taken from the width, hence 400 / 200 and not 200 / 100.
TEST(CanvasFit, FitsKeepingAspectRatio) {
  const FitCase cases[] = {
      {"wide",
       640,
       480,
       {256, 256, HorizontalAlign::center, VerticalAlign::center},
       {256, 192, 0, 32, 256, 640},
       false},
      {"tall",
       100,
       300,
       {128, 128, HorizontalAlign::center, VerticalAlign::center},
       {43, 128, 42, 0, 128, 300},
       false},
      {"tall right bottom",
       100,
       300,
       {128, 128, HorizontalAlign::right, VerticalAlign::bottom},
       {43, 128, 85, 0, 128, 300},
       false},
      {"wide left bottom",
       300,
       100,
       {128, 128, HorizontalAlign::left, VerticalAlign::bottom},
       {128, 43, 0, 85, 128, 300},
       false},
      {"equal aspect",
       200,
       100,
       {400, 200, HorizontalAlign::right, VerticalAlign::bottom},
       {400, 200, 0, 0, 400, 200},
       true},
      {"thin column rounds to one",
       1,
       1000,
       {64, 64, HorizontalAlign::center, VerticalAlign::center},
       {1, 64, 31, 0, 64, 1000},
       false},
      {"thin row rounds to one",
       1000,
       1,
       {64, 64, HorizontalAlign::center, VerticalAlign::bottom},
       {64, 1, 0, 63, 64, 1000},
       false},
      {"upscaled",
       32,
       32,
       {64, 64, HorizontalAlign::center, VerticalAlign::center},
       {64, 64, 0, 0, 64, 32},
       true},
      {"own size",
       64,
       48,
       {64, 48, HorizontalAlign::center, VerticalAlign::center},
       {64, 48, 0, 0, 64, 64},
       false},
      {"largest source",
       65535,
       65535,
       {4096, 4096, HorizontalAlign::left, VerticalAlign::top},
       {4096, 4096, 0, 0, 4096, 65535},
       false},
  };
  for (const FitCase& c : cases) {
    const CanvasFit fit = fit_on_canvas(c.sw, c.sh, c.canvas);
    EXPECT_EQ(fit, c.want) << c.name;
    EXPECT_EQ(fit.upscaled(), c.upscaled) << c.name;
    // Rounding up the content must not push it over the canvas edge: 43 + 85 is exactly 128.
    EXPECT_LE(fit.content_width + fit.offset_x, c.canvas.width) << c.name;
    EXPECT_LE(fit.content_height + fit.offset_y, c.canvas.height) << c.name;
  }
}

// The short side is 100 * 128 / 300 = 42.67, rounded to 43, which leaves 128 - 43 = 85. Centring
// halves that downwards to 42, so the odd pixel of space falls on the right or at the bottom.
TEST(CanvasFit, EveryAlignment) {
  // A 100 x 300 frame leaves room across, a 300 x 100 frame leaves room down (85 pixels either way).
  struct AlignCase {
    HorizontalAlign h;
    VerticalAlign v;
    std::uint32_t tall_x;  // offset of the tall frame
    std::uint32_t wide_y;  // offset of the wide frame
  };
  const AlignCase cases[] = {
      {HorizontalAlign::left, VerticalAlign::top, 0, 0},
      {HorizontalAlign::left, VerticalAlign::center, 0, 42},
      {HorizontalAlign::left, VerticalAlign::bottom, 0, 85},
      {HorizontalAlign::center, VerticalAlign::top, 42, 0},
      {HorizontalAlign::center, VerticalAlign::center, 42, 42},
      {HorizontalAlign::center, VerticalAlign::bottom, 42, 85},
      {HorizontalAlign::right, VerticalAlign::top, 85, 0},
      {HorizontalAlign::right, VerticalAlign::center, 85, 42},
      {HorizontalAlign::right, VerticalAlign::bottom, 85, 85},
  };
  for (const AlignCase& c : cases) {
    const model::CanvasSettings canvas{128, 128, c.h, c.v};
    // This frame fills the full height, so the vertical alignment must have no effect on it; the
    // wide frame is the mirror case.
    const CanvasFit tall = fit_on_canvas(100, 300, canvas);
    EXPECT_EQ(tall.offset_x, c.tall_x);
    EXPECT_EQ(tall.offset_y, 0u);
    const CanvasFit wide = fit_on_canvas(300, 100, canvas);
    EXPECT_EQ(wide.offset_x, 0u);
    EXPECT_EQ(wide.offset_y, c.wide_y);
  }
}

}  // namespace
}  // namespace velloquin::alpha_resampling
