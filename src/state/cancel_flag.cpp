/*
 * Sets and reads one heap-allocated atomic boolean that copies of a handle share through a
 * shared_ptr.
 */
#include "state/cancel_flag.hpp"

namespace velloquin::state {

CancelFlag::CancelFlag() : value_(std::make_shared<std::atomic<bool>>(false)) {}

void CancelFlag::cancel() const noexcept {
  value_->store(true);
}

bool CancelFlag::is_cancelled() const noexcept {
  return value_->load();
}

}  // namespace velloquin::state
