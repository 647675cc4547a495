/*
 * Judges stored paths purely as text, without touching the disk. The traversal check lets absolute
 * paths through, rebuilds a relative one from its parts, and tests that joined form.
 */
#include "model/project/stored_path.hpp"

namespace velloquin::model::project {
namespace {

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// True for "C:name" and for a bare "C:"; a separator after the colon, as in "C:/x", makes it
// false.
bool names_a_drive_folder(std::string_view path) {
  return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':' &&
         !(path.size() >= 3 && is_separator(path[2]));
}

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  // The bound is inclusive so that an empty last component is still visited: for "a/", start
  // becomes 2, equal to the size, and the next step to 3 ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool is_absolute_stored_path(std::string_view path) {
  return path.starts_with('/');
}

std::vector<std::string_view> relative_stored_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::string normalized_relative_stored_path(std::string_view path) {
  std::string joined;
  for (const std::string_view part : relative_stored_parts(path)) {
    if (!joined.empty()) joined.push_back('/');
    joined.append(part);
  }
  return joined;
}

bool is_relative_with_traversal(std::string_view path) {
  if (is_absolute_stored_path(path)) return false;
  const std::string joined = normalized_relative_stored_path(path);
  // Testing the joined text matters: ".//C:x" joins to "C:x" and is caught here, although the raw
  // text starts with a dot.
  if ((joined.starts_with('\\') && !joined.starts_with("\\\\")) || names_a_drive_folder(joined)) return true;
  return has_parent_component(joined);
}

}  // namespace velloquin::model::project
