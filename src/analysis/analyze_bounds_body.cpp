#include "analysis/analyze_bounds_body.hpp"

#include <filesystem>
#include <mutex>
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
#include "pixel_memory/pixel_buffer_pool.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "processing/color_key.hpp"
#include "workspace/verify.hpp"

namespace velloquin::analysis {
namespace {

struct SourceSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

constexpr std::size_t kFramesInFlightPerWorker = 8;

struct MeasuredFrame {
  model::FrameBoundsPlan measurement;
  SourceSize size;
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
  const auto stale = [] { return stale_analysis_error(); };

  if (superseded()) return fail(stale());
  const std::vector<const model::FrameInfo*> included = collect_included_frames(request.frames);
  if (included.empty())
    return fail(error::new_app_error(ErrorCode::analysis_failed, kNoFrameSelectedMessage));

  // Frames are verified, decoded, keyed and measured on every core; their measurements are taken in
  // selection order on this thread, where the source size is compared, so the answer is the one the
  // frames would give one after another. The decoded frames in flight are bounded by the workers and by
  // the process's pixel budget, which every decode is admitted through.
  std::mutex hook_mutex;
  const auto produce = [&](std::size_t position) -> Result<MeasuredFrame> {
    const model::FrameInfo& frame = *included[position];
    if (before_frame) {
      std::lock_guard lock(hook_mutex);
      before_frame(position);
    }
    if (superseded()) return fail(stale());
    auto canonical = workspace::verify_managed_frame(std::filesystem::path(frame.path));
    if (!canonical) return fail(std::move(canonical.error()));
    auto decoded = image_decode::decode_validated_image(
        *canonical, ErrorCode::analysis_failed,
        fmt::format(fmt::runtime(kFrameDecodeTemplate), one_based_frame_number(frame.index)),
        workspace::confirm_opened_managed_frame);
    if (!decoded) return fail(std::move(decoded.error()));
    auto rgba = processing::checked_rgba8_frame(std::move(*decoded));
    if (!rgba) return fail(std::move(rgba.error()));
    // Only the keyed alpha is measured, so only the keyed alpha is computed: the keyed frame itself is never
    // built. Measuring can only refuse the settings, which the first frame meets before any size comparison.
    auto measured = measure_keyed_frame_bounds(frame.index, *rgba, request.processing, request.bounds);
    if (!measured) return fail(std::move(measured.error()));
    return MeasuredFrame{std::move(*measured), SourceSize{rgba->width, rgba->height}};
  };

  std::vector<model::FrameBoundsPlan> measurements;
  measurements.reserve(included.size());
  std::optional<SourceSize> source;
  const auto commit = [&](std::size_t, MeasuredFrame&& frame) -> Status {
    if (superseded()) return fail(stale());
    if (!source) {
      source = frame.size;
    } else if (frame.size.width != source->width || frame.size.height != source->height) {
      return fail(error::new_app_error(ErrorCode::invalid_bounds, kMixedSourceSizesMessage));
    }
    measurements.push_back(std::move(frame.measurement));
    return {};
  };
  // A produced frame hands on only its measurement, its pixels already given back, so a window wider than
  // the workers holds no pixels: it lets the workers run on past a frame that is slow to finish (a large one,
  // or a worker the system set aside) instead of waiting for it to be committed.
  const std::size_t workers = platform::usable_cores();
  const platform::ParallelLimits limits{.workers = workers, .in_flight = workers * kFramesInFlightPerWorker};
  // Each frame's large buffers are those of the frames before it, within what every decode is admitted under.
  const pixel_memory::PixelBufferReuse reuse(pixel_memory::kProcessPixelMemoryBytes);
  auto measured = platform::run_in_order<MeasuredFrame, AppError>(included.size(), limits, produce, commit);
  if (!measured) return fail(std::move(measured.error()));

  if (before_frame) before_frame(included.size());
  if (superseded()) return fail(stale());
  return plan_frame_bounds(request.generationId, request.sourceRevision, source->width, source->height,
                           std::move(measurements), request.bounds);
}

}  // namespace velloquin::analysis
