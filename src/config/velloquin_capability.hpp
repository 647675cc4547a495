#pragma once

#include "config/capability.hpp"

namespace velloquin::config {

// The application's one capability, for the main window's own content: the core's default
// set, the window's destroy, the file dialog's open and save (not its message boxes), and
// the opener's default set (open a URL of the default schemes, reveal an item). Nothing is
// denied. config/capabilities/main.json is the same capability as a file for packaging.
Capability main_window_capability();

}  // namespace velloquin::config
