#pragma once

#include <string>

#include "model/requests/bounds_analysis_request.hpp"

namespace velloquin::analysis {

// The text under which a finished analysis is remembered, built from the request alone (no file is
// touched, so a hit costs no decoding):
//
//   v<version>:s<sourceRevision>:p<enabled>-<r>-<g>-<b>-<tolerance>-<edgeSoftness>-<spillSuppression>
//   :b<enabled>-<alphaThreshold>-<sharedTrim>-<padding>-<MotionMode name>
//
// followed, for each included frame in list order, by :f<index>@<path>. Flags are 1 or 0, numbers plain
// decimal, the mode PreserveSourceMotion, StabilizeBottomCenter or StabilizeCenter, the path the text as
// received (not canonicalised, so other letter case or separators give another key). The generationId is
// left out, so a repeated request finds the earlier analysis.
//
// In a path, '%' is written %25 and '@' %40: otherwise a path holding ":f1@" could read as two frames, and
// two different selections could share one key. Paths without either character appear unchanged.
std::string bounds_cache_key(const model::BoundsAnalysisRequest& request);

}  // namespace velloquin::analysis
