#pragma once

#include <map>
#include <string>

namespace velloquin::framework {

// A framework extension that the front end provides (native dialogs, the system
// opener). The core only records which ones the application asked for, with
// their settings, in the order they were added.
struct Extension {
  std::string name;
  std::map<std::string, std::string> settings;

  friend bool operator==(const Extension&, const Extension&) = default;
};

inline constexpr const char* kFileDialogExtension = "dialog";
inline constexpr const char* kShellOpenerExtension = "opener";

// Native open and save dialogs, and native message and confirmation boxes in
// place of the page's own.
inline Extension file_dialog_extension() {
  return Extension{kFileDialogExtension, {}};
}

// The system opener. With open_new_window_links on, a plain left click on a web,
// e-mail or telephone link that would open a new window goes to the opener
// instead of the web view.
inline Extension shell_opener_extension(bool open_new_window_links = true) {
  return Extension{kShellOpenerExtension,
                   {{"open_new_window_links", open_new_window_links ? "true" : "false"}}};
}

}  // namespace velloquin::framework
