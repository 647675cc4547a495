/*
 * Keeps one running total of admitted bytes, guarded by a mutex, and makes threads queue by ticket
 * until their request fits. Dropping a share leads to release, which lowers the total. That, an
 * admission from the queue or a capacity change wakes all waiters, since only the one whose ticket
 * is being served may go on.
 */
#include "image_decode/pixel_memory_budget.hpp"

#include <algorithm>

namespace velloquin::image_decode {

// Needs the mutex held. Checking the total first keeps the subtraction from wrapping: with 120
// admitted of 100, nothing more fits.
bool PixelMemoryBudget::fits(std::uint64_t bytes) const {
  return admitted_ == 0 || (admitted_ <= capacity_ && bytes <= capacity_ - admitted_);
}

PixelShare PixelMemoryBudget::admit(std::uint64_t bytes) {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  if (!holders_.contains(me)) {
    const std::uint64_t ticket = next_ticket_++;
    changed_.wait(lock, [&] { return ticket == serving_ && fits(bytes); });
    ++serving_;
    // The next in line may fit beside this one.
    changed_.notify_all();
  }
  admitted_ += bytes;
  peak_ = std::max(peak_, admitted_);
  ++holders_[me];
  return std::make_shared<const PixelAdmission>(*this, bytes, me);
}

void PixelMemoryBudget::release(std::uint64_t bytes, std::thread::id owner) {
  {
    std::lock_guard lock(mutex_);
    admitted_ -= std::min(bytes, admitted_);
    const auto holder = holders_.find(owner);
    // The entry must go with the thread's last share, because admit lets any thread listed here
    // skip the queue.
    if (holder != holders_.end() && --holder->second == 0) holders_.erase(holder);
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
  // Tickets drawn less tickets served: 5 drawn and 3 served leaves 2.
  return static_cast<std::size_t>(next_ticket_ - serving_);
}

PixelMemoryBudget& process_pixel_budget() {
  // Never destroyed: images that outlive static destruction may still give their share back.
  static PixelMemoryBudget* const budget = new PixelMemoryBudget(kProcessPixelMemoryBytes);
  return *budget;
}

}  // namespace velloquin::image_decode
