#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velloquin::limits {

// The text after the last "." of the path's last component, ASCII letters lowered. Empty when there is no
// extension (no ".", or the only "." starts the name, or the name is ".."), and when it is not valid UTF-8.
// A name ending in "." has an empty extension too.
std::string lowercase_extension(const std::filesystem::path& path);

// Whether the path's lower-cased extension is one of kSupportedVideoExtensions.
bool is_supported_video_extension(const std::filesystem::path& path);

// The same test for an extension already taken out and lower-cased ("mp4", not ".mp4" or a path).
bool is_supported_video_extension_text(std::string_view lowercase_extension);

}  // namespace velloquin::limits
