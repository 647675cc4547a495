#pragma once

#include "config/app_config.hpp"

namespace velloquin::framework {

// What the framework is given at build time: the application's built-in configuration
// and its package information.
struct Context {
  config::AppConfig config;
  config::PackageInfo package_info;

  friend bool operator==(const Context&, const Context&) = default;
};

}  // namespace velloquin::framework
