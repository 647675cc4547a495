#pragma once

#include "export/memory/accounting.hpp"
#include "platform/threads/ordered_parallel.hpp"

namespace velloquin::export_ {

// What a frame's work does besides computing.
enum class FrameWork {
  // Decoding and measuring only: one worker per core.
  compute,
  // Also writing and flushing a file, which waits on the disk: half as many workers again, so that the
  // cores stay busy while some workers wait for their flush.
  compute_and_flush,
};

// How many frames an export works on at once, at most. One frame's working set is what the accounting
// counts for it (six times the largest frame and four canvases); the sheet is held throughout. So no more
// frames are let in than fit beside the sheet in the working-memory limit, at least one, and no more than
// two per worker; `requested` (tests, benchmarks) may ask for a number of workers or of frames in flight.
// Within that, each frame still waits for its memory in the process budget (export_memory.hpp).
platform::ParallelLimits frame_work_limits(const ExportAccounting& accounting, platform::ParallelLimits requested,
                                           FrameWork work);

}  // namespace velloquin::export_
