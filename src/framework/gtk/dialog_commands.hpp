#pragma once

#include "framework/core/invoke_call.hpp"
#include "framework/gtk/window_state.hpp"

namespace velloquin::framework::gtk {

// The file dialogs, as GTK file choosers over the main window:
//   dialog|open {title?, defaultPath?, directory?, multiple?, filters?} -> null when cancelled,
//     else the chosen path, or the list of chosen paths when `multiple`;
//   dialog|save {title?, defaultPath?, filters?} -> null or the chosen path.
// A filter is {name, extensions: ["png", ...]}. The chooser does not block the loop: the call
// is answered when the user closes it, and with null if the window goes first.
PluginCommandTable dialog_plugin_commands(const WindowState& state);

}  // namespace velloquin::framework::gtk
