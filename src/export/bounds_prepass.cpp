/*
 * Frames are decoded and measured on worker threads, and their measurements are joined into one
 * bounds plan for the export. For each frame, `produce` waits at the memory gate, decodes,
 * measures the extent left by the key and may copy that region aside. `commit` then takes the
 * results in frame order, checks their sizes and fills the shared `measurements`, which `produce`
 * never touches. Planning starts only once every frame is committed.
 */
#include "export/bounds_prepass.hpp"

#include <cstring>
#include <optional>
#include <vector>

#include "analysis/bounds_errors.hpp"
#include "analysis/bounds_plan.hpp"
#include "analysis/frame_measurement.hpp"
#include "export/cancellation.hpp"
#include "export/frame_source.hpp"
#include "processing/color_key.hpp"
#include "processing/color_key_pixels.hpp"

namespace velloquin::export_ {
namespace {

constexpr std::string_view kPlannedClippingMessage = "The bounds plan would clip selected frame content.";

struct Measured {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Kept apart from the decode's own failure: the size check comes first in frame order.
  Result<model::FrameBoundsPlan> plan;
  // Empty when keeping is off or `keep_region` gave up; neither is an error, the frame is just not
  // put aside.
  std::optional<KeptFrame> kept;
};

// The visible region of a decoded frame, keyed; nothing when it cannot be reserved or keyed.
std::optional<KeptFrame> keep_region(ExportFrameSource& source, const std::optional<model::IntRect>& visible,
                                     const model::ProcessingSettings& processing, KeptFrames& kept) {
  // A frame with nothing visible gets an empty region and is still kept, without pixels, so its
  // path and size stay known.
  const model::IntRect region = visible.value_or(model::IntRect{});
  // The key's own check, before anything is reserved.
  if (region.width != 0 && !processing::check_processing_size(region.width, region.height))
    return std::nullopt;
  auto reservation = kept.reserve(kept_region_bytes(region.width, region.height));
  // A refused reservation costs only the shortcut: the caller carries on with the measurement
  // alone.
  if (!reservation) return std::nullopt;
  KeptFrame frame{source.canonical_path, source.width, source.height, region, {}};
  frame.pixels = kept.room(region.width, region.height, std::move(*reservation));
  if (region.width == 0) return frame;
  // Each pixel's key depends on that pixel alone, so keying the region keys these pixels as keying the
  // whole frame would; they are keyed as they are copied.
  const processing::ColorKey key = processing::prepare_color_key(processing);
  const std::size_t run = std::size_t{region.width} * 4;
  for (std::uint32_t y = 0; y < region.height; ++y) {
    // Source rows are tightly packed at 4 bytes a pixel. With a source 100 wide and a region at
    // (10, 5), row y = 2 starts at ((5 + 2) * 100 + 10) * 4 = byte 2840. The sum is widened to
    // size_t first so that large images do not wrap, and the casts need a region origin that is
    // not negative.
    const std::uint8_t* from =
        source.image.pixels.data() + ((std::size_t{static_cast<std::uint32_t>(region.y)} + y) * source.width +
                                      static_cast<std::uint32_t>(region.x)) *
                                         4;
    if (processing.enabled) {
      processing::key_pixels(key, from, frame.pixels.row(y), region.width);
    } else {
      std::memcpy(frame.pixels.row(y), from, run);
    }
  }
  return frame;
}

}  // namespace

Result<model::BoundsAnalysisResult> run_bounds_prepass(std::span<const model::FrameInfo* const> frames,
                                                       const model::ExportRequest& request,
                                                       const state::CancelFlag& cancel,
                                                       platform::ParallelLimits limits,
                                                       const PrepassMemory& memory) {
  std::vector<model::FrameBoundsPlan> measurements;
  measurements.reserve(frames.size());
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;

  auto produce = [&](std::size_t i) -> Result<Measured> {
    if (auto live = check_export_cancel(cancel); !live) return fail(std::move(live.error()));
    // Declared before the decoded image, so it outlives the image and the copy made from it.
    std::optional<FrameGate::Pass> pass;
    if (memory.gate != nullptr) {
      auto entered = memory.gate->enter(prepass_frame_bytes(memory.sizes[i]));
      if (!entered) return fail(std::move(entered.error()));
      pass.emplace(std::move(*entered));
    }
    // The frame's reservation pays for its decode.
    std::optional<pixel_memory::DecodesCovered> covered;
    if (pass) covered.emplace();
    // Only the keyed alpha is measured, so the keyed frame itself is never built.
    auto source = decode_frame_unkeyed_for_export(*frames[i]);
    if (!source) return fail(std::move(source.error()));
    auto measured = analysis::measure_keyed_frame_extent(frames[i]->index, source->image, request.processing,
                                                         request.bounds);
    // A failed measurement still travels as a successful result with the frame's size, so a frame
    // that both differs in size and cannot be measured answers the size error in `commit`.
    if (!measured) return Measured{source->width, source->height, fail(std::move(measured.error())), {}};
    std::optional<KeptFrame> kept;
    if (memory.kept != nullptr)
      kept = keep_region(*source, measured->visible, request.processing, *memory.kept);
    return Measured{source->width, source->height, std::move(measured->plan), std::move(kept)};
  };
  auto commit = [&](std::size_t i, Measured&& measured) -> Status {
    if (auto live = check_export_cancel(cancel); !live) return live;
    // In-order commits make frame 0 the first here, so the reference size is set before any other
    // frame is compared with it.
    if (i == 0) {
      source_width = measured.width;
      source_height = measured.height;
    } else if (measured.width != source_width || measured.height != source_height) {
      return fail(new_app_error(ErrorCode::invalid_bounds, analysis::kMixedSourceSizesMessage));
    }
    if (!measured.plan) return fail(std::move(measured.plan.error()));
    measurements.push_back(std::move(*measured.plan));
    // Only a frame that passed every check is put aside, under the position it has in `frames`.
    // `kept` is filled only when `memory.kept` is set, so the pointer needs no test here.
    if (measured.kept) memory.kept->put(i, std::move(*measured.kept));
    return {};
  };
  if (auto measured = platform::run_in_order<Measured, AppError>(frames.size(), limits, produce, commit);
      !measured) {
    return fail(std::move(measured.error()));
  }

  // With no frames, the planner gets a 0 by 0 source and an empty list, and its answer decides.
  auto plan =
      analysis::plan_frame_bounds(0, 0, source_width, source_height, std::move(measurements), request.bounds);
  if (!plan) return fail(std::move(plan.error()));
  for (const model::FrameBoundsPlan& frame : plan->frames) {
    if (frame.wouldClip) return fail(new_app_error(ErrorCode::planned_clipping, kPlannedClippingMessage));
  }
  return plan;
}

}  // namespace velloquin::export_
