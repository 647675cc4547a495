/*
 * Builds the main window's permission grant as a fresh value on each call, tied to that window
 * through kMainWindowLabel, the same constant that labels it in the configuration.
 */
#include "config/velloquin_capability.hpp"

#include "config/velloquin_config.hpp"

namespace velloquin::config {

Capability main_window_capability() {
  return Capability{
      .identifier = "main-window",
      .description = "What the interface in the main window may call of the framework.",
      .windows = {std::string(kMainWindowLabel)},
      .webviews = {},
      .local = true,
      .permissions = {"core:default", "core:window:allow-destroy", "dialog:allow-open", "dialog:allow-save",
                      "opener:default"},
  };
}

}  // namespace velloquin::config
