/*
 * Loads and saves batch files, converting the paths inside them between the absolute form used in
 * memory and the stored form based on the file's folder. A load goes from the canonical path
 * through the size check, read, parse and path resolution to a stamp of the file. A save
 * validates, looks for outside changes, relativizes a copy and encodes it before the atomic write.
 * The stamp links the two: both return one, and a later save compares it through expectedStamp to
 * notice that the file has changed in between.
 */
#include "batch/batch_store.hpp"

#include <string>

#include "batch/batch_validation.hpp"
#include "error/filesystem_error.hpp"
#include "model/batch/batch_file.hpp"
#include "model/project/stored_path.hpp"
#include "model/time/rfc3339.hpp"
#include "platform/canonical_path.hpp"
#include "platform/file_metadata.hpp"
#include "platform/read_regular_file.hpp"
#include "project/atomic_write.hpp"
#include "project/current_timestamp.hpp"
#include "project/document_stamp.hpp"
#include "project/path_rules.hpp"
#include "project/save_project.hpp"
#include "project/snapshot_validation.hpp"
#include "project/stored_paths.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::batch {
namespace {

using model::BatchSnapshot;

std::vector<std::string> resolved(const std::vector<std::string>& stored, const std::filesystem::path& base) {
  return project::paths_to_texts(project::resolve_relative_paths(stored, base));
}

// Wraps the path in a list of one so that output roots follow the same rule as sources; front()
// needs the list version to return an entry for it.
std::string resolved(const std::string& stored, const std::filesystem::path& base) {
  return resolved(std::vector<std::string>{stored}, base).front();
}

// A path inside the folder is stored relative, unless its name would read back as leaving it.
Result<std::string> stored_form(const std::string& path, const std::filesystem::path& folder) {
  auto stored = project::relativize_path(path, folder);
  // A failure leaves here as it is, and so does a stored text without signs of traversal; what
  // remains has to be kept absolute.
  if (!stored || !model::project::is_relative_with_traversal(*stored)) return stored;
  auto canonical = platform::canonicalize(std::filesystem::path(path));
  // When the path cannot be canonicalised, for instance because its file is gone, it is stored as
  // received, so a missing source does not stop the save at this point.
  return text::lossy_path_text(canonical ? *canonical : std::filesystem::path(path));
}

// Replaces `path` on success; on failure the text stays as it was.
Status store(std::string& path, const std::filesystem::path& folder) {
  auto stored = stored_form(path, folder);
  if (!stored) return fail(std::move(stored.error()));
  path = std::move(*stored);
  return {};
}

Status check_external_change(const std::filesystem::path& target, const model::SaveBatchRequest& request) {
  if (!request.expectedStamp) {
    if (platform::file_status(target, platform::Links::follow)) {
      return fail(error::new_app_error(ErrorCode::conflict, "A batch already exists at this location."));
    }
    return {};
  }
  // Built once because two cases report it: a target that is gone or no longer a regular file, and
  // one whose stamp differs.
  const AppError changed =
      error::new_app_error(ErrorCode::batch_changed_externally, "The batch file changed outside Velloquin.");
  // Comes before the stamp is read, so that a deleted file is reported as an outside change and
  // not as a read error.
  if (!platform::is_regular_file(target, platform::Links::follow)) return fail(changed);
  // A regular file whose stamp cannot be read gives that error instead, since nothing is known
  // about a change.
  auto stamp = project::read_document_stamp(target);
  if (!stamp) return fail(std::move(stamp.error()));
  if (*stamp != *request.expectedStamp) return fail(changed);
  return {};
}

}  // namespace

void resolve_batch_paths(const std::filesystem::path& batch_path, BatchSnapshot& snapshot) {
  std::filesystem::path base = batch_path.parent_path();
  // A bare file name has an empty parent path; "." makes the batch's paths resolve against the
  // current folder.
  if (base.empty()) base = ".";
  for (model::BatchJobSnapshot& job : snapshot.jobs) {
    job.snapshot.source.paths = resolved(job.snapshot.source.paths, base);
    if (auto& root = job.outputOverride.outputRoot) root = resolved(*root, base);
  }
  // An empty root is left alone, as resolving it could turn it into the batch file's own folder.
  if (!snapshot.defaults.outputRoot.empty())
    snapshot.defaults.outputRoot = resolved(snapshot.defaults.outputRoot, base);
}

Status relativize_batch_paths(const std::filesystem::path& target, BatchSnapshot& snapshot) {
  const std::filesystem::path folder = project::document_folder(target);
  for (model::BatchJobSnapshot& job : snapshot.jobs) {
    for (std::string& path : job.snapshot.source.paths) {
      if (auto stored = store(path, folder); !stored) return stored;
    }
    if (auto& root = job.outputOverride.outputRoot) {
      if (auto stored = store(*root, folder); !stored) return stored;
    }
  }
  if (snapshot.defaults.outputRoot.empty()) return {};
  return store(snapshot.defaults.outputRoot, folder);
}

// Expects paths that are already resolved; a path still relative to the batch file would be looked
// up from the process's current folder and could be listed as missing by mistake.
model::MissingPathsByJob collect_missing_paths_by_job(const std::vector<model::BatchJobSnapshot>& jobs) {
  model::MissingPathsByJob missing;
  for (const model::BatchJobSnapshot& job : jobs) {
    std::vector<std::string> paths = project::collect_missing_paths(job.snapshot.source.paths);
    if (!paths.empty()) missing.jobs.push_back(model::JobMissingPaths{job.id, std::move(paths)});
  }
  return missing;
}

Result<model::BatchLoadResult> load_batch_body(std::string_view path) {
  if (auto valid = project::validate_path_text(path); !valid) return fail(std::move(valid.error()));
  // Everything below works on the canonical path: the read, the folder that relative paths are
  // resolved against, the stamp and the path returned. A batch opened through a link therefore
  // finds its sources beside the real file, not beside the link.
  auto canonical = platform::canonicalize(std::filesystem::path(path));
  if (!canonical) {
    const ErrorCode code =
        canonical.error().kind == IoErrorKind::not_found ? ErrorCode::not_found : ErrorCode::access_denied;
    return fail(error::app_error_with_detail_string(code, "The batch file could not be opened.",
                                                    canonical.error().display()));
  }
  auto status = platform::file_status(*canonical, platform::Links::follow);
  if (!status) return fail(filesystem_error(std::move(status.error())));
  // The metadata lets an oversized file be refused before any of it is read. The read below is
  // given the same limit because the file may grow in between.
  if (status->size > model::kBatchFileLimit) return fail(model::batch_too_large_error());
  auto bytes = platform::read_regular_file(*canonical, model::kBatchFileLimit, platform::Links::no_follow);
  if (!bytes) return fail(filesystem_error(std::move(bytes.error())));
  auto document = parse_batch_document(*bytes);
  if (!document) return fail(std::move(document.error()));
  // Has to come before the search for missing sources, which needs the resolved paths.
  resolve_batch_paths(*canonical, document->batch);
  model::MissingPathsByJob missing = collect_missing_paths_by_job(document->batch.jobs);
  auto stamp = project::read_document_stamp(*canonical);
  if (!stamp) return fail(std::move(stamp.error()));
  return model::BatchLoadResult{text::lossy_path_text(*canonical), std::move(*stamp),
                                std::move(document->createdAt),    std::move(document->modifiedAt),
                                std::move(document->batch),        std::move(missing)};
}

Result<model::BatchSaveResult> save_batch_body(model::SaveBatchRequest request) {
  if (auto valid = validate_batch_snapshot(request.snapshot); !valid) return fail(std::move(valid.error()));
  if (auto valid = project::validate_path_text(request.path); !valid) return fail(std::move(valid.error()));
  const std::filesystem::path target = project::document_target_path(request.path, kBatchExtension);
  if (!request.overwriteExternal) {
    if (auto unchanged = check_external_change(target, request); !unchanged)
      return fail(std::move(unchanged.error()));
  }

  // Read even when the request brings its own createdAt, so a failing clock stops the save here in
  // both cases.
  auto first_reading = project::current_timestamp();
  if (!first_reading) return fail(std::move(first_reading.error()));
  // On a first save the first reading becomes createdAt; when the request has one, the reading is
  // dropped. The second reading is modifiedAt either way.
  std::string created_at = request.createdAt ? *request.createdAt : std::move(*first_reading);
  // Written as received, so it must be a text the load accepts back.
  if (!model::time::is_rfc3339_date_time(created_at)) {
    return fail(
        error::new_app_error(ErrorCode::batch_malformed, "The batch version or timestamps are invalid."));
  }
  auto modified_at = project::current_timestamp();
  if (!modified_at) return fail(std::move(modified_at.error()));

  // Relativizing rewrites paths in place and may stop halfway, so it works on a copy; the result
  // can then return request.snapshot with the paths it came with.
  BatchSnapshot stored = request.snapshot;
  if (auto relative = relativize_batch_paths(target, stored); !relative)
    return fail(std::move(relative.error()));
  // Two sources of a job that differ as sent can name one file, through a link or a "." part;
  // stored as one text twice they would make a file that no load accepts.
  for (const model::BatchJobSnapshot& job : stored.jobs) {
    // validate_batch_snapshot saw the paths as sent; this looks at their stored texts, so it has
    // to follow the relativizing.
    if (auto unique = project::check_source_paths_unique(job.snapshot.source.paths); !unique) {
      return fail(std::move(unique.error()));
    }
  }
  // The copy is given up here, while the two timestamps are still needed for the result.
  auto text =
      model::encode_batch_file(model::new_batch_document(std::move(stored), created_at, *modified_at));
  if (!text) return fail(std::move(text.error()));

  if (auto written = project::write_file_atomically(target, *text); !written) {
    AppError error = std::move(written.error());
    error.code = ErrorCode::batch_write_failed;
    return fail(std::move(error));
  }
  // Canonicalised after the write because on a first save the target does not exist earlier. An
  // error from here on is returned with the new file already in place.
  auto canonical = platform::canonicalize(target);
  if (!canonical) return fail(filesystem_error(std::move(canonical.error())));
  auto stamp = project::read_document_stamp(*canonical);
  if (!stamp) return fail(std::move(stamp.error()));
  return model::BatchSaveResult{text::lossy_path_text(*canonical), std::move(*stamp), std::move(created_at),
                                std::move(*modified_at), std::move(request.snapshot)};
}

}  // namespace velloquin::batch
