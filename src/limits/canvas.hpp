#pragma once

#include "error/app_error.hpp"
#include "model/settings/canvas_settings.hpp"

namespace velloquin::limits {

// Both sides from kMinCanvasSide to kMaxCanvasSide.
Status validate_canvas(const model::CanvasSettings& canvas);

}  // namespace velloquin::limits
