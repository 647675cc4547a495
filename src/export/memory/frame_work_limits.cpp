/*
 * Turns the accounting's memory figures and the requested limits into a number of workers and of
 * frames in flight, with memory capping both, even when they were requested explicitly.
 */
#include "export/memory/frame_work_limits.hpp"

#include <algorithm>

#include "export/export_messages.hpp"

namespace velloquin::export_ {

platform::ParallelLimits frame_work_limits(const ExportAccounting& accounting, platform::ParallelLimits requested,
                                           FrameWork work) {
  const std::uint64_t per_frame =
      std::max<std::uint64_t>(1, accounting.accounted_bytes - accounting.sheet_bytes);
  const std::uint64_t beside_sheet =
      kWorkingMemoryLimit > accounting.sheet_bytes ? kWorkingMemoryLimit - accounting.sheet_bytes : 0;
  // With 1000 bytes beside the sheet and 300 a frame, 3 frames fit; a sheet that fills the limit
  // leaves 0, which becomes 1.
  const std::uint64_t by_memory = std::max<std::uint64_t>(1, beside_sheet / per_frame);

  std::size_t workers = requested.workers;
  if (workers == 0) {
    const std::size_t cores = platform::usable_cores();
    // Eight cores give 8 workers for computing alone, and 8 + 4 + 1 = 13 with flushing.
    workers = work == FrameWork::compute ? cores : cores + cores / 2 + 1;
  }
  std::uint64_t in_flight = requested.in_flight != 0 ? requested.in_flight : 2 * std::uint64_t{workers};
  in_flight = std::min(in_flight, by_memory);
  return platform::ParallelLimits{
      .workers = static_cast<std::size_t>(std::min<std::uint64_t>(workers, in_flight)),
      .in_flight = static_cast<std::size_t>(in_flight),
  };
}

}  // namespace velloquin::export_
