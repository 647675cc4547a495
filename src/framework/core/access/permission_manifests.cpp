/*
 * Builds the fixed permission manifests of the core modules and of the dialog and opener plug-ins.
 * Each listed command gets a permission of its own, and a manifest's "default" set names those
 * that a capability receives together. The app, webview, window and opener manifests keep some
 * commands out of that set. The core manifests are gathered in one map by name, and a last one,
 * "core", leads to the defaults of the others.
 */
#include "framework/core/access/permission_manifests.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace velloquin::framework {
namespace {

using Names = std::initializer_list<std::string_view>;

// Turns "set_title" into "allow-set-title". Permissions and set members must both get their names
// here, or the resolver would not find a set's members.
std::string permission_name(std::string_view command) {
  std::string name = "allow-";
  for (const char c : command) name += c == '_' ? '-' : c;
  return name;
}

// A module whose every command has its own permission, with the given default set.
PermissionManifest module_manifest(std::string name, std::string module, Names commands, Names defaults) {
  // The name is what identifiers start with, the module is what command keys are built from:
  // "core:window" and "window" for the same manifest.
  PermissionManifest manifest{std::move(name), std::move(module), {}, {}};
  for (const std::string_view command : commands)
    manifest.permissions[permission_name(command)].allow_commands.emplace_back(command);
  // Made even when there are no defaults, so that the identifier ending in ":default" still
  // resolves. Each default must also be among `commands`; otherwise the set would name a
  // permission that does not exist, and resolving it would fail.
  auto& set = manifest.sets["default"];
  for (const std::string_view command : defaults) set.push_back(permission_name(command));
  return manifest;
}

// A module whose default set is every command it has.
PermissionManifest open_module(std::string name, std::string module, Names commands) {
  // An initializer_list only refers to its array, so passing it twice copies no names.
  return module_manifest(std::move(name), std::move(module), commands, commands);
}

// The array behind a list declared here lives as long as the program, so the views stay valid.
const Names kAppDefault = {"bundle_type",       "identifier",
                               "name",              "register_listener",
                               "remove_listener",   "supports_multiple_windows",
                               "toolkit_version",   "version"};

// A command added here reaches every capability that names "core:window:default" or
// "core:default".
const Names kWindowDefault = {
    "activity_name",   "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position",  "inner_size",         "internal_toggle_maximize",           "is_always_on_top",
    "is_closable",     "is_decorated",       "is_enabled",      "is_focused",      "is_fullscreen",
    "is_maximizable",  "is_maximized",       "is_minimizable",  "is_minimized",    "is_resizable",
    "is_visible",      "monitor_from_point", "outer_position",  "outer_size",      "primary_monitor",
    "scale_factor",    "scene_identifier",   "theme",           "title"};

// These stay out of the default set, so a capability has to name each one, as in
// "core:window:allow-set-title".
const Names kWindowSetters = {
    "center",          "close",          "create",           "destroy",          "hide",
    "maximize",        "minimize",       "request_user_attention",               "set_always_on_top",
    "set_closable",    "set_cursor_icon", "set_cursor_position",                 "set_decorations",
    "set_focus",       "set_fullscreen", "set_icon",         "set_max_size",     "set_maximizable",
    "set_min_size",    "set_minimizable", "set_position",    "set_resizable",    "set_size",
    "set_skip_taskbar", "set_title",     "show",             "start_dragging",   "start_resize_dragging",
    "toggle_maximize", "unmaximize",     "unminimize"};

const Names kWebviewDefault = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                   "webview_size"};

// Kept apart from the defaults in the same way as the window setters.
const Names kWebviewSetters = {"create_webview",        "create_webview_window", "print",
                                   "reparent",              "set_webview_focus",     "set_webview_position",
                                   "set_webview_size",      "set_webview_zoom",      "webview_close",
                                   "clear_all_browsing_data"};

PermissionManifest window_manifest() {
  PermissionManifest manifest = module_manifest("core:window", "window", kWindowDefault, kWindowDefault);
  // Adds permissions but no set members; putting these names into the call above would open them
  // by default.
  for (const std::string_view command : kWindowSetters)
    manifest.permissions[permission_name(command)].allow_commands.emplace_back(command);
  return manifest;
}

PermissionManifest webview_manifest() {
  PermissionManifest manifest = module_manifest("core:webview", "webview", kWebviewDefault, kWebviewDefault);
  for (const std::string_view command : kWebviewSetters)
    manifest.permissions[permission_name(command)].allow_commands.emplace_back(command);
  return manifest;
}

PermissionManifest app_manifest() {
  PermissionManifest manifest = module_manifest("core:app", "app", kAppDefault, kAppDefault);
  // These four have permissions too, but must be named one by one.
  for (const std::string_view command : {"app_hide", "app_show", "default_window_icon", "set_app_theme"})
    manifest.permissions[permission_name(command)].allow_commands.emplace_back(command);
  return manifest;
}

// One scope value, {"url": pattern}, with the pattern kept as plain text.
json::Value url_scope(const char* pattern) {
  json::Object entry;
  entry.emplace("url", json::Value(pattern));
  return json::Value(std::move(entry));
}

}  // namespace

ManifestMap core_permission_manifests() {
  ManifestMap manifests;
  // The name is copied first because the manifest is moved in the same call that takes the key. A
  // second manifest of the same name would be dropped, since emplace keeps the entry that is
  // already there.
  auto add = [&](PermissionManifest manifest) {
    std::string name = manifest.name;
    manifests.emplace(std::move(name), std::move(manifest));
  };
  add(app_manifest());
  add(open_module("core:event", "event", {"emit", "emit_to", "listen", "unlisten"}));
  add(open_module("core:image", "image", {"from_bytes", "from_path", "new", "rgba", "size"}));
  add(open_module("core:menu", "menu",
                  {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                   "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                   "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                   "set_checked", "set_enabled", "set_icon", "set_text", "text"}));
  add(open_module("core:path", "path",
                  {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                   "resolve_directory"}));
  add(open_module("core:resources", "resources", {"close"}));
  add(open_module("core:tray", "tray",
                  {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                   "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                   "set_title", "set_tooltip", "set_visible"}));
  add(webview_manifest());
  add(window_manifest());

  // Has no commands, hence no module. Its set holds full identifiers such as "core:app:default",
  // which the resolver follows into the other manifests. It is built after all of them, so each
  // default is included, and added last, so the set does not name itself.
  PermissionManifest core{"core", "", {}, {}};
  auto& defaults = core.sets["default"];
  for (const auto& [name, manifest] : manifests) defaults.push_back(name + ":default");
  add(std::move(core));
  return manifests;
}

// Not in the core map, so "core:default" does not include it; the caller has to put it into the
// map that capabilities are resolved against.
PermissionManifest dialog_permission_manifest() {
  return open_module("dialog", "dialog", {"message", "open", "save"});
}

// "open_path" gets a permission but is missing from the defaults, so a capability must ask for it
// by name.
PermissionManifest opener_permission_manifest() {
  PermissionManifest manifest = module_manifest("opener", "opener", {"open_path", "open_url", "reveal_item_in_dir"},
                                                {"open_url", "reveal_item_in_dir"});
  // A permission with scope values and no commands. Resolving it adds the four URL patterns to the
  // scope of "opener" but grants nothing to run.
  PermissionDefinition& urls = manifest.permissions["allow-default-urls"];
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) urls.scope_allow.push_back(url_scope(pattern));
  // Without this member, the default set would allow "open_url" but bring no URL patterns with it.
  manifest.sets["default"].push_back("allow-default-urls");
  return manifest;
}

}  // namespace velloquin::framework
