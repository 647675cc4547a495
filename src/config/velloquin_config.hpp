#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "config/identity.hpp"

namespace velloquin::config {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kDevelopmentAddress = "http://localhost:1420/";
inline constexpr std::string_view kAssetScope = "$APPCACHE/workspaces/**";

// The application's one built-in configuration. Its two texts that are read (the
// development address and the version) are constants that parse; the error names
// the one that did not, which would be a fault of the build.
std::expected<AppConfig, std::string> velloquin_config();

std::expected<PackageInfo, std::string> velloquin_package_info();

}  // namespace velloquin::config
