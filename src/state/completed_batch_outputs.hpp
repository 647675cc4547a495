#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "state/poisonable.hpp"

namespace velloquin::state {

inline constexpr std::size_t kCompletedBatchOutputsCapacity = 100;
inline constexpr std::string_view kCompletedBatchOutputStateUnavailableMessage =
    "Completed batch output state is unavailable.";

// The canonical output folders of the batch jobs that completed in this run of the
// application, oldest first, each at most once, at most the 100 most recent. Only these
// folders may be shown in the file manager. Nothing persists them.
//
// Paths are compared as paths, component by component, letter case counting. Every
// operation canonicalises before it takes the lock and holds it only for the list work.
class CompletedBatchOutputs {
 public:
  // Canonicalises the folder and records it as the most recent; an earlier equal entry is
  // removed first, and the oldest entries beyond 100 are dropped. Recording is best
  // effort: a folder that cannot be canonicalised, or a poisoned list, records nothing
  // and reports nothing, so the folder simply stays unopenable.
  void record(const std::filesystem::path& folder);

  // As record, for a path that is already canonical.
  void record_canonical(std::filesystem::path canonical_folder);

  // Whether the canonical form of the path was recorded. A path that cannot be
  // canonicalised fails through the file-system conversion; a poisoned list fails with
  // internal.
  Result<bool> is_completed_batch_output(const std::filesystem::path& path) const;

  // As is_completed_batch_output, for a path that is already canonical.
  Result<bool> contains_canonical(const std::filesystem::path& canonical_path) const;

  // Oldest first; internal when poisoned.
  Result<std::vector<std::filesystem::path>> snapshot() const;

  void poison_for_test() noexcept { folders_.poison_for_test(); }

 private:
  mutable Poisonable<std::deque<std::filesystem::path>> folders_;
};

}  // namespace velloquin::state
