#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "error/app_error.hpp"
#include "state/cancel_flag.hpp"
#include "state/poisonable.hpp"
#include "state/string_key.hpp"

namespace velloquin::state {

inline constexpr std::string_view kJobStateUnavailableMessage = "Job state is unavailable.";
inline constexpr std::string_view kJobAlreadyActiveMessage = "A job with this identifier is already active.";

// The cancellable jobs that are running now, by job identifier. An identifier names at
// most one job at a time, whichever registered it first. Every operation holds the lock
// for one lookup and at most one change.
class JobRegistry {
 public:
  // A fresh flag (false) for the new job, whose other handle stays here so that
  // signal_job_cancel can reach it. conflict when the identifier is taken (that job is
  // left alone), internal when the registry is poisoned.
  Result<CancelFlag> register_job(std::string_view job_id);

  // Never fails: a poisoned registry or an unknown identifier leaves nothing to do. The
  // job's own handle of its flag lives on until the job drops it.
  void unregister_job(std::string_view job_id);

  // Sets the flag of the job with this identifier: true when there is one, false when
  // there is none; internal when the registry is poisoned. Never inserts or removes.
  Result<bool> signal_job_cancel(std::string_view job_id);

  void poison_for_test() noexcept { jobs_.poison_for_test(); }

 private:
  using Map = std::unordered_map<std::string, CancelFlag, StringKeyHash, StringKeyEqual>;
  Poisonable<Map> jobs_;
};

}  // namespace velloquin::state
