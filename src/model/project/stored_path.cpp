#include "model/project/stored_path.hpp"

#include "text/path_components.hpp"

namespace velloquin::model::project {

bool is_relative_with_traversal(std::string_view path) {
  if (path.starts_with('/')) return false;
  for (std::string_view part : text::path_components(path)) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace velloquin::model::project
