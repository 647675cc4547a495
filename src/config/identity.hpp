#pragma once

#include <string_view>

// Who this application is: what the configuration, the health report, saved files and the workspace root
// all name.
namespace velloquin::config {

#ifndef VELLOQUIN_VERSION
#error "VELLOQUIN_VERSION comes from the build's project version"
#endif

inline constexpr std::string_view kProductName = "Velloquin";
inline constexpr std::string_view kVersion = VELLOQUIN_VERSION;
// Also the name of the folder that holds the managed workspaces.
inline constexpr std::string_view kIdentifier = "com.dorva.velloquin";

}  // namespace velloquin::config
