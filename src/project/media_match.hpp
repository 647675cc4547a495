#pragma once

#include "error/app_error.hpp"
#include "model/project/project_snapshot.hpp"
#include "model/results/import_result.hpp"

namespace velloquin::project {

// Whether freshly imported media are what a project saved. An image sequence matches a saved
// image sequence with one frame per saved path, one saved size per frame, and each frame of
// its saved size; a video matches a saved video of one path whose first saved size is the
// video's. Anything else, a saved size list longer or shorter than the frames included, fails
// with project_incompatible_media "The source media does not match the saved kind, count,
// and dimensions.", no detail. The saved source's own width and height are not compared.
Status check_media_matches_source(const model::ProjectSnapshot& saved, const model::ImportedSource& imported);

}  // namespace velloquin::project
