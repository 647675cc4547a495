#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "model/batch/batch_requests.hpp"
#include "model/batch/batch_results.hpp"
#include "model/batch/batch_snapshot.hpp"

// Batch files on disk. A file stores each path relative to its own folder when the path
// lies inside it, absolute otherwise; the interface always sends and receives absolute
// paths. Loading imports no media and records nothing in the recent-projects list.
namespace velloquin::batch {

inline constexpr std::string_view kBatchExtension = "velloquin-batch";

// The command load_batch, in this order: the path text (validate_path_text); the path
// canonicalised, else "The batch file could not be opened." (not_found for a missing
// file, access_denied otherwise, the system's text as detail); its metadata
// (filesystem_error); a size above 4 MiB, batch_too_large before the file is read; the
// file read (a regular file only, at most 4 MiB and one byte; filesystem_error);
// parse_batch_document; the paths resolved against the file's folder; the missing
// sources of each job; and the stamp from a second read.
Result<model::BatchLoadResult> load_batch_body(std::string_view path);

// The command save_batch, in this order: validate_batch_snapshot; the path text; the
// target (the "velloquin-batch" extension kept in any letter case, else set); unless
// overwriteExternal, the external-change guard: without expectedStamp anything at the
// target, a folder too, is refused with conflict "A batch already exists at this
// location.", with it a target that is not a regular file or whose stamp differs is
// refused with batch_changed_externally "The batch file changed outside Velloquin."; the
// clock read twice (createdAt from the request when given, and then it must be an RFC 3339
// date-time as a later load requires, else batch_malformed "The batch version or
// timestamps are invalid."); the paths stored relative where they can be (two sources of a
// job that are then stored as one text, such as a file and a link to it, are refused by
// check_source_paths_unique, as a later load would refuse them); the document
// encoded (at most 4 MiB with its final line feed, else batch_too_large). Nothing is
// written before all of that has passed. Then the atomic write (its message and detail,
// re-coded batch_write_failed), the canonical path (filesystem_error, the file being
// written) and the new stamp. The result holds the request's snapshot as it came.
Result<model::BatchSaveResult> save_batch_body(model::SaveBatchRequest request);

// Every relative path of the batch (sources, override roots, a default root that is not
// empty) joined onto the folder of `batch_path` ("." when it has none). Cannot fail.
void resolve_batch_paths(const std::filesystem::path& batch_path, model::BatchSnapshot& snapshot);

// Every path of the batch in its stored form against the folder of `target`: the sources
// and override roots of each job in order, then the default root unless it is empty. A
// path inside the folder whose stored form a load would take for traversal (a name that
// starts with "\", holds "..\" or looks like "C:x") is stored absolute instead. The first
// path that breaks the path-text rule fails, and the snapshot is then partly changed.
Status relativize_batch_paths(const std::filesystem::path& target, model::BatchSnapshot& snapshot);

// The source paths of each job that name no regular file, in job order and source order;
// a job whose sources are all there has no entry.
model::MissingPathsByJob collect_missing_paths_by_job(const std::vector<model::BatchJobSnapshot>& jobs);

}  // namespace velloquin::batch
