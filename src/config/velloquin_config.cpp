/*
 * Assembles the application's configuration and package information from constants. Each of the
 * two public functions first parses the one text that can fail and returns an error before
 * building anything, so a caller gets a complete value or none. The name and version come from the
 * same constants in both, which keeps them in step.
 */
#include "config/velloquin_config.hpp"

#include <utility>

#include "config/web_origins.hpp"

namespace velloquin::config {
namespace {

constexpr Rgba kBackground{11, 14, 19, 255};

WindowConfig main_window() {
  WindowConfig window;
  // The capability names its window by this same constant; a different label here would leave the
  // window without its permissions.
  window.label = std::string(kMainWindowLabel);
  window.url = "index.html";
  window.title = "Velloquin";
  window.size = {1440.0, 900.0};
  window.min_size = LogicalSize{1024.0, 680.0};
  window.center = true;
  window.background_color = kBackground;
  // Everything else stays at the framework's defaults.
  return window;
}

// A directive listed here replaces default-src for its kind of content instead of adding to it, so
// 'self' is repeated where it is wanted. connect-src leaves it out, which bars script requests
// even to the page's own origin. Scripts have no entry and fall back to 'self', without inline
// code.
std::vector<CspDirective> content_security_policy() {
  return {
      {"default-src", {"'self'"}},
      {"img-src", {"'self'", "asset:", std::string(kAssetOrigin), "blob:", "data:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"connect-src", {"ipc:", std::string(kIpcOrigin)}},
  };
}

}  // namespace

std::expected<AppConfig, std::string> velloquin_config() {
  auto dev_url = parse_absolute_url(kDevelopmentAddress);
  if (!dev_url) return std::unexpected("the development address does not parse: " + dev_url.error());

  AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.windows.push_back(main_window());
  config.security.csp = content_security_policy();
  config.security.asset_protocol.enabled = true;
  // Images read this way need two grants: the path must match this scope, and img-src in the
  // policy must admit the asset origin.
  config.security.asset_protocol.allow = {std::string(kAssetScope)};
  config.build.dev_url = std::move(*dev_url);
  config.build.frontend_dist = "../dist";
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};
  return config;
}

std::expected<PackageInfo, std::string> velloquin_package_info() {
  // The configuration carries the version as text, the package information as parsed numbers; this
  // is where the text is checked.
  auto version = parse_semantic_version(kVersion);
  if (!version) return std::unexpected("the version does not parse: " + version.error());
  return PackageInfo{
      .name = std::string(kProductName),
      .version = std::move(*version),
      .authors = "The Velloquin developers",
      .description = "Local-first sprite sheet and animation frame preparation",
      .package_name = "velloquin",
  };
}

}  // namespace velloquin::config
