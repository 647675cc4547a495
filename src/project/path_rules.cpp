/*
 * Checks path texts and finds duplicates by comparing keys. It works on the text alone and never
 * asks the file system, so two links to one file count as different.
 */
#include "project/path_rules.hpp"

#include <algorithm>
#include <unordered_set>

#include "text/white_space.hpp"
#include "text/unicode_lowercase.hpp"

namespace velloquin::project {

Status validate_path_text(std::string_view path) {
  // A NUL is refused because a system call taking a C string would stop there and name another
  // file.
  if (text::trim_white_space(path).empty() || path.find('\0') != std::string_view::npos) {
    return fail(error::new_app_error(ErrorCode::invalid_input, kInvalidProjectPath));
  }
  return {};
}

Status check_source_paths_valid(std::span<const std::string> paths) {
  for (const std::string& path : paths) {
    if (auto valid = validate_path_text(path); !valid) return valid;
  }
  return {};
}

std::string normalized_path_key(std::string_view path_text) {
  std::string slashed(path_text);
  std::replace(slashed.begin(), slashed.end(), '/', '\\');
  return text::to_lower_full(slashed);
}

bool source_paths_are_unique(std::span<const std::string> paths) {
  std::unordered_set<std::string> keys;
  keys.reserve(paths.size());
  for (const std::string& path : paths) {
    // insert gives false for a key already held: "a/b.png" and "A\B.png" both become "a\b.png".
    if (!keys.insert(normalized_path_key(path)).second) return false;
  }
  return true;
}

}  // namespace velloquin::project
