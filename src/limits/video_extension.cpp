/*
 * Judges a path by its text alone, without touching the disk: the last component is found, the
 * part after its last dot is lowercased, and the result is looked up in kSupportedVideoExtensions.
 * An empty string stands for no usable extension.
 */
#include "limits/video_extension.hpp"

#include <algorithm>

#include "limits/limits.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace velloquin::limits {

std::string_view file_name_of(std::string_view path) {
  std::size_t end = path.size();
  while (true) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return {};
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view component = path.substr(begin, end - begin);
    // A "." component is skipped: "a/clip.mp4/." goes round the loop once more and gives
    // "clip.mp4".
    if (component == ".") {
      end = begin;
      continue;
    }
    if (component == "..") return {};
    return component;
  }
}

std::string lowercase_extension(const std::filesystem::path& path) {
  const std::string_view name = file_name_of(path.native());
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, so ".mp4" has no extension, while "a.b.mp4" gives "mp4".
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = name.substr(dot + 1);
  if (!text::is_valid_utf8(extension)) return {};
  return text::ascii_lowercase(extension);
}

bool is_supported_video_extension_text(std::string_view extension) {
  return std::ranges::find(kSupportedVideoExtensions, extension) != kSupportedVideoExtensions.end();
}

bool is_supported_video_extension(const std::filesystem::path& path) {
  return is_supported_video_extension_text(lowercase_extension(path));
}

}  // namespace velloquin::limits
