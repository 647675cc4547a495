/*
 * Builds the key in one pass over the request: a settings prefix of fixed shape, then one segment
 * per included frame. Reordering the included frames therefore gives a different key.
 */
#include "analysis/bounds_cache_key.hpp"

#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "model/bounds/bounds_analysis_result.hpp"

namespace velloquin::analysis {
namespace {

std::string_view motion_mode_name(model::MotionMode mode) {
  switch (mode) {
    case model::MotionMode::preserveSourceMotion:
      return "PreserveSourceMotion";
    case model::MotionMode::stabilizeBottomCenter:
      return "StabilizeBottomCenter";
    case model::MotionMode::stabilizeCenter:
      return "StabilizeCenter";
  }
  // Reached only by a value outside the three enumerators, which then shares its key text with
  // preserveSourceMotion.
  return "PreserveSourceMotion";
}

// Escaping '%' as well as '@' keeps the mapping reversible: "a@b" becomes "a%40b", while a path
// that already reads "a%40b" becomes "a%2540b".
void append_path(std::string& key, std::string_view path) {
  for (char c : path) {
    if (c == '%') {
      key += "%25";
    } else if (c == '@') {
      key += "%40";
    } else {
      key += c;
    }
  }
}

}  // namespace

std::string bounds_cache_key(const model::BoundsAnalysisRequest& request) {
  const model::ProcessingSettings& p = request.processing;
  const model::BoundsSettings& b = request.bounds;
  std::string key;
  // Raising kBoundsAlgorithmVersion changes every key, so results of the earlier algorithm no
  // longer match.
  fmt::format_to(std::back_inserter(key), "v{}:s{}:p{}-{}-{}-{}-{}-{}-{}:b{}-{}-{}-{}-{}",
                 model::kBoundsAlgorithmVersion, request.sourceRevision, p.enabled ? 1 : 0, p.target.r,
                 p.target.g, p.target.b, p.tolerance, p.edgeSoftness, p.spillSuppression, b.enabled ? 1 : 0,
                 b.alphaThreshold, b.sharedTrim ? 1 : 0, b.padding, motion_mode_name(b.motionMode));
  for (const model::FrameInfo& frame : request.frames) {
    if (!frame.included) continue;
    fmt::format_to(std::back_inserter(key), ":f{}@", frame.index);
    append_path(key, frame.path);
  }
  return key;
}

}  // namespace velloquin::analysis
