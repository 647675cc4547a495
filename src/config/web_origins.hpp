#pragma once

#include <string_view>

namespace velloquin::config {

// Where the web view on this platform serves the framework's two local channels.
// Both are custom URI schemes of the web view with the authority "localhost", the
// unencrypted form (no TLS variant exists for a custom scheme here). The asset
// protocol answers asset://localhost/<percent-encoded absolute path>; the command
// bridge itself is the web view's script-message channel, so nothing answers under
// the IPC origin, which the policy names only to keep its connect sources to the
// bridge and away from every network address.
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetOrigin = "asset://localhost";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";

}  // namespace velloquin::config
