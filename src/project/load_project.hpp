#pragma once

#include <filesystem>
#include <string>

#include "error/app_error.hpp"
#include "model/project/project_document.hpp"
#include "model/project/project_results.hpp"

namespace velloquin::project {

// The document with every stored source path made whole against the folder of the project
// file (its parent, or "." when it has none), as text.
model::ProjectDocumentV1 resolve_project_source_paths(model::ProjectDocumentV1 document,
                                                      const std::filesystem::path& project_path);

// The command load_project, in this order: the path text (validate_path_text); its canonical
// form, "The project file could not be opened." (not_found for a missing file, access_denied
// otherwise) when there is none; read_project_file; the sources made absolute; the sources
// that are not existing regular files. With any missing, nothing is imported (`imported` is
// null, `missingPaths` lists them). Otherwise the sources are imported into a new managed
// workspace (the import's own errors) and must match what the project saved, else the
// workspace is removed again and the error is project_incompatible_media. A project that got
// that far is recorded in the recent list (its failure ignored).
Result<model::ProjectLoadResult> load_project_body(const std::string& path);

}  // namespace velloquin::project
