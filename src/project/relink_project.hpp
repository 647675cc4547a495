#pragma once

#include "error/app_error.hpp"
#include "model/project/project_requests.hpp"
#include "model/results/import_result.hpp"

namespace velloquin::project {

// The command relink_project: imports the replacement media into a new managed workspace
// (the import's own errors) and requires them to match the snapshot's saved source, else the
// workspace is removed again and the error is project_incompatible_media "The replacement
// media does not match the saved source kind, count, and dimensions.". Neither the snapshot
// nor any file other than the workspace is looked at or changed.
Result<model::ImportResult> relink_project_body(model::RelinkProjectRequest request);

}  // namespace velloquin::project
