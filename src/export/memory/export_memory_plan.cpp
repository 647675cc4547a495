/*
 * Works out the worker limits and byte counts that an export reserves by. plan_sheet() derives the
 * strips from the composition's frame limits and adds the writer's working memory, while the slot
 * functions take a maximum over the frames, since one slot must fit whichever frame holds it.
 * opening_bytes() builds the first reservation from these, choosing the pre-pass or the
 * composition by whether bounds are enabled.
 */
#include "export/memory/export_memory_plan.hpp"

#include <algorithm>
#include <filesystem>

#include "export/memory/frame_work_limits.hpp"
#include "export/sheet_png.hpp"

namespace velloquin::export_ {

platform::ParallelLimits measure_limits_of(const ExportAccounting& accounting, platform::ParallelLimits parallel) {
  return frame_work_limits(accounting, parallel, FrameWork::compute);
}

platform::ParallelLimits compose_limits_of(const ExportAccounting& accounting, platform::ParallelLimits parallel,
                                           const model::ExportRequest& request) {
  return frame_work_limits(accounting, parallel,
                           request.exportSequence ? FrameWork::compute_and_flush : FrameWork::compute);
}

namespace {

// The sheet's bands are encoded on every core, two waiting to be written for each.
platform::ParallelLimits band_limits_of(platform::ParallelLimits parallel) {
  const std::size_t workers = platform::worker_count(parallel);
  // With 8 workers, 16 bands may be in flight. SheetPngWriter::working_bytes() charges for the
  // same figure, so raising it also raises the sheet's reservation.
  return {.workers = workers, .in_flight = 2 * workers};
}

// Stands for the staged frame folder where only whether one is written matters.
const platform::DirectoryHandle kNoFolder;

}  // namespace

SheetPlan plan_sheet(const model::ExportRequest& request, const model::SheetLayout& layout, std::size_t count,
                     const ExportAccounting& accounting, platform::ParallelLimits parallel) {
  SheetPlan plan;
  // Without a sheet the plan keeps its defaults, so `bytes` is 0 and the opening reservation
  // covers a frame alone.
  if (!request.exportSheet) return plan;
  plan.shape = {.width = layout.width, .height = layout.height, .columns = layout.columns,
                .cell_width = request.canvas.width, .cell_height = request.canvas.height,
                .margin = request.sheet.margin, .padding = request.sheet.padding, .cells = count};
  plan.writer_limits = band_limits_of(parallel);
  const platform::ParallelLimits frames = compose_limits_of(accounting, parallel, request);
  // The strip count follows both the writer's band height and the frames worked on at once, so
  // changing either changes `plan.bytes` too.
  plan.strips = SheetRows::strips_for(plan.shape, SheetPngWriter::band_rows(layout.width, layout.height),
                                      std::max(frames.in_flight, frames.workers));
  plan.bytes = SheetRows::bytes_for(plan.shape, plan.strips) +
               SheetPngWriter::working_bytes(layout.width, layout.height, plan.writer_limits);
  return plan;
}

std::uint64_t prepass_slot(std::span<const FrameSize> sizes) {
  std::uint64_t slot = 0;
  // Frames that need 30, 50 and 40 MB give a slot of 50 MB; no frames give 0.
  for (const FrameSize& size : sizes) slot = std::max(slot, prepass_frame_bytes(size));
  return slot;
}

std::uint64_t composition_slot(const Composition& composition) {
  std::uint64_t slot = 0;
  for (std::size_t i = 0; i < composition.sizes.size(); ++i) {
    slot = std::max(slot, composition_bytes(composition, i, false));
  }
  return slot;
}

std::uint64_t opening_bytes(const model::ExportRequest& request, const model::SheetLayout& layout,
                            std::size_t count, const ExportAccounting& accounting,
                            platform::ParallelLimits parallel) {
  if (request.bounds.enabled) return prepass_slot(accounting.frames);
  // Only the request, the folder pointer and the sizes are filled in, so anything more that
  // composition_slot() comes to read has to be set here as well.
  Composition composition;
  composition.request = &request;
  composition.staged_frames = request.exportSequence ? &kNoFolder : nullptr;
  composition.sizes = accounting.frames;
  return plan_sheet(request, layout, count, accounting, parallel).bytes + composition_slot(composition);
}

}  // namespace velloquin::export_
