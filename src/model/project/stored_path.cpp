#include "model/project/stored_path.hpp"

namespace velloquin::model::project {

bool is_relative_with_traversal(std::string_view path) {
  if (path.starts_with('/')) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace velloquin::model::project
