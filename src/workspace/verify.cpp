/*
 * Decides whether a path, or a file already open, belongs to the managed workspaces. Each check
 * resolves the root afresh, brings the path to canonical form and only then compares the two, so
 * that links and ".." cannot make an outside path look inside. The frame lookup chains the other
 * checks: frame first, then the first folder below the root as its workspace. Nothing is cached
 * between calls.
 */
#include "workspace/verify.hpp"

#include "error/filesystem_error.hpp"
#include "platform/canonical_path.hpp"
#include "platform/file_metadata.hpp"
#include "platform/path_compare.hpp"
#include "workspace/names.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::workspace {
namespace {

// Both sides of a containment test must be canonical, and workspace_root answers its path as
// built. Failures here keep their own error and are not turned into unsafe_path, since they
// concern the root and not the caller's path.
Result<std::filesystem::path> canonical_root() {
  auto root = workspace_root();
  if (!root) return fail(std::move(root.error()));
  auto canonical = platform::canonicalize(*root);
  if (!canonical) return fail(filesystem_error(std::move(canonical.error())));
  return std::move(*canonical);
}

constexpr std::string_view kNotManagedMessage =
    "Velloquin can only export frames from its managed workspace.";

AppError unsafe_path(std::string_view message) {
  return error::new_app_error(ErrorCode::unsafe_path, message);
}

AppError unsafe_path_with_os_text(std::string_view message, const IoError& io) {
  return error::app_error_with_detail_string(ErrorCode::unsafe_path, message, io.display());
}

}  // namespace

Result<std::filesystem::path> verify_owned_workspace(const std::filesystem::path& workspace) {
  auto root = canonical_root();
  if (!root) return fail(std::move(root.error()));
  auto canonical = platform::canonicalize(workspace);
  if (!canonical) {
    return fail(
        unsafe_path_with_os_text("The temporary workspace could not be verified.", canonical.error()));
  }
  // The marker is only looked for once the path is known to lie under the root.
  if (!platform::path_is_within(*canonical, *root) ||
      !platform::is_regular_file(*canonical / kMarkerFileName, platform::Links::follow)) {
    return fail(unsafe_path("Refusing to access a directory Velloquin does not own."));
  }
  return std::move(*canonical);
}

Result<std::filesystem::path> verify_managed_frame(const std::filesystem::path& frame) {
  auto root = canonical_root();
  if (!root) return fail(std::move(root.error()));
  auto canonical = platform::canonicalize(frame);
  if (!canonical)
    return fail(unsafe_path_with_os_text("A frame path could not be verified.", canonical.error()));
  if (!platform::path_is_within(*canonical, *root) ||
      !platform::is_regular_file(*canonical, platform::Links::follow)) {
    return fail(unsafe_path(kNotManagedMessage));
  }
  return std::move(*canonical);
}

// Judges the status and location carried by the open file and never looks a path up again, so a
// path changed after the open cannot alter the answer.
Status confirm_opened_managed_frame(const platform::OpenedFile& opened) {
  auto root = canonical_root();
  if (!root) return fail(std::move(root.error()));
  if (opened.status.kind != platform::FileKind::regular ||
      !platform::path_is_within(opened.location, *root)) {
    return fail(unsafe_path(kNotManagedMessage));
  }
  return {};
}

Result<ManagedFrame> owning_workspace_of_frame(const std::filesystem::path& frame) {
  auto canonical_frame = verify_managed_frame(frame);
  if (!canonical_frame) return fail(std::move(canonical_frame.error()));
  // The root is resolved again: it may have moved since the frame was checked.
  auto root = canonical_root();
  if (!root) return fail(std::move(root.error()));
  auto rest = platform::path_below(*canonical_frame, *root);
  if (!rest) return fail(unsafe_path("The managed frame is outside the Velloquin workspace root."));
  // An empty remainder has no first component, so this must come before begin() is dereferenced
  // below.
  if (rest->empty()) return fail(unsafe_path("The managed frame has no owning workspace."));
  // For <root>/a/frames/1.png the remainder is a/frames/1.png and the candidate is <root>/a. A
  // file lying directly in the root becomes its own candidate and is refused, as no marker can lie
  // beneath a file.
  auto workspace = verify_owned_workspace(*root / *rest->begin());
  if (!workspace) return fail(std::move(workspace.error()));
  return ManagedFrame{std::move(*canonical_frame), std::move(*workspace)};
}

}  // namespace velloquin::workspace
