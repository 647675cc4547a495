/*
 * Admits pixel work against a shared byte capacity, making requests that do not fit wait in order
 * of arrival. Admissions and reservations add to one count under the mutex; giving bytes back or
 * changing the capacity wakes the waiters to check again. A thread that already holds an admission
 * skips the queue, and a thread marked as covered is not counted at all by admit.
 */
#include "pixel_memory/pixel_memory_budget.hpp"

#include <algorithm>
#include <atomic>

namespace velloquin::pixel_memory {
namespace {

thread_local bool decodes_covered = false;

// The calling thread's serial: taken from a counter on its first admission, so never another thread's.
std::uint64_t thread_serial() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
  return serial;
}

}  // namespace

// With nothing admitted any size fits, so a request larger than the capacity runs alone instead of
// waiting forever. With capacity 100 and 60 admitted, 40 fits and 41 does not. The first
// comparison keeps the subtraction from wrapping when the capacity was lowered below what is
// admitted.
bool PixelMemoryBudget::fits(std::uint64_t bytes) const {
  return admitted_ == 0 || (admitted_ <= capacity_ && bytes <= capacity_ - admitted_);
}

void PixelMemoryBudget::take(std::uint64_t bytes) {
  admitted_ += bytes;
  peak_ = std::max(peak_, admitted_);
}

bool PixelMemoryBudget::wait_turn(std::unique_lock<std::mutex>& lock, std::uint64_t bytes,
                                  const std::function<bool()>* give_up) {
  const std::uint64_t id = next_id_++;
  queue_.push_back(id);
  const auto mine = std::prev(queue_.end());
  // Only the head of the queue may enter, so small requests cannot keep overtaking a large one.
  const auto admitted = [&] { return queue_.front() == id && fits(bytes); };
  bool ok = true;
  if (give_up == nullptr) {
    changed_.wait(lock, admitted);
  } else {
    while (!admitted()) {
      // Called with the mutex held, so it must not call back into this budget. A request that fits
      // at once never asks it.
      if ((*give_up)()) {
        ok = false;
        break;
      }
      changed_.wait_for(lock, kGiveUpPoll);
    }
  }
  queue_.erase(mine);
  if (ok) take(bytes);
  // The next in line may fit beside this one, or come first now that this one has left.
  changed_.notify_all();
  return ok;
}

PixelShare PixelMemoryBudget::admit(std::uint64_t bytes) {
  if (decodes_covered) return nullptr;
  const std::uint64_t me = thread_serial();
  std::unique_lock lock(mutex_);
  // Waiting here could deadlock, as the bytes waited for may be this thread's own; the count may
  // therefore pass the capacity.
  if (holders_.contains(me)) {
    take(bytes);
  } else {
    wait_turn(lock, bytes, nullptr);
  }
  ++holders_[me];
  return std::make_shared<const PixelAdmission>(*this, bytes, me);
}

std::optional<PixelReservation> PixelMemoryBudget::reserve(std::uint64_t bytes,
                                                           const std::function<bool()>& give_up) {
  std::unique_lock lock(mutex_);
  if (!wait_turn(lock, bytes, &give_up)) return std::nullopt;
  return PixelReservation(*this, bytes);
}

std::optional<PixelReservation> PixelMemoryBudget::try_reserve(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  // Refused while others wait, even if the bytes would fit, so that it does not jump the queue.
  if (!queue_.empty() || !fits(bytes)) return std::nullopt;
  take(bytes);
  return PixelReservation(*this, bytes);
}

void PixelMemoryBudget::wake_waiters() {
  // Taken and dropped so that a waiter between its check and its wait cannot miss the call.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void PixelMemoryBudget::release(std::uint64_t bytes, std::optional<std::uint64_t> holder) {
  {
    std::lock_guard lock(mutex_);
    // Clamped so that the count stops at zero instead of wrapping.
    admitted_ -= std::min(bytes, admitted_);
    if (holder) {
      // The holder is the serial of the admitting thread, so the share may be dropped on another
      // thread. The entry goes with its last admission, after which that thread queues again.
      const auto found = holders_.find(*holder);
      if (found != holders_.end() && --found->second == 0) holders_.erase(found);
    }
  }
  changed_.notify_all();
}

void PixelMemoryBudget::set_capacity(std::uint64_t capacity) {
  {
    std::lock_guard lock(mutex_);
    capacity_ = capacity;
  }
  changed_.notify_all();
}

std::uint64_t PixelMemoryBudget::capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

std::uint64_t PixelMemoryBudget::admitted() const {
  std::lock_guard lock(mutex_);
  return admitted_;
}

std::uint64_t PixelMemoryBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void PixelMemoryBudget::reset_peak() {
  std::lock_guard lock(mutex_);
  peak_ = admitted_;
}

std::size_t PixelMemoryBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

PixelReservation& PixelReservation::operator=(PixelReservation&& other) noexcept {
  if (this != &other) {
    reset();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void PixelReservation::shrink_to(std::uint64_t bytes) {
  if (budget_ == nullptr || bytes >= bytes_) return;
  budget_->release(bytes_ - bytes, std::nullopt);
  bytes_ = bytes;
}

// Moves the bytes without touching the budget's count, which already includes both; the two must
// belong to the same budget.
void PixelReservation::absorb(PixelReservation&& other) {
  if (other.budget_ == nullptr) return;
  if (budget_ == nullptr) budget_ = other.budget_;
  bytes_ += std::exchange(other.bytes_, 0);
  other.budget_ = nullptr;
}

PixelShare PixelReservation::into_share() && {
  if (budget_ == nullptr) return nullptr;
  // Made before this reservation is cleared, so that a failed allocation leaves the bytes held
  // here. They are already counted and are not taken again, and without a holder no thread gains
  // the right to skip the queue.
  PixelShare share = std::make_shared<const PixelAdmission>(*budget_, bytes_, std::nullopt);
  budget_ = nullptr;
  bytes_ = 0;
  return share;
}

// Keeps the former flag so that an inner scope's end does not uncover the outer one.
DecodesCovered::DecodesCovered() : previous_(std::exchange(decodes_covered, true)) {}

DecodesCovered::~DecodesCovered() {
  decodes_covered = previous_;
}

PixelMemoryBudget& process_pixel_budget() {
  // Never destroyed: images that outlive static destruction may still give their share back.
  static PixelMemoryBudget* const budget = new PixelMemoryBudget(kProcessPixelMemoryBytes);
  return *budget;
}

}  // namespace velloquin::pixel_memory
