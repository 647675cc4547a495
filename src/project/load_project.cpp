/*
 * Opens a saved project: the path is made canonical, the document read, its source paths resolved,
 * and the media imported only when no source is missing. Missing sources still give a successful
 * result, just without an import, while a failed read, import or match ends the load. The
 * canonical path serves as the base for the sources, as the recent entry and as the path returned.
 */
#include "project/load_project.hpp"

#include <optional>

#include "media/import_sources.hpp"
#include "platform/canonical_path.hpp"
#include "project/media_match.hpp"
#include "project/path_rules.hpp"
#include "project/project_file_read.hpp"
#include "project/recent_projects.hpp"
#include "project/stored_paths.hpp"
#include "text/lossy_utf8.hpp"
#include "workspace/remove_workspace.hpp"

namespace velloquin::project {

model::ProjectDocumentV1 resolve_project_source_paths(model::ProjectDocumentV1 document,
                                                      const std::filesystem::path& project_path) {
  std::filesystem::path base = project_path.parent_path();
  if (base.empty()) base = ".";
  document.snapshot.source.paths = paths_to_texts(resolve_relative_paths(document.snapshot.source.paths, base));
  return document;
}

Result<model::ProjectLoadResult> load_project_body(const std::string& path) {
  if (auto valid = validate_path_text(path); !valid) return fail(std::move(valid.error()));
  // Resolved before anything is read, so that a project opened through a link finds its relative
  // sources beside the real file and not beside the link.
  auto canonical = platform::canonicalize(std::filesystem::path(path));
  if (!canonical) return fail(project_file_not_opened(std::move(canonical.error())));
  auto read = read_project_file(*canonical);
  if (!read) return fail(std::move(read.error()));
  model::ProjectDocumentV1 document = resolve_project_source_paths(std::move(read->document), *canonical);
  // Refers into `document`, so it must not be used once the snapshot is moved into the result.
  const std::vector<std::string>& sources = document.snapshot.source.paths;

  std::vector<std::string> missing = collect_missing_paths(sources);
  std::optional<model::ImportResult> imported;
  if (missing.empty()) {
    auto result = media::import_sources(sources, media::SequenceOrder::natural, std::nullopt);
    if (!result) return fail(std::move(result.error()));
    // The import has succeeded by now, so a workspace exists on the disk and a mismatch has to
    // take it away before returning.
    if (auto matches = check_media_matches_source(document.snapshot, result->source); !matches) {
      // The workspace was made for this load alone; a failed removal changes nothing for the user.
      (void)workspace::remove_workspace(std::filesystem::path(result->workspacePath));
      return fail(std::move(matches.error()));
    }
    imported = std::move(*result);
  }
  // Also with sources missing: the user did open the project.
  (void)record_recent_project(*canonical);
  // The document is moved out member by member; nothing may read it afterwards.
  return model::ProjectLoadResult{text::lossy_path_text(*canonical),
                                  std::move(read->stamp),
                                  std::move(document.createdAt),
                                  std::move(document.modifiedAt),
                                  std::move(document.snapshot),
                                  std::move(imported),
                                  std::move(missing)};
}

}  // namespace velloquin::project
