#pragma once

#include <atomic>
#include <memory>

namespace velloquin::state {

// The cancellation request of one job, shared by every copy of the handle.
//
// It starts false and only ever becomes true. Copies share one flag: the job registry
// keeps one, the job's own work keeps another, and setting either is seen by both. A
// moved-from handle still refers to the flag (moves are copies), so a handle is never
// empty. Work that nobody can cancel gets a default-constructed flag of its own.
class CancelFlag {
 public:
  CancelFlag();
  CancelFlag(const CancelFlag&) = default;
  CancelFlag& operator=(const CancelFlag&) = default;

  // Sequentially consistent store; it never waits for the work to notice.
  void cancel() const noexcept;
  bool is_cancelled() const noexcept;

  // Whether two handles refer to one flag.
  bool shares_flag_with(const CancelFlag& other) const noexcept { return value_ == other.value_; }

 private:
  std::shared_ptr<std::atomic<bool>> value_;
};

}  // namespace velloquin::state
