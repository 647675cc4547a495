#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "framework/core/access/permission_authority.hpp"

namespace velloquin::framework {

// An image in 8-bit RGBA, row by row, whose pixels are read-only data of the program.
struct StaticImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

// The interface files built into the application, with the content-security hashes of
// their inline scripts and styles: per page, and for every page.
struct AssetTable {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes;
  std::vector<std::string> global_hashes;

  friend bool operator==(const AssetTable&, const AssetTable&) = default;
};

// What the framework is given at build time.
struct Context {
  config::AppConfig config;
  config::PackageInfo package_info;
  StaticImage default_window_icon;
  // The encoded application icon, where the platform takes one; absent here.
  std::optional<std::vector<std::uint8_t>> app_icon;
  // The permission checker, from the manifests and the resolved capabilities.
  PermissionAuthority permissions;
  AssetTable assets;
  // Scripts added to every page; absent: none.
  std::optional<std::vector<std::string>> plugin_scripts;
  // The folder that held the configuration when the application was built.
  std::string config_folder;
};

}  // namespace velloquin::framework
