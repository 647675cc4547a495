/*
 * Takes the extension from a path's last component and looks it up in the fixed list of video
 * extensions. The path test lowers the extension first; the text test compares exactly, so "MP4"
 * passed straight to it is not found.
 */
#include "limits/extension.hpp"

#include <algorithm>

#include "limits/limits.hpp"
#include "text/ascii.hpp"
#include "text/path_components.hpp"
#include "text/utf8.hpp"

namespace velloquin::limits {

std::string lowercase_extension(const std::filesystem::path& path) {
  const std::string_view name = text::last_path_name(path.native());
  const std::size_t dot = name.rfind('.');
  // "clip.tar.MP4" goes on to give "mp4", while ".mp4" stops here because its only dot starts the
  // name.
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
