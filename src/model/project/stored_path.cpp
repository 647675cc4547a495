#include "model/project/stored_path.hpp"

namespace velloquin::model::project {
namespace {

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool names_a_drive_folder(std::string_view path) {
  return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':' &&
         !(path.size() >= 3 && is_separator(path[2]));
}

}  // namespace

bool is_absolute_stored_path(std::string_view path) {
  return path.starts_with('/');
}

bool is_relative_with_traversal(std::string_view path) {
  if (is_absolute_stored_path(path)) return false;
  if ((path.starts_with('\\') && !path.starts_with("\\\\")) || names_a_drive_folder(path)) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace velloquin::model::project
