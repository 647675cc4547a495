/*
 * Imports replacement media and hands the import over only when it matches the saved snapshot; a
 * rejected import has its workspace removed.
 */
#include "project/relink_project.hpp"

#include <filesystem>
#include <optional>

#include "media/import_sources.hpp"
#include "project/media_match.hpp"
#include "workspace/remove_workspace.hpp"

namespace velloquin::project {

Result<model::ImportResult> relink_project_body(model::RelinkProjectRequest request) {
  auto imported = media::import_sources(request.paths, media::SequenceOrder::natural, std::nullopt);
  if (!imported) return fail(std::move(imported.error()));
  if (!check_media_matches_source(request.snapshot, imported->source)) {
    (void)workspace::remove_workspace(std::filesystem::path(imported->workspacePath));
    // The check's own error speaks of the source media, so it is dropped for one that names the
    // replacement, under the same code.
    return fail(error::new_app_error(ErrorCode::project_incompatible_media,
                                     "The replacement media does not match the saved source kind, count, and "
                                     "dimensions."));
  }
  return std::move(*imported);
}

}  // namespace velloquin::project
