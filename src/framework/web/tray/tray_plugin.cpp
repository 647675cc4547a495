/*
 * Lets the page create, find, change and remove tray icons. Each command is posted to the host, so
 * arguments are read and the shared state is touched inside the host's tasks, without a lock. That
 * state maps identifiers to icons, while the app's resource table maps the numbers the page holds
 * to the same objects; a setter works only while both lead to one icon. Setters share one path:
 * find the icon, change a copy, store it back, then have the host show it.
 */
#include "framework/web/tray/tray_plugin.hpp"

#include <limits>
#include <map>

#include "framework/core/access/permissions.hpp"
#include "framework/core/app_handle.hpp"
#include "framework/web/menu/menu_options.hpp"
#include "framework/web/plugin_args.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::web {
namespace {

using Answer = std::expected<std::string, std::string>;
using Tray = std::shared_ptr<TrayIcon>;

constexpr std::string_view kModule = "tray";

// The icons in the tray by their identifiers. Only the host's tasks touch it.
using TrayIcons = std::map<std::string, Tray, std::less<>>;

// One instance is shared by the closures of all the commands and lives as long as any of them or a
// posted task does. The host is only referred to, so this does not keep it alive.
struct TrayState {
  DesktopHost& host;
  TrayIcons icons;
  // Goes up with each attempt at a new icon, even one that fails or brings its own identifier, so
  // generated identifiers can have gaps.
  std::uint64_t next_id = 1;
};

using TrayCommand = std::function<Answer(TrayState&, const InvokeCall&, const PluginArgs&)>;

// The returned closure can run many times, so each task gets its own copy of the command, while
// the call is moved into the task that answers it.
PluginCommand on_host(const std::shared_ptr<TrayState>& state, TrayCommand command) {
  return [state, command = std::move(command)](InvokeCall call) {
    state->host.post([state, command, call = std::move(call)] {
      // Built inside the task from the call the task owns, because it keeps a reference and a
      // pointer instead of copies.
      const PluginArgs args(call);
      if (auto wrong = args.not_an_object()) return answer(call, std::unexpected(*wrong));
      answer(call, command(*state, call, args));
    });
  };
}

// Gives the number under which the table holds the icon, adding the icon when it has none yet or
// when its number no longer leads to it. The page can close the number through the resources
// command while the icon stays in the tray; the next lookup then hands out a new one.
std::uint32_t tray_rid(ResourceTable& resources, const Tray& tray) {
  if (tray->rid == 0 || resources.get<TrayIcon>(tray->rid) != tray) tray->rid = resources.add(tray);
  return tray->rid;
}

// The icon named by `rid`, while it is in the tray.
std::expected<Tray, std::string> target(const TrayState& state, const InvokeCall& call, const PluginArgs& args) {
  auto rid = args.unsigned_number("rid", std::numeric_limits<std::uint32_t>::max());
  if (!rid) return std::unexpected(std::move(rid.error()));
  Tray tray = call.app.resources().get<TrayIcon>(static_cast<std::uint32_t>(*rid));
  if (!tray) return std::unexpected(args.fault("rid", "there is no tray icon resource " + std::to_string(*rid)));
  const auto it = state.icons.find(tray->id);
  // Finding the identifier is not enough: after a removal, a newer icon may carry the same one, so
  // the objects themselves are compared.
  if (it == state.icons.end() || it->second != tray)
    return std::unexpected("The tray icon " + tray->id + " has been removed.");
  return tray;
}

// An image by its resource number, or none for null.
std::expected<std::shared_ptr<const ImageResource>, std::string> image_of(const InvokeCall& call,
                                                                          const json::Value* value,
                                                                          const std::string& what) {
  // A missing value and a JSON null both succeed with no image, which is how set_icon takes the
  // picture away.
  if (value == nullptr || value->is_null()) return nullptr;
  // The class is checked before the unsigned member is read, and the range before the cast:
  // 4294967296 is refused here, where the cast would turn it into 0.
  if (!value->is_number() || value->as_number().cls != json::NumberClass::unsigned_integer ||
      value->as_number().u > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(what + " must be the resource number of an image");
  auto image = call.app.resources().image(static_cast<std::uint32_t>(value->as_number().u));
  if (!image) return std::unexpected("there is no image resource " + std::to_string(value->as_number().u));
  return image;
}

std::expected<std::shared_ptr<MenuEntry>, std::string> menu_of(const InvokeCall& call, const json::Value* value) {
  if (value == nullptr || value->is_null()) return nullptr;
  auto menu = held_menu_entry(*value, call.app.resources());
  if (!menu) return std::unexpected(std::move(menu.error()));
  // A held entry can be of another kind, and this check keeps such entries out of the icon's menu.
  if ((*menu)->kind != MenuKind::menu && (*menu)->kind != MenuKind::submenu)
    return std::unexpected("a tray icon's menu is a Menu or a Submenu");
  return menu;
}

// Accepts "/tmp/x" but refuses "tmp/x" and an empty text, as neither starts with a slash. An
// embedded zero character is refused too, since it would end the path early wherever it is read as
// a C string. Whether the folder exists is not looked at.
std::expected<std::optional<std::string>, std::string> folder_of(const json::Value* value, const std::string& what) {
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string() || !value->as_string().starts_with('/') ||
      value->as_string().find('\0') != std::string::npos)
    return std::unexpected(what + " must be an absolute path");
  return std::optional<std::string>(value->as_string());
}

// Reads one member of the options object into the icon.
std::expected<void, std::string> read_options(TrayIcon& tray, const InvokeCall& call, const json::Value* options) {
  if (options == nullptr) return {};
  if (!options->is_object()) return std::unexpected("the options must be an object");
  const json::Object& object = options->as_object();
  // A null member counts as a missing one, so either leaves the icon's default as it is. The
  // pointer leads into the call's own payload and is not to be kept.
  const auto member = [&](std::string_view key) -> const json::Value* {
    const auto it = object.find(key);
    return it == object.end() || it->second.is_null() ? nullptr : &it->second;
  };
  const auto text = [&](std::string_view key, std::optional<std::string>& out) -> std::expected<void, std::string> {
    const json::Value* v = member(key);
    if (v == nullptr) return {};
    if (!v->is_string()) return std::unexpected(std::string(key) + " must be a text");
    out = v->as_string();
    return {};
  };
  const auto flag = [&](std::string_view key, bool& out) -> std::expected<void, std::string> {
    const json::Value* v = member(key);
    if (v == nullptr) return {};
    if (!v->is_bool()) return std::unexpected(std::string(key) + " must be a boolean");
    out = v->as_bool();
    return {};
  };
  // Read apart from the icon, whose generated identifier has to stay when the page names none.
  std::optional<std::string> id;
  // The first bad member ends the reading and leaves the icon partly filled, which does no harm as
  // new_tray then drops it.
  if (auto r = text("id", id); !r) return r;
  if (id) tray.id = std::move(*id);
  if (auto r = text("title", tray.title); !r) return r;
  if (auto r = text("tooltip", tray.tooltip); !r) return r;
  if (auto r = flag("iconAsTemplate", tray.icon_as_template); !r) return r;
  if (auto r = flag("menuOnLeftClick", tray.menu_on_left_click); !r) return r;
  auto icon = image_of(call, member("icon"), "icon");
  if (!icon) return std::unexpected(std::move(icon.error()));
  tray.icon = std::move(*icon);
  auto menu = menu_of(call, member("menu"));
  if (!menu) return std::unexpected(std::move(menu.error()));
  tray.menu = std::move(*menu);
  auto folder = folder_of(member("tempDirPath"), "tempDirPath");
  if (!folder) return std::unexpected(std::move(folder.error()));
  tray.temp_dir_path = std::move(*folder);
  return {};
}

Answer new_tray(TrayState& state, const InvokeCall& call, const PluginArgs& args) {
  auto tray = std::make_shared<TrayIcon>();
  tray->id = "velloquin-tray-" + std::to_string(state.next_id++);
  if (auto read = read_options(*tray, call, args.find("options")); !read)
    return std::unexpected(args.fault("options", read.error()));
  // Checked after the options are read, since they may have replaced the generated identifier.
  if (state.icons.contains(tray->id))
    return std::unexpected("A tray icon with the identifier " + tray->id + " already exists.");
  // Shown before it is stored, so that when the host refuses, neither the map nor the resource
  // table holds the icon.
  if (auto shown = state.host.show_tray(tray); !shown) return std::unexpected(std::move(shown.error()));
  state.icons.emplace(tray->id, tray);
  std::string out = "[" + std::to_string(tray_rid(call.app.resources(), tray)) + ",";
  // The identifier can be any text the page chose, so it is written as a JSON string and not just
  // put between quotes. A first icon with number 5 answers [5,"velloquin-tray-1"].
  json::write_json_string(out, tray->id);
  return out + "]";
}

// An unknown identifier is a plain null here, while remove_by_id answers it with an error.
Answer get_by_id(TrayState& state, const InvokeCall& call, const PluginArgs& args) {
  auto id = args.text("id");
  if (!id) return std::unexpected(std::move(id.error()));
  const auto it = state.icons.find(*id);
  if (it == state.icons.end()) return "null";
  return std::to_string(tray_rid(call.app.resources(), it->second));
}

Answer remove_by_id(TrayState& state, const InvokeCall& call, const PluginArgs& args) {
  auto id = args.text("id");
  if (!id) return std::unexpected(std::move(id.error()));
  const auto it = state.icons.find(*id);
  if (it == state.icons.end()) return std::unexpected("There is no tray icon with the identifier " + *id + ".");
  // This copy keeps the icon alive once the map's own pointer is erased, as the lines after that
  // still use it.
  const Tray tray = it->second;
  state.icons.erase(it);
  state.host.remove_tray(*tray);
  // Closed only while the number still leads to this icon; otherwise it could belong to another
  // resource by now. Zero means the icon has no number.
  if (tray->rid != 0 && call.app.resources().get<TrayIcon>(tray->rid) == tray) call.app.resources().close(tray->rid);
  return "null";
}

// A setter: reads its argument into the icon, then has the host show the change.
using Change = std::function<std::expected<void, std::string>(TrayIcon&, const InvokeCall&, const PluginArgs&)>;

// Wraps a change into a full command. The result is assigned into the existing object, so the map
// and the resource table, which share it, both see the new values.
TrayCommand setter(Change change) {
  return [change = std::move(change)](TrayState& state, const InvokeCall& call, const PluginArgs& args) -> Answer {
    auto tray = target(state, call, args);
    if (!tray) return std::unexpected(std::move(tray.error()));
    // A copy takes the change, so that a refused argument leaves the icon as it was.
    TrayIcon changed = **tray;
    if (auto done = change(changed, call, args); !done) return std::unexpected(std::move(done.error()));
    **tray = std::move(changed);
    if (auto shown = state.host.update_tray(**tray); !shown) return std::unexpected(std::move(shown.error()));
    return "null";
  };
}

// The key is held as a view, so it must outlive the closure, as the literals passed below do. An
// optional without a value clears the text.
Change text_member(std::string_view key, std::optional<std::string> TrayIcon::*member) {
  return [key, member](TrayIcon& tray, const InvokeCall&, const PluginArgs& args) -> std::expected<void, std::string> {
    auto text = args.optional_text(key);
    if (!text) return std::unexpected(std::move(text.error()));
    tray.*member = std::move(*text);
    return {};
  };
}

// The member has to be present: unlike the flags among the options, it has no default to fall back
// on.
Change flag_member(std::string_view key, bool TrayIcon::*member) {
  return [key, member](TrayIcon& tray, const InvokeCall&, const PluginArgs& args) -> std::expected<void, std::string> {
    auto value = args.value(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (!(*value)->is_bool()) return std::unexpected(args.fault(key, "expected a boolean"));
    tray.*member = (*value)->as_bool();
    return {};
  };
}

std::expected<void, std::string> change_icon(TrayIcon& tray, const InvokeCall& call, const PluginArgs& args) {
  auto icon = image_of(call, args.find("icon"), "icon");
  if (!icon) return std::unexpected(args.fault("icon", icon.error()));
  tray.icon = std::move(*icon);
  return {};
}

}  // namespace

PluginCommandTable tray_plugin_commands(DesktopHost& host) {
  auto state = std::make_shared<TrayState>(TrayState{host, {}, 1});
  PluginCommandTable table;
  // Registers every command through on_host, so none can reach the state outside a host task.
  const auto add = [&](const char* command, TrayCommand run) {
    table.emplace(command_key(kModule, command), on_host(state, std::move(run)));
  };
  add("new", new_tray);
  add("get_by_id", get_by_id);
  add("remove_by_id", remove_by_id);
  add("set_icon", setter(change_icon));
  add("set_menu", setter([](TrayIcon& tray, const InvokeCall& call, const PluginArgs& args) -> std::expected<void, std::string> {
    auto menu = menu_of(call, args.find("menu"));
    if (!menu) return std::unexpected(args.fault("menu", menu.error()));
    tray.menu = std::move(*menu);
    return {};
  }));
  add("set_title", setter(text_member("title", &TrayIcon::title)));
  add("set_tooltip", setter(text_member("tooltip", &TrayIcon::tooltip)));
  add("set_visible", setter(flag_member("visible", &TrayIcon::visible)));
  // A null path clears the folder, which puts the icon back on the framework's own.
  add("set_temp_dir_path", setter([](TrayIcon& tray, const InvokeCall&, const PluginArgs& args) -> std::expected<void, std::string> {
    auto folder = folder_of(args.find("path"), "path");
    if (!folder) return std::unexpected(args.fault("path", folder.error()));
    tray.temp_dir_path = std::move(*folder);
    return {};
  }));
  add("set_icon_as_template", setter(flag_member("asTemplate", &TrayIcon::icon_as_template)));
  // Both parts go into the same copy, so a bad asTemplate also discards the icon read just before
  // it.
  add("set_icon_with_as_template",
      setter([](TrayIcon& tray, const InvokeCall& call, const PluginArgs& args) -> std::expected<void, std::string> {
        if (auto icon = change_icon(tray, call, args); !icon) return icon;
        return flag_member("asTemplate", &TrayIcon::icon_as_template)(tray, call, args);
      }));
  add("set_show_menu_on_left_click", setter(flag_member("onLeft", &TrayIcon::menu_on_left_click)));
  return table;
}

}  // namespace velloquin::framework::web
