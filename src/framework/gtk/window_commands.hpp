#pragma once

#include "framework/core/invoke_call.hpp"
#include "framework/gtk/window_state.hpp"

namespace velloquin::framework::gtk {

// The window and web-view commands of the framework that this window serves. Each takes
// an optional {label} (the calling window when absent) and runs on the main thread.
// Positions and sizes are physical pixels: {x, y} and {width, height}; a monitor is
// {name, position, size, workArea: {position, size}, scaleFactor}.
//   window: title, inner_size, outer_size, inner_position, outer_position, scale_factor,
//     the is_* flags, theme ("light" or "dark"), current_monitor, primary_monitor,
//     available_monitors, monitor_from_point {x, y}, cursor_position, get_all_windows,
//     destroy, internal_toggle_maximize
//   webview: get_all_webviews, webview_position, webview_size, internal_toggle_devtools
PluginCommandTable window_plugin_commands(const WindowState& state);

}  // namespace velloquin::framework::gtk
