/*
 * Answers the menu commands a page calls. Each command is wrapped so that its work is posted to
 * the host, where the arguments are read, the entry they name is looked up in the application's
 * resources, and the result is sent back as JSON text or an error. Commands that alter an entry
 * check all their arguments first, then make the change, then tell the host that menus changed.
 * Showing a menu or putting it on a menu bar is left to the host.
 */
#include "framework/web/menu/menu_plugin.hpp"

#include <limits>

#include "framework/core/access/permissions.hpp"
#include "framework/core/app_handle.hpp"
#include "framework/web/menu/default_menu.hpp"
#include "framework/web/menu/menu_options.hpp"
#include "framework/web/menu/menu_tree.hpp"
#include "framework/web/plugin_args.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::web {
namespace {

using Answer = std::expected<std::string, std::string>;
using Entry = std::shared_ptr<MenuEntry>;

constexpr std::string_view kModule = "menu";

// A command of the module, run in a task of the host's with its arguments read.
using MenuCommand = std::function<Answer(DesktopHost&, const InvokeCall&, const PluginArgs&)>;

// Turns a command into one that runs later as a host task, which keeps menu entries on the thread
// that shows them. The host is held by reference and must outlive both the wrapper and its pending
// tasks.
PluginCommand on_host(DesktopHost& host, MenuCommand command) {
  return [&host, command = std::move(command)](InvokeCall call) {
    // The command is copied into each task because the wrapper can be called again, while the call
    // is moved since it belongs to this task alone.
    host.post([&host, command, call = std::move(call)] {
      const PluginArgs args(call);
      // Arguments that are no object are answered at once, so commands can look up members without
      // checking that.
      if (auto wrong = args.not_an_object()) return answer(call, std::unexpected(*wrong));
      answer(call, command(host, call, args));
    });
  };
}

// An empty pointer becomes a JSON null, which is how a page learns that there was no such entry.
std::string null_or(ResourceTable& resources, const Entry& entry) {
  return entry ? menu_entry_json(resources, entry) : std::string("null");
}

// Answers [rid, id] without the kind, which the caller already knows from the command it sent.
// Asking for the number is what puts a new entry into the resource table.
std::string created(ResourceTable& resources, const Entry& entry) {
  std::string out = "[" + std::to_string(menu_entry_rid(resources, entry)) + ",";
  json::write_json_string(out, entry->id);
  return out + "]";
}

// The entry named by the call's `rid` and `kind`, if it is of one of the kinds allowed.
std::expected<Entry, std::string> target(const InvokeCall& call, const PluginArgs& args,
                                         std::initializer_list<MenuKind> allowed, std::string_view what) {
  auto rid = args.unsigned_number("rid", std::numeric_limits<std::uint32_t>::max());
  if (!rid) return std::unexpected(std::move(rid.error()));
  auto kind = args.text("kind");
  if (!kind) return std::unexpected(std::move(kind.error()));
  // This already proves that the kind the page named is the entry's own, so the loop below only
  // asks whether the command applies to that kind.
  auto entry = held_menu_entry(*rid, *kind, call.app.resources());
  if (!entry) return std::unexpected(args.fault("rid", entry.error()));
  for (const MenuKind k : allowed) {
    if ((*entry)->kind == k) return entry;
  }
  // The reason joins the kind and the phrase passed in: appending to a Check gives "a Check holds
  // no items".
  return std::unexpected(args.fault("kind", "a " + std::string(menu_kind_name((*entry)->kind)) + " " + std::string(what)));
}

constexpr std::initializer_list<MenuKind> kContainers = {MenuKind::menu, MenuKind::submenu};
// A Menu is left out because build never reads a text for it.
constexpr std::initializer_list<MenuKind> kLabelled = {MenuKind::submenu, MenuKind::item, MenuKind::check,
                                                       MenuKind::icon, MenuKind::predefined};
// Predefined is left out too, since its options are read without an "enabled" member.
constexpr std::initializer_list<MenuKind> kEnableable = {MenuKind::submenu, MenuKind::item, MenuKind::check,
                                                         MenuKind::icon};
// The same three kinds for which build reads an accelerator.
constexpr std::initializer_list<MenuKind> kShortcut = {MenuKind::item, MenuKind::check, MenuKind::icon};

// Makes an entry that belongs to no menu yet; the page adds it later by its number. No menu shows
// it, so the host is not told of a change.
Answer new_entry(DesktopHost&, const InvokeCall& call, const PluginArgs& args) {
  auto kind_name = args.text("kind");
  if (!kind_name) return std::unexpected(std::move(kind_name.error()));
  const auto kind = menu_kind_named(*kind_name);
  if (!kind) return std::unexpected(args.fault("kind", "there is no kind of menu resource named " + *kind_name));
  auto entry = new_menu_entry(*kind, args.find("options"), call.app.resources());
  if (!entry) return std::unexpected(args.fault("options", entry.error()));
  return created(call.app.resources(), *entry);
}

// Only the root gets a number here. Its items get theirs when the page first asks for them through
// items, get or remove_at.
Answer create_default(DesktopHost&, const InvokeCall& call, const PluginArgs&) {
  return created(call.app.resources(), default_menu());
}

// append, prepend and insert: where the items go.
enum class Placement { end, start, position };

// Shared by append, prepend and insert, which differ only in the position they work out. The items
// are read before the position, so an error in them is reported first.
Answer place(DesktopHost& host, const InvokeCall& call, const PluginArgs& args, Placement placement) {
  auto menu = target(call, args, kContainers, "holds no items");
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto value = args.value("items");
  if (!value) return std::unexpected(std::move(value.error()));
  auto items = menu_items_of(**value, call.app.resources());
  if (!items) return std::unexpected(args.fault("items", items.error()));
  // The end is the number of items the menu holds now: with three items, appending starts at
  // position 3 and prepending at 0.
  std::size_t position = placement == Placement::end ? (*menu)->items.size() : 0;
  if (placement == Placement::position) {
    auto at = args.unsigned_number("position", std::numeric_limits<std::uint32_t>::max());
    if (!at) return std::unexpected(std::move(at.error()));
    position = static_cast<std::size_t>(*at);
  }
  if (auto put = insert_items(*menu, *items, position); !put) return std::unexpected(args.fault("items", put.error()));
  // Reached only after the insertion succeeded, so a refused call causes no update.
  host.menus_changed();
  return "null";
}

// The item is named by its own [rid, kind] reference, separately from the "rid" and "kind" that
// name the menu. An item that remove_item refuses to take out is an error, unlike in remove_at.
Answer remove(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto menu = target(call, args, kContainers, "holds no items");
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto reference = args.value("item");
  if (!reference) return std::unexpected(std::move(reference.error()));
  auto item = held_menu_entry(**reference, call.app.resources());
  if (!item) return std::unexpected(args.fault("item", item.error()));
  if (auto removed = remove_item(**menu, **item); !removed) return std::unexpected(args.fault("item", removed.error()));
  host.menus_changed();
  return "null";
}

Answer remove_at(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto menu = target(call, args, kContainers, "holds no items");
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto position = args.unsigned_number("position", std::numeric_limits<std::uint32_t>::max());
  if (!position) return std::unexpected(std::move(position.error()));
  // The removed entry is kept in a local so that it is still alive when it is handed back to the
  // page.
  Entry removed = remove_item_at(**menu, static_cast<std::size_t>(*position));
  // An empty result means nothing was taken out, so there is nothing to redraw and the page gets
  // null.
  if (removed) host.menus_changed();
  return null_or(call.app.resources(), removed);
}

// Lists direct children only, in menu order. An item the page has not seen before gets its number
// while the list is written.
Answer items(DesktopHost&, const InvokeCall& call, const PluginArgs& args) {
  auto menu = target(call, args, kContainers, "holds no items");
  if (!menu) return std::unexpected(std::move(menu.error()));
  std::string out = "[";
  for (const Entry& item : (*menu)->items) {
    // The text starts as one bracket, so a longer one means an item has been written and a comma
    // is due.
    if (out.size() > 1) out += ',';
    out += menu_entry_json(call.app.resources(), item);
  }
  return out + "]";
}

Answer get(DesktopHost&, const InvokeCall& call, const PluginArgs& args) {
  auto menu = target(call, args, kContainers, "holds no items");
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto id = args.text("id");
  if (!id) return std::unexpected(std::move(id.error()));
  // An identifier that is not found is no error and answers null.
  return null_or(call.app.resources(), find_item(**menu, *id));
}

// Quotes and escapes the text, because an answer must be JSON and not the bare label.
std::string text_json(std::string_view text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

// Returns the stored text. A Predefined created without one answers with an empty string, even
// though a label is shown for it.
Answer text(DesktopHost&, const InvokeCall& call, const PluginArgs& args) {
  auto entry = target(call, args, kLabelled, "has no text");
  if (!entry) return std::unexpected(std::move(entry.error()));
  return text_json((*entry)->text);
}

// The kind is checked before the new text is read, and the entry stays as it was if either fails.
Answer set_text(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto entry = target(call, args, kLabelled, "has no text");
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto text = args.text("text");
  if (!text) return std::unexpected(std::move(text.error()));
  (*entry)->text = std::move(*text);
  host.menus_changed();
  return "null";
}

Answer is_enabled(DesktopHost&, const InvokeCall& call, const PluginArgs& args) {
  auto entry = target(call, args, kEnableable, "is always enabled");
  if (!entry) return std::unexpected(std::move(entry.error()));
  // The answer is JSON text, so the words are written out and not converted from the boolean.
  return (*entry)->enabled ? "true" : "false";
}

// Unlike the flags in an entry's options, this one has no default: leaving it out is an error, so
// a setter never changes an entry by accident.
std::expected<bool, std::string> required_flag(const PluginArgs& args, std::string_view key) {
  auto value = args.value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_bool()) return std::unexpected(args.fault(key, "expected a boolean"));
  return (*value)->as_bool();
}

// For a Submenu this changes only its own flag; those of its items are left alone.
Answer set_enabled(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto entry = target(call, args, kEnableable, "is always enabled");
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto enabled = required_flag(args, "enabled");
  if (!enabled) return std::unexpected(std::move(enabled.error()));
  (*entry)->enabled = *enabled;
  host.menus_changed();
  return "null";
}

// Only a Check keeps a meaningful mark, so other kinds are refused and do not simply answer false.
Answer is_checked(DesktopHost&, const InvokeCall& call, const PluginArgs& args) {
  auto entry = target(call, args, {MenuKind::check}, "cannot be checked");
  if (!entry) return std::unexpected(std::move(entry.error()));
  return (*entry)->checked ? "true" : "false";
}

// Sets the mark to the value given and does not toggle it, so repeating the call leaves the same
// state.
Answer set_checked(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto entry = target(call, args, {MenuKind::check}, "cannot be checked");
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto checked = required_flag(args, "checked");
  if (!checked) return std::unexpected(std::move(checked.error()));
  (*entry)->checked = *checked;
  host.menus_changed();
  return "null";
}

// An absent accelerator removes the shortcut, and a given one replaces it.
Answer set_accelerator(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto entry = target(call, args, kShortcut, "has no accelerator");
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto text = args.optional_text("accelerator");
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) {
    (*entry)->accelerator.reset();
  } else {
    auto parsed = parse_accelerator(**text);
    // Returning before the assignment keeps the old shortcut when the new text cannot be parsed.
    if (!parsed) return std::unexpected(args.fault("accelerator", "the accelerator is not understood: " + parsed.error()));
    (*entry)->accelerator = std::move(*parsed);
  }
  host.menus_changed();
  return "null";
}

// Works in the same way as set_accelerator: without an icon argument the empty pointer below is
// stored and clears the picture.
Answer set_icon(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto entry = target(call, args, {MenuKind::icon}, "has no icon");
  if (!entry) return std::unexpected(std::move(entry.error()));
  std::shared_ptr<const ImageResource> icon;
  if (args.find("icon") != nullptr) {
    auto rid = args.unsigned_number("icon", std::numeric_limits<std::uint32_t>::max());
    if (!rid) return std::unexpected(std::move(rid.error()));
    icon = call.app.resources().image(static_cast<std::uint32_t>(*rid));
    // A number without an image is refused here, so a mistaken one cannot clear the icon as
    // leaving it out does.
    if (!icon) return std::unexpected(args.fault("icon", "there is no image resource " + std::to_string(*rid)));
  }
  (*entry)->icon = std::move(icon);
  host.menus_changed();
  return "null";
}

// Tells an absent position, which is an empty optional, from a malformed one, which is an error.
// Both x and y are required, and extra members are ignored.
std::expected<std::optional<LogicalPosition>, std::string> position_of(const PluginArgs& args) {
  const json::Value* at = args.find("at");
  if (at == nullptr) return std::optional<LogicalPosition>();
  const auto bad = [&] { return std::unexpected(args.fault("at", "expected {x, y} in logical pixels")); };
  if (!at->is_object()) return bad();
  LogicalPosition position;
  for (const auto& [key, out] : {std::pair{"x", &position.x}, std::pair{"y", &position.y}}) {
    const auto it = at->as_object().find(key);
    if (it == at->as_object().end() || !it->second.is_number()) return bad();
    // A JSON number keeps its value in a field that depends on its class, so the right one must be
    // picked: an unsigned 10 becomes 10.0 and a signed -4 becomes -4.0.
    const json::Number& n = it->second.as_number();
    *out = n.cls == json::NumberClass::unsigned_integer ? static_cast<double>(n.u)
           : n.cls == json::NumberClass::signed_integer ? static_cast<double>(n.i)
                                                        : n.f;
  }
  return std::optional<LogicalPosition>(position);
}

// Submenus are accepted as well as menus, since both hold items. Nothing in the menu changes, so
// there is no change notice.
Answer popup(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto menu = target(call, args, kContainers, "cannot be shown on its own");
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto window = args.optional_text("window");
  if (!window) return std::unexpected(std::move(window.error()));
  auto at = position_of(args);
  if (!at) return std::unexpected(std::move(at.error()));
  // Without a window argument the menu opens in the window the call came from. A missing position
  // is passed on as empty for the host to deal with.
  if (auto shown = host.popup(*menu, window->value_or(call.origin.window), *at); !shown)
    return std::unexpected(std::move(shown.error()));
  return "null";
}

// The menu that a menu bar is set to: a top-level menu, named by its rid (its kind may be given).
std::expected<Entry, std::string> bar_menu(const InvokeCall& call, const PluginArgs& args) {
  auto rid = args.unsigned_number("rid", std::numeric_limits<std::uint32_t>::max());
  if (!rid) return std::unexpected(std::move(rid.error()));
  auto kind = args.optional_text("kind");
  if (!kind) return std::unexpected(std::move(kind.error()));
  // Without a kind the entry is looked up as a Menu, so the number of a Submenu is then reported
  // as no Menu resource.
  auto menu = held_menu_entry(*rid, kind->value_or("Menu"), call.app.resources());
  if (!menu) return std::unexpected(args.fault("rid", menu.error()));
  // Reached when the page names another kind that fits the entry, such as "Submenu".
  if ((*menu)->kind != MenuKind::menu) return std::unexpected(args.fault("kind", "only a Menu can be a menu bar"));
  return menu;
}

// The menu is checked before the window, and the calling window is used when none is named.
Answer set_as_window_menu(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto menu = bar_menu(call, args);
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto window = args.optional_text("window");
  if (!window) return std::unexpected(std::move(window.error()));
  auto previous = host.set_window_menu(window->value_or(call.origin.window), *menu);
  if (!previous) return std::unexpected(std::move(previous.error()));
  // Handing back the earlier menu can give it a number, which lets the page keep it and set it
  // again later. It is null when there was none.
  return null_or(call.app.resources(), *previous);
}

// Takes no window, and has no failure of its own once the menu is accepted. The page gets the
// entry the host returns, or null.
Answer set_as_app_menu(DesktopHost& host, const InvokeCall& call, const PluginArgs& args) {
  auto menu = bar_menu(call, args);
  if (!menu) return std::unexpected(std::move(menu.error()));
  return null_or(call.app.resources(), host.set_app_menu(*menu));
}

}  // namespace

// Builds the table that leads from a command name to its code. The commands keep a reference to
// the host, so the table must not be used after the host is gone.
PluginCommandTable menu_plugin_commands(DesktopHost& host) {
  PluginCommandTable table;
  // Every command goes through here and so through on_host; one put into the table directly would
  // run on the caller's thread.
  const auto add = [&](const char* command, MenuCommand run) {
    table.emplace(command_key(kModule, command), on_host(host, std::move(run)));
  };
  add("new", new_entry);
  add("create_default", create_default);
  // These three share place and fix only the placement; "position" is read for insert alone.
  add("append", [](DesktopHost& h, const InvokeCall& c, const PluginArgs& a) { return place(h, c, a, Placement::end); });
  add("prepend", [](DesktopHost& h, const InvokeCall& c, const PluginArgs& a) { return place(h, c, a, Placement::start); });
  add("insert", [](DesktopHost& h, const InvokeCall& c, const PluginArgs& a) { return place(h, c, a, Placement::position); });
  add("remove", remove);
  add("remove_at", remove_at);
  add("items", items);
  add("get", get);
  add("text", text);
  add("set_text", set_text);
  add("is_enabled", is_enabled);
  add("set_enabled", set_enabled);
  add("is_checked", is_checked);
  add("set_checked", set_checked);
  add("set_accelerator", set_accelerator);
  add("set_icon", set_icon);
  add("popup", popup);
  add("set_as_window_menu", set_as_window_menu);
  add("set_as_app_menu", set_as_app_menu);
  // The other platform's application menu has its Help and Window menus; a desktop without
  // that menu does nothing with them.
  for (const char* command : {"set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"})
    add(command, [](DesktopHost&, const InvokeCall&, const PluginArgs&) -> Answer { return "null"; });
  return table;
}

}  // namespace velloquin::framework::web
