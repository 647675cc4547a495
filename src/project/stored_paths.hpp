#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"

// How project and batch files store source paths: relative to the file's own folder
// when the source lies inside it, absolute otherwise, so that a project folder can be
// moved or copied whole. Folders are compared component by component on their canonical
// forms, never as text prefixes. The interface always sends and receives absolute paths.
namespace velloquin::project {

// The folder that paths are stored against: the document path's parent, or "." when it
// has none, canonicalised when possible and otherwise taken as it is.
std::filesystem::path document_folder(const std::filesystem::path& document_path);

// One path in its stored form. The path is canonicalised when possible (a source that no
// longer exists is kept as given); when `folder` is a leading part of it and what remains
// holds no "..", the remainder is stored ("." for the folder itself), otherwise the path.
// Texts are made lossily. A path that fails validate_path_text fails with its error.
Result<std::string> relativize_path(std::string_view path, const std::filesystem::path& folder);

// Every path against document_folder(document_path), in order; the first failure ends it.
Result<std::vector<std::string>> relativize_paths(const std::filesystem::path& document_path,
                                                  std::span<const std::string> paths);

// A stored path made whole again: an absolute one (is_absolute_stored_path) is kept as it
// is; any other is joined onto `base` by its relative_stored_parts, without its "." and empty
// parts ("." alone gives `base`), so it always starts inside `base`; the batch store's
// containment check judges that same form. Nothing is canonicalised and ".." stays as it is,
// for the system to resolve.
std::filesystem::path resolve_stored_path(const std::string& stored, const std::filesystem::path& base);

// resolve_stored_path over a list, in order.
std::vector<std::filesystem::path> resolve_relative_paths(std::span<const std::string> stored,
                                                          const std::filesystem::path& base);

// Paths as texts, in order, made lossily.
std::vector<std::string> paths_to_texts(std::span<const std::filesystem::path> paths);

// The texts, in order, of the paths that do not name an existing regular file (links
// followed): a folder counts as missing.
std::vector<std::string> collect_missing_paths(std::span<const std::string> paths);

}  // namespace velloquin::project
