#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"

namespace velloquin::framework::web {

// The folders whose files the asset protocol may serve, at any depth, and those it
// must not, as resolved at start-up (not yet canonical: they may not exist yet).
struct AssetScope {
  std::vector<std::filesystem::path> allow;
  std::vector<std::filesystem::path> deny;
};

// The folder that a pattern "<base>/**" opens, with "$APPCACHE" standing for
// `app_cache`: "$APPCACHE/workspaces/**" is <app_cache>/workspaces and everything
// below it. Nothing for a pattern of any other form (no other variable, no other
// wildcard, no "." or ".." segment).
std::optional<std::filesystem::path> folder_of_scope_pattern(std::string_view pattern,
                                                             const std::filesystem::path& app_cache);

// The application cache folder: the per-user local application data folder joined
// with the identifier. Nothing when the data folder cannot be found.
std::optional<std::filesystem::path> application_cache_folder(std::string_view identifier);

// The scope of the configured asset protocol. Nothing when the protocol is off or the
// cache folder cannot be found. A deny pattern that cannot be read closes the whole
// scope rather than be ignored; an allow pattern that cannot be read opens nothing.
std::optional<AssetScope> resolve_asset_scope(const config::AssetProtocolConfig& asset_protocol,
                                              std::string_view identifier);

}  // namespace velloquin::framework::web
