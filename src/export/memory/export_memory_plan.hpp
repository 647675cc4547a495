#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "export/memory/accounting.hpp"
#include "export/compose_frames.hpp"
#include "export/memory/frame_footprint.hpp"
#include "export/sheet_rows.hpp"
#include "model/geometry/sheet_layout.hpp"
#include "model/requests/export_request.hpp"
#include "platform/threads/ordered_parallel.hpp"

// How much of the process budget an export's passes need, and how many frames each works on at once.
namespace velloquin::export_ {

// The bounds pre-pass: one frame a core.
platform::ParallelLimits measure_limits_of(const ExportAccounting& accounting, platform::ParallelLimits parallel);
// The composition: more workers than cores when each frame's PNG is flushed, as they then wait on the disk.
platform::ParallelLimits compose_limits_of(const ExportAccounting& accounting, platform::ParallelLimits parallel,
                                           const model::ExportRequest& request);

// The sheet of an export while it is composed and written.
struct SheetPlan {
  SheetShape shape;
  std::size_t strips = 0;
  platform::ParallelLimits writer_limits;
  // The strips and the writer's bands: what the export holds for its sheet (0 without one).
  std::uint64_t bytes = 0;
};
SheetPlan plan_sheet(const model::ExportRequest& request, const model::SheetLayout& layout, std::size_t count,
                     const ExportAccounting& accounting, platform::ParallelLimits parallel);

// The frame slot of each pass: room for its largest frame.
std::uint64_t prepass_slot(std::span<const FrameSize> sizes);
std::uint64_t composition_slot(const Composition& composition);

// What the export waits for before it makes anything on disk: with bounds on, one frame of the pre-pass
// (the composition's base follows once the plan gives the crop); without, the sheet and one frame of the
// composition.
std::uint64_t opening_bytes(const model::ExportRequest& request, const model::SheetLayout& layout,
                            std::size_t count, const ExportAccounting& accounting, platform::ParallelLimits parallel);

}  // namespace velloquin::export_
