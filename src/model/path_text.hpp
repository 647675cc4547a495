#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velloquin::model {

// Records hold paths as text. A path's bytes that are not UTF-8 become U+FFFD, one
// replacement for each maximal ill-formed subsequence (the Unicode recommended
// practice), so the text is always valid and every valid part is kept unchanged.
std::string lossy_utf8(std::string_view bytes);

inline std::string path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

}  // namespace velloquin::model
