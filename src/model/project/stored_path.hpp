#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"

// How project and batch files store source paths: relative to the file's own folder
// when the source lies inside it, absolute otherwise, so that a project folder can
// be moved or copied whole. "/" is the only separator; folders are compared
// component by component on their canonical forms, never as text prefixes.
namespace velloquin::model::project {

// The folder that paths are stored against: the document path's parent, or "." when
// it has none, canonicalised when possible and otherwise taken as it is.
std::filesystem::path document_folder(const std::filesystem::path& document_path);

// One path in its stored form. The path is canonicalised when possible (a source
// that no longer exists is kept as given); when `folder` is a leading part of it
// and what remains holds no "..", the remainder is stored ("." for the folder
// itself), otherwise the path. A blank path, or one holding NUL, fails with
// invalid_input "A project path is invalid.".
Result<std::string> relativize_stored_path(std::string_view path, const std::filesystem::path& folder);

// Every path against document_folder(document_path), in order; the first failure ends it.
Result<std::vector<std::string>> relativize_paths(const std::filesystem::path& document_path,
                                                  const std::vector<std::string>& paths);

// The text of a path, bytes that are not UTF-8 replaced by U+FFFD.
std::string resolved_path_text(const std::filesystem::path& path);

// A stored path made whole again against `base`: an absolute one is returned
// unchanged; any other is joined onto `base` component by component, "." dropped,
// ".." removing the name before it where there is one, without touching the disk.
std::string resolve_stored_path(std::string_view stored, const std::filesystem::path& base);

// Every stored path resolved against the folder of the canonical document path (its
// parent, or "." when it has none). Cannot fail.
std::vector<std::string> resolve_stored_paths(const std::vector<std::string>& stored,
                                              const std::filesystem::path& canonical_document_path);

// A path that could lead out of the folder it is stored against: refused in batch
// files, whose output roots and sources must stay inside it unless they are absolute.
// Batch files travel between systems, so both "/" and "\" separate components, and a
// path is absolute when it starts with "/", with "\\" (a share or device), or with a
// drive letter, a colon and a separator. Any other path climbs out when one of its
// components is "..", when it starts with a single "\" (the root of the current
// drive), or when it is a drive letter and colon without a separator ("C:name", relative
// to that drive's current folder). An empty path stays inside.
bool is_relative_with_traversal(std::string_view path);

}  // namespace velloquin::model::project
