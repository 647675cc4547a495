#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/web/asset_scope.hpp"
#include "platform/file_descriptor.hpp"

namespace velloquin::framework::web {

// Why the asset protocol did not serve a file.
enum class AssetRefusal : std::uint8_t {
  // The address does not name an absolute path: bad percent-encoding, a NUL byte, or
  // a "." or ".." segment (written plainly or percent-encoded).
  malformed,
  // The file is not inside the scope, or is inside a denied folder, once every link
  // is resolved.
  outside_scope,
  not_found,
  // A folder, device, pipe or socket.
  not_a_file,
  unreadable,
};

// The HTTP status of a refusal: 400, 403, 404, 404 and 500.
int asset_refusal_status(AssetRefusal refusal);
std::string_view asset_refusal_text(AssetRefusal refusal);

// The absolute path that the path of an asset address names: what follows the
// address's own "/" is percent-decoded once, as a whole, so that an encoded "/"
// separates segments like a written one ("/%2Fhome%2Fa.png" and "/home/a.png" both
// name /home/a.png).
std::expected<std::filesystem::path, AssetRefusal> asset_path_of(std::string_view address_path);

struct AssetFile {
  platform::FileDescriptor file;
  std::uint64_t size = 0;
  std::string mime_type;
};

// Opens the file that the path of an asset address names, when it lies inside the
// scope. The path is resolved to its canonical form and checked against the
// canonical scope folders before anything is opened, so that nothing outside is
// even opened; the open follows no link in the last component, and the file that was
// opened is checked once more by where the system holds it, so that a link swapped
// in between checking and opening cannot lead outside.
std::expected<AssetFile, AssetRefusal> open_asset(std::string_view address_path, const AssetScope& scope);

}  // namespace velloquin::framework::web
