/*
 * Scales a source to touch the canvas on one axis, rounds the other side to fit, and splits the
 * leftover space by alignment. The products are plain 32-bit, so callers check the side ranges
 * first.
 */
#include "alpha_resampling/canvas_fit.hpp"

namespace velloquin::alpha_resampling {
namespace {

std::uint32_t rounded_side(std::uint32_t canvas_side, std::uint32_t source_other, std::uint32_t source_side) {
  // Adding half the divisor rounds to nearest: 300 x 200 on a 100 x 100 canvas gives (20000 + 150)
  // / 300 = 67.
  const std::uint32_t side = (canvas_side * source_other + source_side / 2) / source_side;
  return side == 0 ? 1 : side;
}

std::uint32_t aligned(std::uint32_t space, std::uint32_t content, bool start, bool end) {
  if (start) return 0;
  // Cannot wrap below zero, since the content is at most the space; centring 67 in 100 gives
  // offset 16, the odd pixel falling after.
  if (end) return space - content;
  return (space - content) / 2;
}

}  // namespace

CanvasFit fit_on_canvas(std::uint32_t sw, std::uint32_t sh, const model::CanvasSettings& canvas) {
  const std::uint32_t cw = canvas.width;
  const std::uint32_t ch = canvas.height;
  CanvasFit fit;
  if (cw * sh > ch * sw) {
    fit.content_height = ch;
    fit.content_width = rounded_side(ch, sw, sh);
    fit.scale_numerator = ch;
    fit.scale_denominator = sh;
  } else {
    fit.content_width = cw;
    fit.content_height = rounded_side(cw, sh, sw);
    fit.scale_numerator = cw;
    fit.scale_denominator = sw;
  }
  using model::HorizontalAlign;
  using model::VerticalAlign;
  fit.offset_x = aligned(cw, fit.content_width, canvas.horizontalAlign == HorizontalAlign::left,
                         canvas.horizontalAlign == HorizontalAlign::right);
  fit.offset_y = aligned(ch, fit.content_height, canvas.verticalAlign == VerticalAlign::top,
                         canvas.verticalAlign == VerticalAlign::bottom);
  return fit;
}

}  // namespace velloquin::alpha_resampling
