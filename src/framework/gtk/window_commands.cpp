#include "framework/gtk/window_commands.hpp"

#include <cmath>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/core/access/permissions.hpp"
#include "framework/gtk/main_thread.hpp"
#include "framework/web/plugin_args.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::gtk {
namespace {

using Answer = std::expected<std::string, std::string>;

std::string text_json(std::string_view text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

std::string bool_json(bool value) {
  return value ? "true" : "false";
}

std::string point_json(double x, double y) {
  return "{\"x\":" + std::to_string(std::lround(x)) + ",\"y\":" + std::to_string(std::lround(y)) + "}";
}

std::string size_json(double width, double height) {
  return "{\"width\":" + std::to_string(std::lround(width)) + ",\"height\":" + std::to_string(std::lround(height)) +
         "}";
}

std::string monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return "null";
  const double scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return "{\"name\":" + (model != nullptr ? text_json(model) : std::string("null")) +
         ",\"position\":" + point_json(area.x * scale, area.y * scale) +
         ",\"size\":" + size_json(area.width * scale, area.height * scale) +
         ",\"workArea\":{\"position\":" + point_json(work.x * scale, work.y * scale) +
         ",\"size\":" + size_json(work.width * scale, work.height * scale) + "}" +
         ",\"scaleFactor\":" + std::to_string(static_cast<int>(scale)) + "}";
}

// A query of the window: answered on the main thread from the live widget.
using WindowQuery = std::function<Answer(const WindowState&, const web::PluginArgs&)>;

PluginCommand on_window(const WindowState& state, WindowQuery query) {
  return [&state, query = std::move(query)](InvokeCall call) {
    run_on_main_thread([&state, query, call = std::move(call)] {
      const web::PluginArgs args(call);
      auto label = args.optional_text("label");
      if (!label) return web::answer(call, std::unexpected(label.error()));
      const std::string wanted = label->value_or(call.origin.window);
      if (state.window == nullptr || wanted != state.config.label)
        return web::answer(call, std::unexpected("There is no window labelled " + wanted + "."));
      web::answer(call, query(state, args));
    });
  };
}

GtkWindow* window_of(const WindowState& state) {
  return GTK_WINDOW(state.window);
}

double scale_of(const WindowState& state) {
  return gtk_widget_get_scale_factor(state.window);
}

GdkWindowState gdk_state(const WindowState& state) {
  GdkWindow* gdk = gtk_widget_get_window(state.window);
  return gdk == nullptr ? static_cast<GdkWindowState>(0) : gdk_window_get_state(gdk);
}

Answer frame(const WindowState& state, bool position) {
  GdkWindow* gdk = gtk_widget_get_window(state.window);
  if (gdk == nullptr) return std::unexpected("The window is not shown.");
  GdkRectangle extents;
  gdk_window_get_frame_extents(gdk, &extents);
  const double scale = scale_of(state);
  return position ? point_json(extents.x * scale, extents.y * scale)
                  : size_json(extents.width * scale, extents.height * scale);
}

Answer inner_position(const WindowState& state, const web::PluginArgs&) {
  GdkWindow* gdk = gtk_widget_get_window(state.window);
  if (gdk == nullptr) return std::unexpected("The window is not shown.");
  gint x = 0;
  gint y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  return point_json(x * scale_of(state), y * scale_of(state));
}

Answer inner_size(const WindowState& state, const web::PluginArgs&) {
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(window_of(state), &width, &height);
  return size_json(width * scale_of(state), height * scale_of(state));
}

Answer theme(const WindowState&, const web::PluginArgs&) {
  gboolean dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name,
               nullptr);
  const std::string theme_name = name != nullptr ? name : "";
  g_free(name);
  const bool is_dark = dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
  return text_json(is_dark ? "dark" : "light");
}

Answer current_monitor(const WindowState& state, const web::PluginArgs&) {
  GdkWindow* gdk = gtk_widget_get_window(state.window);
  if (gdk == nullptr) return std::string("null");
  return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk));
}

Answer primary_monitor(const WindowState&, const web::PluginArgs&) {
  return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()));
}

Answer available_monitors(const WindowState&, const web::PluginArgs&) {
  GdkDisplay* display = gdk_display_get_default();
  std::string out = "[";
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (i > 0) out += ',';
    out += monitor_json(gdk_display_get_monitor(display, i));
  }
  return out + "]";
}

Answer monitor_from_point(const WindowState&, const web::PluginArgs& args) {
  auto x = args.number("x");
  if (!x) return std::unexpected(x.error());
  auto y = args.number("y");
  if (!y) return std::unexpected(y.error());
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (*x >= area.x * scale && *x < (area.x + area.width) * scale && *y >= area.y * scale &&
        *y < (area.y + area.height) * scale)
      return monitor_json(monitor);
  }
  return std::string("null");
}

Answer cursor_position(const WindowState& state, const web::PluginArgs&) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::unexpected("There is no pointer.");
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return point_json(x * scale_of(state), y * scale_of(state));
}

Answer toggle_maximize(const WindowState& state, const web::PluginArgs&) {
  if (!state.config.maximizable || !gtk_window_get_resizable(window_of(state))) return std::string("null");
  if (gtk_window_is_maximized(window_of(state))) {
    gtk_window_unmaximize(window_of(state));
  } else {
    gtk_window_maximize(window_of(state));
  }
  return std::string("null");
}

Answer webview_geometry(const WindowState& state, bool position) {
  if (state.web_view == nullptr) return std::unexpected("The web view is gone.");
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(state.web_view), &allocation);
  const double scale = scale_of(state);
  return position ? point_json(allocation.x * scale, allocation.y * scale)
                  : size_json(allocation.width * scale, allocation.height * scale);
}

Answer toggle_devtools(const WindowState& state, const web::PluginArgs&) {
  if (state.web_view == nullptr) return std::unexpected("The web view is gone.");
  WebKitSettings* settings = webkit_web_view_get_settings(state.web_view);
  if (!webkit_settings_get_enable_developer_extras(settings))
    return std::unexpected("The developer tools are not enabled in this window.");
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(state.web_view);
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return std::string("null");
}

template <class Flag>
WindowQuery flag(Flag read) {
  return [read](const WindowState& state, const web::PluginArgs&) -> Answer { return bool_json(read(state)); };
}

}  // namespace

PluginCommandTable window_plugin_commands(const WindowState& state) {
  PluginCommandTable table;
  const auto add = [&](const char* module, const char* command, WindowQuery query) {
    table.emplace(command_key(module, command), on_window(state, std::move(query)));
  };
  add("window", "title", [](const WindowState& s, const web::PluginArgs&) -> Answer {
    const char* title = gtk_window_get_title(window_of(s));
    return text_json(title != nullptr ? title : "");
  });
  add("window", "inner_size", inner_size);
  add("window", "outer_size", [](const WindowState& s, const web::PluginArgs&) { return frame(s, false); });
  add("window", "inner_position", inner_position);
  add("window", "outer_position", [](const WindowState& s, const web::PluginArgs&) { return frame(s, true); });
  add("window", "scale_factor", [](const WindowState& s, const web::PluginArgs&) -> Answer {
    return std::to_string(gtk_widget_get_scale_factor(s.window));
  });
  add("window", "is_fullscreen", flag([](const WindowState& s) { return (gdk_state(s) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }));
  add("window", "is_maximized", flag([](const WindowState& s) { return gtk_window_is_maximized(window_of(s)) != 0; }));
  add("window", "is_minimized", flag([](const WindowState& s) { return (gdk_state(s) & GDK_WINDOW_STATE_ICONIFIED) != 0; }));
  add("window", "is_focused", flag([](const WindowState& s) { return gtk_window_is_active(window_of(s)) != 0; }));
  add("window", "is_decorated", flag([](const WindowState& s) { return gtk_window_get_decorated(window_of(s)) != 0; }));
  add("window", "is_resizable", flag([](const WindowState& s) { return gtk_window_get_resizable(window_of(s)) != 0; }));
  add("window", "is_closable", flag([](const WindowState& s) { return gtk_window_get_deletable(window_of(s)) != 0; }));
  // GTK keeps no reading of these two; the window was built with the configured ones.
  add("window", "is_maximizable", flag([](const WindowState& s) { return s.config.maximizable; }));
  add("window", "is_minimizable", flag([](const WindowState& s) { return s.config.minimizable; }));
  add("window", "is_visible", flag([](const WindowState& s) { return gtk_widget_is_visible(s.window) != 0; }));
  add("window", "is_enabled", flag([](const WindowState& s) { return gtk_widget_is_sensitive(s.window) != 0; }));
  add("window", "is_always_on_top", flag([](const WindowState& s) { return (gdk_state(s) & GDK_WINDOW_STATE_ABOVE) != 0; }));
  add("window", "theme", theme);
  add("window", "current_monitor", current_monitor);
  add("window", "primary_monitor", primary_monitor);
  add("window", "available_monitors", available_monitors);
  add("window", "monitor_from_point", monitor_from_point);
  add("window", "cursor_position", cursor_position);
  add("window", "get_all_windows", [](const WindowState& s, const web::PluginArgs&) -> Answer {
    return "[" + text_json(s.config.label) + "]";
  });
  add("window", "internal_toggle_maximize", toggle_maximize);
  // The other platforms' activity and scene: a desktop window has neither.
  for (const char* command : {"activity_name", "scene_identifier"})
    add("window", command, [](const WindowState&, const web::PluginArgs&) -> Answer { return std::string("null"); });
  add("window", "destroy", [](const WindowState& s, const web::PluginArgs&) -> Answer {
    // After this reply: the answer is handed to the page while it still exists.
    GtkWidget* window = s.window;
    g_idle_add_full(G_PRIORITY_DEFAULT,
                    [](gpointer widget) -> gboolean {
                      gtk_widget_destroy(GTK_WIDGET(widget));
                      return G_SOURCE_REMOVE;
                    },
                    g_object_ref(window), g_object_unref);
    return std::string("null");
  });
  add("webview", "get_all_webviews", [](const WindowState& s, const web::PluginArgs&) -> Answer {
    return "[{\"label\":" + text_json(s.config.label) + ",\"windowLabel\":" + text_json(s.config.label) + "}]";
  });
  add("webview", "webview_position", [](const WindowState& s, const web::PluginArgs&) { return webview_geometry(s, true); });
  add("webview", "webview_size", [](const WindowState& s, const web::PluginArgs&) { return webview_geometry(s, false); });
  add("webview", "internal_toggle_devtools", toggle_devtools);
  return table;
}

}  // namespace velloquin::framework::gtk
