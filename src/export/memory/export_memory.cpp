/*
 * Reserves budget bytes for an export and admits its frames against them. A pass either marks the
 * single slot inside the base as taken or owns a separate reservation, and destroying it gives
 * back whichever it holds. Freeing the slot also wakes the budget's waiters, because enter() may
 * be asleep in reserve() with the slot as its other way out.
 */
#include "export/memory/export_memory.hpp"

#include "export/cancellation.hpp"

namespace velloquin::export_ {

Result<ExportMemory> ExportMemory::reserve(std::uint64_t bytes, const state::CancelFlag& cancel,
                                           pixel_memory::PixelMemoryBudget& budget) {
  auto base = budget.reserve(bytes, [&] { return cancel.is_cancelled(); });
  if (!base) return fail(export_cancelled());
  return ExportMemory(budget, std::move(*base));
}

Status ExportMemory::resize(std::uint64_t bytes, const state::CancelFlag& cancel,
                            const std::function<void()>& before_waiting) {
  if (bytes <= base_.bytes()) {
    base_.shrink_to(bytes);
    return {};
  }
  if (auto more = budget_->try_reserve(bytes - base_.bytes())) {
    base_.absorb(std::move(*more));
    return {};
  }
  if (before_waiting) before_waiting();
  // From here on a cancelled wait returns with the base already given back, so the caller has no
  // reservation to fall back on.
  base_.reset();
  auto base = budget_->reserve(bytes, [&] { return cancel.is_cancelled(); });
  if (!base) return fail(export_cancelled());
  base_ = std::move(*base);
  return {};
}

FrameGate::Pass::~Pass() {
  if (gate_ != nullptr) gate_->leave_slot();
}

void FrameGate::leave_slot() {
  slot_busy_.store(false);
  // A frame of this export that waits for a reservation of its own may take the slot instead.
  budget_.wake_waiters();
}

Result<FrameGate::Pass> FrameGate::enter(std::uint64_t bytes) {
  for (;;) {
    bool expected = false;
    if (slot_busy_.compare_exchange_strong(expected, true)) return Pass(this, {});
    // A reserve that fails without a cancellation means the slot was seen free; the loop then
    // tries the exchange again, which another frame may win first.
    auto own = budget_.reserve(bytes, [&] { return cancel_.is_cancelled() || !slot_busy_.load(); });
    if (own) return Pass(nullptr, std::move(*own));
    if (cancel_.is_cancelled()) return fail(export_cancelled());
  }
}

}  // namespace velloquin::export_
