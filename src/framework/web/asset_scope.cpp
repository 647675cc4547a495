/*
 * Turns the configured glob patterns of the asset protocol into plain folder paths.
 * resolve_asset_scope finds the cache folder first, then passes the deny and allow patterns
 * through folder_of_scope_pattern, which only builds paths and never looks at the disk.
 */
#include "framework/web/asset_scope.hpp"

#include "platform/known_folders.hpp"

namespace velloquin::framework::web {
namespace {

constexpr std::string_view kAppCacheVariable = "$APPCACHE";
constexpr std::string_view kAnyDepth = "/**";

bool plain_segment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  return segment.find_first_of("*?[]{}$\\") == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> folder_of_scope_pattern(std::string_view pattern,
                                                             const std::filesystem::path& app_cache) {
  if (!pattern.starts_with(kAppCacheVariable) || !pattern.ends_with(kAnyDepth)) return std::nullopt;
  std::string_view middle = pattern.substr(kAppCacheVariable.size());
  middle.remove_suffix(kAnyDepth.size());
  std::filesystem::path folder = app_cache;
  while (!middle.empty()) {
    if (middle.front() != '/') return std::nullopt;
    middle.remove_prefix(1);
    const std::size_t slash = middle.find('/');
    const std::string_view segment = middle.substr(0, slash);
    if (!plain_segment(segment)) return std::nullopt;
    folder /= std::string(segment);
    // The slash stays at the front because the next round expects it there.
    middle = slash == std::string_view::npos ? std::string_view() : middle.substr(slash);
  }
  return folder;
}

std::optional<std::filesystem::path> application_cache_folder(std::string_view identifier) {
  auto local = platform::local_app_data_folder();
  if (!local) return std::nullopt;
  return *local / std::string(identifier);
}

std::optional<AssetScope> resolve_asset_scope(const config::AssetProtocolConfig& asset_protocol,
                                              std::string_view identifier) {
  if (!asset_protocol.enabled) return std::nullopt;
  auto app_cache = application_cache_folder(identifier);
  if (!app_cache) return std::nullopt;
  AssetScope scope;
  for (const std::string& pattern : asset_protocol.deny) {
    auto folder = folder_of_scope_pattern(pattern, *app_cache);
    if (!folder) return std::nullopt;
    scope.deny.push_back(std::move(*folder));
  }
  for (const std::string& pattern : asset_protocol.allow) {
    if (auto folder = folder_of_scope_pattern(pattern, *app_cache)) scope.allow.push_back(std::move(*folder));
  }
  return scope;
}

}  // namespace velloquin::framework::web
