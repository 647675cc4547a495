/*
 * Builds the cache name of a preview from the request alone, without touching the disk. Equal
 * inputs must give the same text, since the cache is looked up by exact name; changing the order
 * or the format makes files already cached miss.
 */
#include "preview/preview_file_name.hpp"

#include <fmt/format.h>

#include "analysis/bounds_plan.hpp"

namespace velloquin::preview {
namespace {

// fmt would write a bool as "true" or "false".
constexpr unsigned flag(bool value) {
  return value ? 1 : 0;
}

}  // namespace

std::string preview_plan_part(const model::PreviewProcessingRequest& request) {
  if (!request.analysis) return "none";
  const model::FrameBoundsPlan* entry = analysis::find_frame_plan(*request.analysis, request.frame.index);
  if (entry == nullptr) return "none";
  const model::IntRect& crop = request.analysis->sharedCrop;
  // A crop at 8, 8 of 24 x 24, moved by -2, 0 under version 1, gives "8_8_24_24_-2_0_1".
  return fmt::format("{}_{}_{}_{}_{}_{}_{}", crop.x, crop.y, crop.width, crop.height, entry->translation.x,
                     entry->translation.y, request.analysis->algorithmVersion);
}

std::string preview_file_name(const model::PreviewProcessingRequest& request) {
  const model::ProcessingSettings& p = request.processing;
  const model::BoundsSettings& b = request.bounds;
  return fmt::format("preview_v{}_r{}_f{}_{}_{}_{}_{}_{}_{}_{}_b{}_{}_{}_{}_{}.png",
                     model::kBoundsAlgorithmVersion, request.sourceRevision, request.frame.index,
                     flag(p.enabled), unsigned{p.target.r}, unsigned{p.target.g}, unsigned{p.target.b},
                     unsigned{p.tolerance}, unsigned{p.edgeSoftness}, unsigned{p.spillSuppression},
                     flag(b.enabled), unsigned{b.alphaThreshold}, flag(b.sharedTrim), b.padding,
                     preview_plan_part(request));
}

}  // namespace velloquin::preview
