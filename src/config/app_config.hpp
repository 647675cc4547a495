#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/content_security_policy.hpp"
#include "config/semantic_version.hpp"
#include "config/url.hpp"

namespace velloquin::config {

// The shape of the configuration that the front end reads when it builds the
// application. Every member defaults to the framework's own default, so a value only
// names what it changes.

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Logical pixels of the content area; the system frame comes on top.
struct LogicalSize {
  double width = 0;
  double height = 0;

  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

enum class Theme : std::uint8_t { light, dark };

struct WindowConfig {
  std::string label = "main";
  // The page, relative to the web interface's root.
  std::string url = "index.html";
  std::string title = "Velloquin";
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  // For the window and the web view until the page paints; none: the toolkit's own.
  std::optional<Rgba> background_color;

  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  // None: follows the system.
  std::optional<Theme> theme;

  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool incognito = false;
  bool javascript_enabled = true;
  bool autofill_enabled = true;
  // Whether the custom protocols are served under their TLS form.
  bool use_https_scheme = false;
  // None: the framework's default (off).
  std::optional<bool> devtools;
  std::optional<std::string> user_agent;

  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

struct AssetProtocolConfig {
  bool enabled = false;
  // Glob patterns of the files it may serve, with "$APPCACHE" for the application
  // cache folder; a deny match wins over an allow match.
  std::vector<std::string> allow;
  std::vector<std::string> deny;

  friend bool operator==(const AssetProtocolConfig&, const AssetProtocolConfig&) = default;
};

struct SecurityConfig {
  // None: no policy. There is no separate development policy.
  std::optional<std::vector<CspDirective>> csp;
  // Whether the framework leaves out its own additions (nonces for what it injects).
  bool disable_framework_csp_additions = false;
  bool freeze_prototype = false;
  AssetProtocolConfig asset_protocol;

  friend bool operator==(const SecurityConfig&, const SecurityConfig&) = default;
};

struct BuildConfig {
  // Where the web interface is served while the application runs.
  std::optional<Url> dev_url;
  // Where its built files lie, relative to the configuration folder; packaging only.
  std::optional<std::string> frontend_dist;

  friend bool operator==(const BuildConfig&, const BuildConfig&) = default;
};

struct BundleConfig {
  std::vector<std::string> icons;

  friend bool operator==(const BundleConfig&, const BundleConfig&) = default;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  // Whether the framework's own script object is put into every page.
  bool with_global_api = false;
  BuildConfig build;
  BundleConfig bundle;

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;

  friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

}  // namespace velloquin::config
