#pragma once

#include <cstdint>

#include "model/settings/canvas_settings.hpp"

namespace velloquin::alpha_resampling {

// Where a source of sw x sh lands on a canvas of cw x ch, keeping its aspect ratio:
//
//   cw * sh > ch * sw  (relatively taller):  content = (max(1, (ch * sw + sh / 2) / sh), ch), scale ch / sh
//   otherwise (also equal aspect):           content = (cw, max(1, (cw * sh + sw / 2) / sw)), scale cw / sw
//
// and offset x = 0, (cw - content width) / 2 or cw - content width for left, center, right; offset y
// likewise for top, center, bottom. Divisions round down; the content never exceeds the canvas. The sides
// must already lie within 1 to 65,535 (source) and 1 to 4,096 (canvas), so every product fits 32 bits.
struct CanvasFit {
  std::uint32_t content_width = 0;
  std::uint32_t content_height = 0;
  std::uint32_t offset_x = 0;
  std::uint32_t offset_y = 0;
  // The canvas side and the source side along the axis that decided the fit.
  std::uint32_t scale_numerator = 0;
  std::uint32_t scale_denominator = 0;

  bool upscaled() const { return scale_numerator > scale_denominator; }
  friend bool operator==(const CanvasFit&, const CanvasFit&) = default;
};

CanvasFit fit_on_canvas(std::uint32_t source_width, std::uint32_t source_height,
                        const model::CanvasSettings& canvas);

}  // namespace velloquin::alpha_resampling
