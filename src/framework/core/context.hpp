#pragma once

#include <string>

namespace velloquin::framework {

// The application's built-in configuration as the framework takes it at build time. For
// now it carries the identity alone; the window and its web view add their own settings
// here when they arrive.
struct Context {
  std::string identifier;
  std::string product_name;
  std::string version;

  friend bool operator==(const Context&, const Context&) = default;
};

}  // namespace velloquin::framework
