/*
 * Picks a media type by comparing a file's lowercased extension with a fixed table; the file
 * itself is not opened.
 */
#include "framework/web/mime_type.hpp"

#include <array>
#include <string>
#include <utility>

#include "text/ascii.hpp"

namespace velloquin::framework::web {
namespace {

// Suffixes need their dot and lowercase letters, or the comparison would never match them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".svg", "image/svg+xml"},
    {".json", "application/json"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
}};

}  // namespace

std::string_view mime_type_for(const std::filesystem::path& path) {
  // Only the last extension counts: `a.json.PNG` gives `.png`, while a file named just `.png` has
  // none.
  const std::string extension = text::ascii_lowercase(path.extension().native());
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

}  // namespace velloquin::framework::web
