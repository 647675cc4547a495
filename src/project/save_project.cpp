/*
 * Saves a project in stages: the request is checked, the document encoded and written atomically,
 * and the new file then made canonical, recorded and stamped. Until the write succeeds, a failure
 * leaves the target as it was. After it, an error from making the path canonical or from stamping
 * is returned although the new file is already in place.
 */
#include "project/save_project.hpp"

#include <string>

#include "error/filesystem_error.hpp"
#include "text/ascii.hpp"
#include "text/lossy_utf8.hpp"
#include "model/project/project_file.hpp"
#include "model/time/rfc3339.hpp"
#include "platform/canonical_path.hpp"
#include "platform/file_metadata.hpp"
#include "project/atomic_write.hpp"
#include "project/current_timestamp.hpp"
#include "project/document_stamp.hpp"
#include "project/path_rules.hpp"
#include "project/recent_projects.hpp"
#include "project/snapshot_validation.hpp"
#include "project/stored_paths.hpp"

namespace velloquin::project {
namespace {

constexpr std::string_view kProjectExtension = "velloquin";

// Without a stamp the caller expects no file at the target; with one it expects exactly the file
// it last saw.
Status check_external_change(const std::filesystem::path& target, const model::SaveProjectRequest& request) {
  const bool exists = platform::is_regular_file(target, platform::Links::follow);
  if (!request.expectedStamp) {
    if (exists) return fail(error::new_app_error(ErrorCode::conflict, "A project already exists at this location."));
    return {};
  }
  const AppError changed =
      error::new_app_error(ErrorCode::project_changed_externally, "The project file changed outside Velloquin.");
  // A file that was there before and is now gone also counts as changed, so it is not quietly
  // created again.
  if (!exists) return fail(changed);
  auto stamp = read_document_stamp(target);
  if (!stamp) return fail(std::move(stamp.error()));
  if (*stamp != *request.expectedStamp) return fail(changed);
  return {};
}

}  // namespace

// Keeps a name that already ends in the extension, in any ASCII case, replaces another extension
// and appends one where there is none: "a/b.json" and "a/b" both become "a/b.velloquin".
std::filesystem::path document_target_path(std::string_view path, std::string_view extension) {
  // Trailing slashes do not belong to the name, so "art/b/" gives "art/b.velloquin".
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  const std::size_t slash = path.substr(0, end).rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view name = path.substr(name_start, end - name_start);
  // There is no file name to extend here, so the path goes back unchanged.
  if (name.empty() || name == "." || name == "..") return std::filesystem::path(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a name and not an extension: ".art" becomes ".art.velloquin".
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  if (has_extension && text::equals_ignoring_ascii_case(name.substr(dot + 1), extension)) {
    return std::filesystem::path(path);
  }
  // Only the part after the last dot goes: "cat.v1.json" becomes "cat.v1.velloquin".
  std::string target(path.substr(0, has_extension ? name_start + dot : end));
  target += '.';
  target += extension;
  return std::filesystem::path(std::move(target));
}

std::filesystem::path project_target_path(std::string_view path) {
  return document_target_path(path, kProjectExtension);
}

Result<model::ProjectSaveResult> save_project_body(model::SaveProjectRequest request) {
  if (auto valid = validate_project_snapshot(request.snapshot); !valid) return fail(std::move(valid.error()));
  if (auto valid = validate_path_text(request.path); !valid) return fail(std::move(valid.error()));
  const std::filesystem::path target = project_target_path(request.path);
  // With the overwrite flag set, neither the stamp nor an existing file is looked at.
  if (!request.overwriteExternal) {
    if (auto unchanged = check_external_change(target, request); !unchanged) return fail(std::move(unchanged.error()));
  }

  auto first_reading = current_timestamp();
  if (!first_reading) return fail(std::move(first_reading.error()));
  // A creation time sent with the request is carried through later saves; only a request without
  // one takes it from the clock.
  std::string created_at = request.createdAt ? *request.createdAt : std::move(*first_reading);
  // Written as received, so it must be a text the load accepts back.
  if (!model::time::is_rfc3339_date_time(created_at)) {
    return fail(
        error::new_app_error(ErrorCode::project_malformed, "The project version or timestamps are invalid."));
  }
  auto modified_at = current_timestamp();
  if (!modified_at) return fail(std::move(modified_at.error()));

  // A copy, because the result returns request.snapshot with the paths as the caller sent them.
  model::ProjectSnapshot stored = request.snapshot;
  auto stored_paths = relativize_paths(target, request.snapshot.source.paths);
  if (!stored_paths) return fail(std::move(stored_paths.error()));
  // Two sources that differ as sent can name one file, through a link or a "." part; stored
  // as one text twice they would make a file that no load accepts.
  if (auto unique = check_source_paths_unique(*stored_paths); !unique) return fail(std::move(unique.error()));
  stored.source.paths = std::move(*stored_paths);
  // Neither time is moved here, since the result below still needs both.
  auto text = model::encode_project_file(model::new_project_document(std::move(stored), created_at, *modified_at));
  if (!text) return fail(std::move(text.error()));

  if (auto written = write_file_atomically(target, *text); !written) return fail(std::move(written.error()));
  // Done only now because a canonical form needs an existing file, and a first save has just
  // created it.
  auto canonical = platform::canonicalize(target);
  if (!canonical) return fail(filesystem_error(std::move(canonical.error())));
  // The save has happened; a list that cannot be updated is not the user's loss.
  (void)record_recent_project(*canonical);
  // Taken from the file on the disk and not from the text, so that the next save compares like
  // with like, the last-write time included.
  auto stamp = read_document_stamp(*canonical);
  if (!stamp) return fail(std::move(stamp.error()));
  return model::ProjectSaveResult{text::lossy_path_text(*canonical), std::move(*stamp), std::move(created_at),
                                  std::move(*modified_at), std::move(request.snapshot)};
}

}  // namespace velloquin::project
