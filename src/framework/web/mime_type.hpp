#pragma once

#include <filesystem>
#include <string_view>

namespace velloquin::framework::web {

// The media type that the asset protocol answers for a file, from its extension
// (letter case ignored): the image formats the workspaces hold and a few others the
// interface may show; application/octet-stream for anything else.
std::string_view mime_type_for(const std::filesystem::path& path);

}  // namespace velloquin::framework::web
