/*
 * Compares paths by splitting them into components, purely on their text and without touching the
 * disk. path_below does the prefix matching, and path_is_within only asks whether it found a
 * remainder.
 */
#include "platform/path_compare.hpp"

#include <vector>

namespace velloquin::platform {
namespace {

std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    // A trailing slash yields an empty last component, so "/a/b/" equals "/a/b".
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  return path_below(path, root).has_value();
}

std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& root) {
  const auto parts = components(path);
  const auto root_parts = components(root);
  // Also keeps parts[i] in range below.
  if (root_parts.size() > parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (parts[i].native() != root_parts[i].native()) return std::nullopt;
  }
  std::filesystem::path rest;
  // For "/a/b/c" under "/a/b", i starts at 3, past "/", "a" and "b", leaving "c".
  for (std::size_t i = root_parts.size(); i < parts.size(); ++i) rest /= parts[i];
  return rest;
}

}  // namespace velloquin::platform
