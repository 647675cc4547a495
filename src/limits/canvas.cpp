/*
 * Accepts a canvas only when both sides lie in the inclusive range 1 to 4096; one shared message
 * means the error does not tell which side failed.
 */
#include "limits/canvas.hpp"

#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

bool side_in_range(std::uint32_t side) {
  return side >= kMinCanvasSide && side <= kMaxCanvasSide;
}

}  // namespace

Status validate_canvas(const model::CanvasSettings& canvas) {
  if (!side_in_range(canvas.width) || !side_in_range(canvas.height)) {
    return fail(error::new_app_error(ErrorCode::invalid_input, kCanvasOutOfRangeMessage));
  }
  return {};
}

}  // namespace velloquin::limits
