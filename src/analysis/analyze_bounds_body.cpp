#include "analysis/analyze_bounds_body.hpp"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "analysis/bounds_errors.hpp"
#include "analysis/bounds_plan.hpp"
#include "analysis/frame_measurement.hpp"
#include "analysis/frame_number.hpp"
#include "analysis/included_frames.hpp"
#include "image_decode/validated_image.hpp"
#include "processing/color_key.hpp"
#include "workspace/verify.hpp"

namespace velloquin::analysis {
namespace {

struct SourceSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace

Result<model::BoundsAnalysisResult> analyze_bounds_body(
    model::BoundsAnalysisRequest request, std::shared_ptr<const state::RequestGeneration> generation) {
  return analyze_bounds_body(std::move(request), std::move(generation), BeforeFrameHook{});
}

Result<model::BoundsAnalysisResult> analyze_bounds_body(
    model::BoundsAnalysisRequest request, std::shared_ptr<const state::RequestGeneration> generation,
    const BeforeFrameHook& before_frame) {
  const auto superseded = [&] { return !generation || !generation->is_current(request.generationId); };
  const auto stale = [] { return fail(stale_analysis_error()); };

  if (superseded()) return stale();
  const std::vector<const model::FrameInfo*> included = collect_included_frames(request.frames);
  if (included.empty())
    return fail(error::new_app_error(ErrorCode::analysis_failed, kNoFrameSelectedMessage));

  std::vector<model::FrameBoundsPlan> measurements;
  measurements.reserve(included.size());
  std::optional<SourceSize> source;
  for (std::size_t position = 0; position < included.size(); ++position) {
    const model::FrameInfo& frame = *included[position];
    if (before_frame) before_frame(position);
    if (superseded()) return stale();

    auto canonical = workspace::verify_managed_frame(std::filesystem::path(frame.path));
    if (!canonical) return fail(std::move(canonical.error()));
    auto decoded = image_decode::decode_validated_image(
        *canonical, ErrorCode::analysis_failed,
        fmt::format(fmt::runtime(kFrameDecodeTemplate), one_based_frame_number(frame.index)),
        workspace::confirm_opened_managed_frame);
    if (!decoded) return fail(std::move(decoded.error()));
    auto keyed = processing::key_frame_to_rgba8(std::move(*decoded), request.processing);
    if (!keyed) return fail(std::move(keyed.error()));

    if (!source) {
      source = SourceSize{keyed->width, keyed->height};
    } else if (keyed->width != source->width || keyed->height != source->height) {
      return fail(error::new_app_error(ErrorCode::invalid_bounds, kMixedSourceSizesMessage));
    }
    auto measured = measure_frame_bounds(frame.index, *keyed, request.bounds);
    if (!measured) return fail(std::move(measured.error()));
    measurements.push_back(std::move(*measured));
  }

  if (before_frame) before_frame(included.size());
  if (superseded()) return stale();
  return plan_frame_bounds(request.generationId, request.sourceRevision, source->width, source->height,
                           std::move(measurements), request.bounds);
}

}  // namespace velloquin::analysis
