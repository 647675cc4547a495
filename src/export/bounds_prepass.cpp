#include "export/bounds_prepass.hpp"

#include <vector>

#include "analysis/bounds_errors.hpp"
#include "analysis/bounds_plan.hpp"
#include "analysis/frame_measurement.hpp"
#include "export/cancellation.hpp"
#include "export/frame_source.hpp"

namespace velloquin::export_ {
namespace {

constexpr std::string_view kPlannedClippingMessage = "The bounds plan would clip selected frame content.";

struct Measured {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Kept apart from the decode's own failure: the size check comes first in frame order.
  Result<model::FrameBoundsPlan> plan;
};

}  // namespace

Result<model::BoundsAnalysisResult> run_bounds_prepass(std::span<const model::FrameInfo* const> frames,
                                                       const model::ExportRequest& request,
                                                       const state::CancelFlag& cancel,
                                                       platform::ParallelLimits limits) {
  std::vector<model::FrameBoundsPlan> measurements;
  measurements.reserve(frames.size());
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;

  auto produce = [&](std::size_t i) -> Result<Measured> {
    if (auto live = check_export_cancel(cancel); !live) return fail(std::move(live.error()));
    // Only the keyed alpha is measured, so the keyed frame itself is never built.
    auto source = decode_frame_unkeyed_for_export(*frames[i]);
    if (!source) return fail(std::move(source.error()));
    return Measured{source->width, source->height,
                    analysis::measure_keyed_frame_bounds(frames[i]->index, source->image, request.processing,
                                                         request.bounds)};
  };
  auto commit = [&](std::size_t i, Measured&& measured) -> Status {
    if (auto live = check_export_cancel(cancel); !live) return live;
    if (i == 0) {
      source_width = measured.width;
      source_height = measured.height;
    } else if (measured.width != source_width || measured.height != source_height) {
      return fail(new_app_error(ErrorCode::invalid_bounds, analysis::kMixedSourceSizesMessage));
    }
    if (!measured.plan) return fail(std::move(measured.plan.error()));
    measurements.push_back(std::move(*measured.plan));
    return {};
  };
  if (auto measured = platform::run_in_order<Measured, AppError>(frames.size(), limits, produce, commit);
      !measured) {
    return fail(std::move(measured.error()));
  }

  auto plan = analysis::plan_frame_bounds(0, 0, source_width, source_height, std::move(measurements),
                                          request.bounds);
  if (!plan) return fail(std::move(plan.error()));
  for (const model::FrameBoundsPlan& frame : plan->frames) {
    if (frame.wouldClip) return fail(new_app_error(ErrorCode::planned_clipping, kPlannedClippingMessage));
  }
  return plan;
}

}  // namespace velloquin::export_
