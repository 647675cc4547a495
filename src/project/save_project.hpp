#pragma once

#include <filesystem>
#include <string_view>

#include "error/app_error.hpp"
#include "model/project/project_requests.hpp"
#include "model/project/project_results.hpp"

namespace velloquin::project {

// The file a document save writes: the path as received when its extension is
// `extension` in any letter case, else with its extension replaced or added (scene ->
// scene.velloquin, scene.json -> scene.velloquin, a.velloquin.bak ->
// a.velloquin.velloquin). A name whose only dot leads has no extension; trailing
// separators are dropped with the change; a path without a file name is used as it is.
std::filesystem::path document_target_path(std::string_view path, std::string_view extension);

// document_target_path with the project extension "velloquin".
std::filesystem::path project_target_path(std::string_view path);

// The command save_project, in this order: the snapshot (validate_project_snapshot), the
// path text (validate_path_text), the target (project_target_path); unless
// overwriteExternal, the external-change check: without expectedStamp an existing regular
// file is refused with conflict "A project already exists at this location.", with it a
// target that is no longer a regular file or whose stamp differs in any member with
// project_changed_externally "The project file changed outside Velloquin."; the clock read
// twice (createdAt from the request when given, else the first reading; a given createdAt
// that is not an RFC 3339 date-time is refused as a later load would refuse it,
// project_malformed "The project version or timestamps are invalid."); the sources stored
// relative to the target's folder where they lie inside it (two that are then stored as one
// text, such as a file and a link to it, are refused by check_source_paths_unique, as a later
// load would refuse them); the document encoded (at most
// 1 MiB with its final line feed, else project_too_large). Nothing is written before all
// of that has passed. Then the atomic write, the canonical path (filesystem_error, the
// file being written), the recent list (its failure ignored) and the new stamp. The
// result holds the request's snapshot as it came, with the interface's paths.
Result<model::ProjectSaveResult> save_project_body(model::SaveProjectRequest request);

}  // namespace velloquin::project
