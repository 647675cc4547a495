#pragma once

#include <string_view>
#include <vector>

// Paths as text, "/" the only separator: how stored paths, asset addresses and file names are taken apart.
namespace velloquin::text {

// The components between the separators, in order; empty ones (doubled, leading or trailing separators)
// are dropped, "." and ".." are kept as they are.
std::vector<std::string_view> path_components(std::string_view path);

// The path's file name: its last component, where "." components do not count. Empty when that component
// is "..", and when there is none.
std::string_view last_path_name(std::string_view path);

// That file name without its extension: what comes before its last ".", unless that "." starts the name.
std::string_view last_path_stem(std::string_view path);

}  // namespace velloquin::text
