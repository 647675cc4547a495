#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/app_config.hpp"

namespace velloquin::config {

inline constexpr std::string_view kProductName = "Velloquin";
// health_check reports the same version from a constant of its own: change both together.
inline constexpr std::string_view kVersion = "0.1.0";
// Also names the folder of the managed workspace root: keep equal to workspace::kIdentifierFolderName.
inline constexpr std::string_view kIdentifier = "com.dorva.velloquin";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kDevelopmentAddress = "http://localhost:1420/";
inline constexpr std::string_view kAssetScope = "$APPCACHE/workspaces/**";

// The application's one built-in configuration. Its two texts that are read (the
// development address and the version) are constants that parse; the error names
// the one that did not, which would be a fault of the build.
std::expected<AppConfig, std::string> velloquin_config();

std::expected<PackageInfo, std::string> velloquin_package_info();

}  // namespace velloquin::config
