#pragma once

#include "export/accounting.hpp"
#include "platform/ordered_parallel.hpp"

namespace velloquin::export_ {

// How many frames an export works on at once. One frame's working set is what the accounting counts for
// it (six times the largest frame and four canvases); the sheet is held throughout. So as many frames are
// admitted as fit beside the sheet in the working-memory limit, at least one, and no more than two per
// worker; `requested` (tests, benchmarks) may ask for fewer workers or fewer frames in flight.
platform::ParallelLimits frame_work_limits(const ExportAccounting& accounting, platform::ParallelLimits requested);

}  // namespace velloquin::export_
