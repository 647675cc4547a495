#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "error/app_error.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"
#include "state/cancel_flag.hpp"

// An export's part of the process memory budget (pixel_memory_budget.hpp), which every export and every
// decode in the process shares. An export never waits for memory while it holds any that others could be
// waiting for, so exports cannot hold each other up for ever:
// - its base, the sheet and one frame's work, is taken in order before it creates anything on disk, and a
//   wait for it can be cancelled;
// - each further frame in flight waits in order for a reservation of its own, but takes the base's frame
//   slot instead whenever that comes free first, so the export itself always progresses;
// - when its composition needs a larger base than its bounds pre-pass, it takes the difference only if it
//   can at once; otherwise it gives everything back and waits again like a new export.
// Work waits for memory; it is never refused for it. One piece of work larger than the whole budget runs
// once nothing else holds any.
namespace velloquin::export_ {

class ExportMemory {
 public:
  // Waits in order for `bytes`; a cancellation seen while waiting answers "Export was cancelled.".
  static Result<ExportMemory> reserve(
      std::uint64_t bytes, const state::CancelFlag& cancel,
      pixel_memory::PixelMemoryBudget& budget = pixel_memory::process_pixel_budget());

  // Brings the base to `bytes`: what is above is given back; more is taken at once when it fits and nobody
  // waits, and otherwise `before_waiting` runs (the export drops what else it holds), the base is given
  // back whole and `bytes` are waited for in order, as by reserve().
  Status resize(std::uint64_t bytes, const state::CancelFlag& cancel,
                const std::function<void()>& before_waiting);

  std::uint64_t bytes() const { return base_.bytes(); }
  pixel_memory::PixelMemoryBudget& budget() const { return *budget_; }

 private:
  ExportMemory(pixel_memory::PixelMemoryBudget& budget, pixel_memory::PixelReservation base)
      : budget_(&budget), base_(std::move(base)) {}

  pixel_memory::PixelMemoryBudget* budget_;
  pixel_memory::PixelReservation base_;
};

// Admits the frames of one pass of an export, each for the bytes its work holds (frame_footprint.hpp).
// The export's base holds one frame slot of at least the largest of them.
class FrameGate {
 public:
  FrameGate(pixel_memory::PixelMemoryBudget& budget, const state::CancelFlag& cancel)
      : budget_(budget), cancel_(cancel) {}
  FrameGate(const FrameGate&) = delete;
  FrameGate& operator=(const FrameGate&) = delete;

  // One frame's admission: the base's slot, or a reservation of its own. Given back when destroyed.
  class Pass {
   public:
    Pass(Pass&& other) noexcept
        : gate_(std::exchange(other.gate_, nullptr)), reservation_(std::move(other.reservation_)) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;
    ~Pass();

   private:
    friend class FrameGate;
    Pass(FrameGate* gate, pixel_memory::PixelReservation reservation)
        : gate_(gate), reservation_(std::move(reservation)) {}
    FrameGate* gate_;  // set while the pass holds the slot
    pixel_memory::PixelReservation reservation_;
  };

  // Waits until a frame of `bytes` may run; "Export was cancelled." when a cancellation comes first.
  Result<Pass> enter(std::uint64_t bytes);

 private:
  void leave_slot();

  pixel_memory::PixelMemoryBudget& budget_;
  const state::CancelFlag& cancel_;
  std::atomic<bool> slot_busy_{false};
};

}  // namespace velloquin::export_
