#pragma once

#include "model/bounds/bounds_analysis_result.hpp"
#include "state/basic_app_state.hpp"

namespace velloquin::state {

// The application's one shared state, created empty at start-up and handed to every command.
using AppState = BasicAppState<model::BoundsAnalysisResult>;

}  // namespace velloquin::state
