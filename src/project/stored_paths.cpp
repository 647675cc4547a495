/*
 * Converts source paths between the form used at run time and the form written in a document. For
 * writing, relativize_paths finds the document's folder once and passes the paths through
 * relativize_path, which stores the part below that folder or else the whole path. For reading,
 * resolve_relative_paths joins the stored texts back onto a base folder without checking that
 * anything is there, so collect_missing_paths is the separate step that looks for the files.
 */
#include "project/stored_paths.hpp"

#include "model/project/stored_path.hpp"
#include "text/lossy_utf8.hpp"
#include "platform/canonical_path.hpp"
#include "platform/file_metadata.hpp"
#include "platform/path_compare.hpp"
#include "project/path_rules.hpp"

namespace velloquin::project {
namespace {

std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  if (auto canonical = platform::canonicalize(path)) return std::move(*canonical);
  return path;
}

}  // namespace

std::filesystem::path document_folder(const std::filesystem::path& document_path) {
  std::filesystem::path parent = document_path.parent_path();
  // A bare name such as scene.velloquin has no parent; "." stands for the current directory, which
  // can then be canonicalised like any other folder.
  if (parent.empty()) parent = ".";
  return canonical_or_same(parent);
}

Result<std::string> relativize_path(std::string_view path, const std::filesystem::path& folder) {
  if (auto valid = validate_path_text(path); !valid) return fail(std::move(valid.error()));
  const std::filesystem::path source = canonical_or_same(std::filesystem::path(path));
  // With the folder /work/game, /work/game/art/a.png becomes art/a.png, and /work/other/a.png
  // stays whole. A ".." can remain when canonicalising failed and the path was kept as given, so
  // /work/game/../a.png is stored whole as well, since its remainder would lead out of the folder.
  if (auto rest = platform::path_below(source, folder)) {
    bool climbs = false;
    for (const auto& part : *rest) climbs = climbs || part == "..";
    if (!climbs) return rest->empty() ? std::string(".") : text::lossy_path_text(*rest);
  }
  return text::lossy_path_text(source);
}

Result<std::vector<std::string>> relativize_paths(const std::filesystem::path& document_path,
                                                  std::span<const std::string> paths) {
  const std::filesystem::path folder = document_folder(document_path);
  std::vector<std::string> stored;
  stored.reserve(paths.size());
  for (const std::string& path : paths) {
    auto one = relativize_path(path, folder);
    // One bad path drops the texts collected so far, so the caller never gets a partial list.
    if (!one) return fail(std::move(one.error()));
    stored.push_back(std::move(*one));
  }
  return stored;
}

std::filesystem::path resolve_stored_path(const std::string& stored, const std::filesystem::path& base) {
  if (model::project::is_absolute_stored_path(stored)) return std::filesystem::path(stored);
  // Joined name by name, so that no part can start at the root: "." names the folder itself (a
  // folder stored as "." reads back as the folder it was), and an empty part names nothing.
  std::filesystem::path joined = base;
  for (const std::string_view part : model::project::relative_stored_parts(stored)) joined /= part;
  return joined;
}

std::vector<std::filesystem::path> resolve_relative_paths(std::span<const std::string> stored,
                                                          const std::filesystem::path& base) {
  std::vector<std::filesystem::path> resolved;
  resolved.reserve(stored.size());
  for (const std::string& text : stored) resolved.push_back(resolve_stored_path(text, base));
  return resolved;
}

std::vector<std::string> paths_to_texts(std::span<const std::filesystem::path> paths) {
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const auto& path : paths) texts.push_back(text::lossy_path_text(path));
  return texts;
}

std::vector<std::string> collect_missing_paths(std::span<const std::string> paths) {
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    if (!platform::is_regular_file(std::filesystem::path(path), platform::Links::follow)) missing.push_back(path);
  }
  return missing;
}

}  // namespace velloquin::project
