#include "export/memory/frame_work_limits.hpp"

#include <gtest/gtest.h>

namespace velloquin::export_ {
namespace {

ExportAccounting accounting(std::uint64_t largest_frame, std::uint64_t canvas, std::uint64_t sheet) {
  ExportAccounting a;
  a.largest_frame_bytes = largest_frame;
  a.canvas_bytes = canvas;
  a.sheet_bytes = sheet;
  a.accounted_bytes = 6 * largest_frame + 4 * canvas + sheet;
  return a;
}

TEST(FrameWorkLimits, FramesInFlightFitBesideTheSheetInTheMemoryLimit) {
  struct Case {
    ExportAccounting accounting;
    platform::ParallelLimits requested;
    platform::ParallelLimits expected;
  };
  constexpr std::uint64_t MiB = 1 << 20;
  const Case cases[] = {
      // Small frames: two per worker.
      {accounting(1 * MiB, MiB / 4, 80 * MiB), {.workers = 8}, {.workers = 8, .in_flight = 16}},
      // 324 MB frames next to a 64 MiB sheet: only one fits at a time, so one worker.
      {accounting(324'000'000, 64 * MiB, 64 * MiB), {.workers = 8}, {.workers = 1, .in_flight = 1}},
      // 100 MB frames: 2 GiB less a 400 MB sheet leaves room for two working sets of 616 MB.
      {accounting(100'000'000, 4 * MiB, 400'000'000), {.workers = 8}, {.workers = 2, .in_flight = 2}},
      // What a caller asks for is kept where it fits.
      {accounting(1 * MiB, MiB / 4, 0), {.workers = 3, .in_flight = 5}, {.workers = 3, .in_flight = 5}},
  };
  for (const Case& c : cases) {
    const platform::ParallelLimits limits = frame_work_limits(c.accounting, c.requested, FrameWork::compute);
    EXPECT_EQ(limits.workers, c.expected.workers);
    EXPECT_EQ(limits.in_flight, c.expected.in_flight);
  }
}

TEST(FrameWorkLimits, FlushingWorkKeepsMoreWorkersThanCores) {
  const ExportAccounting small = accounting(1 << 20, 1 << 18, 0);
  const std::size_t cores = platform::usable_cores();
  EXPECT_EQ(frame_work_limits(small, {}, FrameWork::compute).workers, cores);
  EXPECT_GT(frame_work_limits(small, {}, FrameWork::compute_and_flush).workers, cores);
}

}  // namespace
}  // namespace velloquin::export_
