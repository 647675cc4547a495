/*
 * Splits a path at its slashes and builds the file name and stem on that split. The results are
 * views into the caller's text, which must outlive them.
 */
#include "text/path_components.hpp"

#include <cstddef>

namespace velloquin::text {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    // Stepping past the separator ends the loop too: without a further "/", `end` is the size and
    // `start` exceeds it.
    start = end + 1;
  }
  return parts;
}

std::string_view last_path_name(std::string_view path) {
  const std::vector<std::string_view> parts = path_components(path);
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (*part == ".") continue;
    return *part == ".." ? std::string_view() : *part;
  }
  return {};
}

std::string_view last_path_stem(std::string_view path) {
  const std::string_view name = last_path_name(path);
  const std::size_t dot = name.rfind('.');
  // "a.tar.gz" gives "a.tar", while ".profile" stays whole.
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace velloquin::text
