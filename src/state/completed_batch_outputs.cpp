/*
 * Keeps a bounded list of canonical folders and answers whether a path is on it. record and
 * is_completed_batch_output canonicalise first and then hand over to record_canonical and
 * contains_canonical, which take the lock, so file-system work stays outside it. Recording
 * swallows its errors, while the queries return them.
 */
#include "state/completed_batch_outputs.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "error/filesystem_error.hpp"
#include "platform/canonical_path.hpp"

namespace velloquin::state {
namespace {

AppError outputs_unavailable() {
  return error::new_app_error(ErrorCode::internal, kCompletedBatchOutputStateUnavailableMessage);
}

// The operating system would read a path only up to an embedded NUL, and would then
// resolve a different folder from the one that was named; such a path names nothing.
Result<std::filesystem::path> canonicalize(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::filesystem::path::string_type::npos) {
    // No system call has failed here, so the error number is supplied by hand.
    return fail(filesystem_error_errno(EINVAL));
  }
  auto canonical = platform::canonicalize(path);
  if (!canonical) return fail(filesystem_error(std::move(canonical.error())));
  return std::move(*canonical);
}

}  // namespace

void CompletedBatchOutputs::record(const std::filesystem::path& folder) {
  auto canonical = canonicalize(folder);
  if (!canonical) return;
  record_canonical(std::move(*canonical));
}

void CompletedBatchOutputs::record_canonical(std::filesystem::path canonical_folder) {
  auto folders = folders_.lock();
  if (!folders) return;
  // Removing an equal entry first keeps each folder single and renews its age: recording A in [A,
  // B, C] gives [B, C, A], so B is now the next to be dropped.
  std::erase(*folders, canonical_folder);
  folders->push_back(std::move(canonical_folder));
  while (folders->size() > kCompletedBatchOutputsCapacity) folders->pop_front();
}

Result<bool> CompletedBatchOutputs::is_completed_batch_output(const std::filesystem::path& path) const {
  auto canonical = canonicalize(path);
  if (!canonical) return fail(std::move(canonical.error()));
  return contains_canonical(*canonical);
}

Result<bool> CompletedBatchOutputs::contains_canonical(const std::filesystem::path& canonical_path) const {
  auto folders = folders_.lock();
  if (!folders) return fail(outputs_unavailable());
  return std::ranges::find(*folders, canonical_path) != folders->end();
}

Result<std::vector<std::filesystem::path>> CompletedBatchOutputs::snapshot() const {
  auto folders = folders_.lock();
  if (!folders) return fail(outputs_unavailable());
  // Copied while the lock is held, so the caller can read the list even after others change it.
  return std::vector<std::filesystem::path>(folders->begin(), folders->end());
}

}  // namespace velloquin::state
