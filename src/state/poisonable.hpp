#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace velloquin::state {

// A value behind a mutex that remembers a failure of whoever held it.
//
// A std::mutex cannot be poisoned, yet a holder that leaves by an exception may have left
// the value half-updated, and every later taker must learn that. The guard compares the
// number of exceptions in flight when it was taken with the number when it is released; a
// larger number at release means it is being released during stack unwinding, and the
// value is marked poisoned for good. Nothing ever clears the mark.
//
// lock() gives a guard that tests false when the value is poisoned; such a guard holds
// nothing. A guard belongs to the thread that took it: it must be released on that
// thread, and no guard may be held while waiting for other work.
template <class T>
class Poisonable {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;

    ~Guard() {
      // Marked before the member lock is released, so the next taker sees it.
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) {
        owner_->poisoned_.store(true);
      }
    }

    // False when the value is poisoned: there is then neither a lock nor a value.
    explicit operator bool() const noexcept { return owner_ != nullptr; }

    T& operator*() const noexcept { return owner_->value_; }
    T* operator->() const noexcept { return &owner_->value_; }

   private:
    friend class Poisonable;
    Guard() noexcept : owner_(nullptr), exceptions_at_entry_(0) {}
    Guard(Poisonable& owner, std::unique_lock<std::mutex> lock) noexcept
        : owner_(&owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

    Poisonable* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  Poisonable() = default;
  template <class... Args>
  explicit Poisonable(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  Poisonable(const Poisonable&) = delete;
  Poisonable& operator=(const Poisonable&) = delete;

  // Waits for the mutex. A poisoned value gives an empty guard, and the mutex has then
  // already been released again.
  Guard lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_.load()) return Guard();
    return Guard(*this, std::move(lock));
  }

  bool is_poisoned() const noexcept { return poisoned_.load(); }

  // Lets tests reach the states that only a fault would otherwise produce.
  void poison_for_test() noexcept { poisoned_.store(true); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace velloquin::state
