/*
 * Drives the menu commands as a page would, with JSON arguments in and a reply text out, against a
 * fake desktop host that records what it was asked to show. Menu entries and images share one
 * table of resource numbers, and an entry inside a menu gets its number when a reply first has to
 * name it. The expected numbers therefore depend on the order of calls within a test, and adding
 * or moving a call shifts those after it.
 */
#include "framework/web/menu/menu_plugin.hpp"

#include <gtest/gtest.h>

#include "framework/web/core_plugins.hpp"
#include "support/fake_desktop_host.hpp"
#include "support/plugin_app.hpp"

namespace velloquin::framework::web {
namespace {

using framework::testing::FakeDesktopHost;
using framework::testing::PluginApp;

class MenuPlugin : public ::testing::Test {
 protected:
  // The image commands are merged in so that a test can make an icon from raw pixels, which needs
  // neither of the two loaders left null. The resource commands supply resources|close.
  static PluginCommandTable commands(FakeDesktopHost& host) {
    PluginCommandTable table = menu_plugin_commands(host);
    table.merge(image_plugin_commands({.size_allowed = [](std::uint64_t, std::uint64_t) { return true; },
                                       .from_bytes = nullptr,
                                       .from_path = nullptr}));
    table.merge(resources_plugin_commands());
    return table;
  }

  // A reply is "ok " followed by the JSON result, or "err " followed by the message as a JSON
  // string.
  std::string call(const std::string& command, const std::string& args) { return app_.call("menu|" + command, args); }

  // The host must stay declared before the app: members are built in this order, and the app's
  // command table is made from the host.
  FakeDesktopHost host_;
  PluginApp app_{commands(host_)};
};

// One row of a table: the command without its menu| prefix, its JSON arguments and the whole reply
// expected.
struct Case {
  const char* command;
  const char* args;
  const char* reply;
};

TEST_F(MenuPlugin, BuildsAMenuOfEveryKindAndHandsItsEntriesOutByNumber) {
  // The image takes number 1, which the icon entry below refers to and which makes the menu number
  // 2.
  EXPECT_EQ(app_.call("image|new", R"({"rgba":[1,2,3,4],"width":1,"height":1})"), "ok 1");
  // The kind of an entry without "kind" follows from its fields: "items" makes a Submenu, "item" a
  // Predefined, "checked" a Check and "icon" an Icon. The reply numbers just the menu; its entries
  // have no numbers yet.
  EXPECT_EQ(call("new", R"({"kind":"Menu","options":{"id":"bar","items":[
      {"id":"file","text":"File","items":[
        {"id":"open","text":"Open…","accelerator":"CmdOrCtrl+O"},
        {"id":"line","item":"Separator"},
        {"id":"grid","text":"Show grid","checked":true},
        {"id":"logo","text":"Logo","icon":1},
        {"id":"bye","item":"Quit","text":"Leave"}]},
      {"kind":"MenuItem","id":"help","text":"Help","enabled":false}]}})"),
            R"(ok [2,"bar"])");
  // The rows run in order against one app, and later rows rely on earlier ones. Listing the bar
  // gives out 3 and 4, and finding grid two levels down gives it 5. When the submenu is listed
  // afterwards, grid keeps 5 while its neighbours take 6 to 9.
  for (const Case& c : std::initializer_list<Case>{
                     {"items", R"({"rid":2,"kind":"Menu"})", R"(ok [[3,"file","Submenu"],[4,"help","MenuItem"]])"},
                     {"get", R"({"rid":2,"kind":"Menu","id":"grid"})", R"(ok [5,"grid","Check"])"},
                     {"get", R"({"rid":2,"kind":"Menu","id":"nothing"})", "ok null"},
                     {"is_checked", R"({"rid":5,"kind":"Check"})", "ok true"},
                     {"set_checked", R"({"rid":5,"kind":"Check","checked":false})", "ok null"},
                     {"is_checked", R"({"rid":5,"kind":"Check"})", "ok false"},
                     {"is_enabled", R"({"rid":4,"kind":"MenuItem"})", "ok false"},
                     {"set_enabled", R"({"rid":4,"kind":"MenuItem","enabled":true})", "ok null"},
                     {"is_enabled", R"({"rid":4,"kind":"MenuItem"})", "ok true"},
                     {"text", R"({"rid":3,"kind":"Submenu"})", R"(ok "File")"},
                     {"set_text", R"({"rid":3,"kind":"Submenu","text":"Fi\"le"})", "ok null"},
                     {"text", R"({"rid":3,"kind":"Submenu"})", R"(ok "Fi\"le")"},
                     {"items", R"({"rid":3,"kind":"Submenu"})",
                      R"(ok [[6,"open","MenuItem"],[7,"line","Predefined"],[5,"grid","Check"],)"
                      R"([8,"logo","Icon"],[9,"bye","Predefined"]])"},
                     {"text", R"({"rid":9,"kind":"Predefined"})", R"(ok "Leave")"},
                     {"set_accelerator", R"({"rid":6,"kind":"MenuItem","accelerator":null})", "ok null"},
                     {"set_accelerator", R"({"rid":6,"kind":"MenuItem","accelerator":"Alt+F4"})", "ok null"},
                     {"set_icon", R"({"rid":8,"kind":"Icon","icon":null})", "ok null"},
                     {"set_icon", R"({"rid":8,"kind":"Icon","icon":1})", "ok null"},
       }) {
    EXPECT_EQ(call(c.command, c.args), c.reply) << c.command << " " << c.args;
  }
  // Reads the entries behind the numbers directly, to show that the commands changed the stored
  // state and not just the replies.
  const auto grid = app_.handle().resources().get<MenuEntry>(5);
  ASSERT_NE(grid, nullptr);
  EXPECT_FALSE(grid->checked);
  const auto open = app_.handle().resources().get<MenuEntry>(6);
  // The accelerator was first cleared with null and then set again, so the later value must be the
  // one that stays.
  ASSERT_TRUE(open->accelerator.has_value());
  EXPECT_EQ(open->accelerator->key, "F4");
  EXPECT_TRUE(open->accelerator->alt);
  EXPECT_NE(app_.handle().resources().get<MenuEntry>(8)->icon, nullptr);
  // Every change was shown: set_checked, set_enabled, set_text, two accelerators, two icons.
  EXPECT_EQ(host_.changes(), 7);
}

TEST_F(MenuPlugin, ItemsMoveInAndOutAndANumberClosedIsGivenAnew) {
  // No id was given, so one is made up. The comparison stops after the number because that id is
  // not predictable.
  EXPECT_EQ(call("new", R"({"kind":"Menu"})").substr(0, 6), "ok [1,");
  EXPECT_EQ(call("new", R"({"kind":"MenuItem","options":{"id":"a","text":"A"}})"), R"(ok [2,"a"])");
  EXPECT_EQ(call("new", R"({"kind":"Check","options":{"id":"b","text":"B"}})"), R"(ok [3,"b"])");
  // A predefined item can be an object whose one key is its name and whose value holds the
  // details, where a plain name would do without them.
  EXPECT_EQ(call("new", R"({"kind":"Predefined","options":{"id":"c","item":{"About":{"name":"V","authors":["x"]}}}})"),
            R"(ok [4,"c"])");
  // A single held item may be passed as a bare [rid, kind] pair; the calls below pass a list
  // instead.
  EXPECT_EQ(call("append", R"({"rid":1,"kind":"Menu","items":[2,"MenuItem"]})"), "ok null");
  EXPECT_EQ(call("prepend", R"({"rid":1,"kind":"Menu","items":[[3,"Check"]]})"), "ok null");
  // New and held items may be mixed in one call and keep their order. With b and a in the menu,
  // position 1 puts c and d between them, giving b, c, d, a. The new item d has no number until
  // the listing gives it 5.
  EXPECT_EQ(call("insert", R"({"rid":1,"kind":"Menu","items":[[4,"Predefined"],{"id":"d","text":"D"}],"position":1})"),
            "ok null");
  EXPECT_EQ(call("items", R"({"rid":1,"kind":"Menu"})"),
            R"(ok [[3,"b","Check"],[4,"c","Predefined"],[5,"d","MenuItem"],[2,"a","MenuItem"]])");
  EXPECT_EQ(app_.handle().resources().get<MenuEntry>(4)->about.name, "V");
  EXPECT_EQ(app_.call("resources|close", R"({"rid":2})"), "ok null");
  // The closed item still sits in the menu, under a new number.
  EXPECT_EQ(call("remove_at", R"({"rid":1,"kind":"Menu","position":3})"), R"(ok [6,"a","MenuItem"])");
  // Three items are left, at positions 0 to 2, so position 3 now finds nothing. That answers null
  // rather than an error.
  EXPECT_EQ(call("remove_at", R"({"rid":1,"kind":"Menu","position":3})"), "ok null");
  EXPECT_EQ(call("remove", R"({"rid":1,"kind":"Menu","item":[3,"Check"]})"), "ok null");
  EXPECT_EQ(call("items", R"({"rid":1,"kind":"Menu"})"), R"(ok [[4,"c","Predefined"],[5,"d","MenuItem"]])");
  // One change each for append, prepend, insert and the two removals that took something out. The
  // remove_at that found nothing is not counted, nor is making an entry outside a menu.
  EXPECT_EQ(host_.changes(), 5);
}

TEST_F(MenuPlugin, TheWindowsMenuBarAndPopupsGoToTheHost) {
  EXPECT_EQ(call("create_default", "{}").substr(0, 6), "ok [1,");
  // Listing the default bar numbers its submenus 2 to 6, which is why the next menu made is 7.
  const std::string submenus = call("items", R"({"rid":1,"kind":"Menu"})");
  EXPECT_EQ(submenus.substr(0, 7), "ok [[2,");
  EXPECT_NE(submenus.find(R"([6,")"), std::string::npos);
  EXPECT_EQ(call("new", R"({"kind":"Menu","options":{"id":"second"}})"), R"(ok [7,"second"])");
  // The reply names the menu that was replaced: null the first time, menu 1 when menu 7 takes its
  // place. With no window named, the call applies to main.
  EXPECT_EQ(call("set_as_window_menu", R"({"rid":1})"), "ok null");
  EXPECT_EQ(host_.window_menu_of("main")->items.size(), 5u);
  EXPECT_EQ(call("set_as_window_menu", R"({"rid":7,"kind":"Menu","window":"main"})").substr(0, 6), "ok [1,");
  // An unknown window is reported by a plain message, without the "invalid args" wording used for
  // malformed arguments.
  EXPECT_EQ(call("set_as_window_menu", R"({"rid":7,"window":"other"})"), R"(err "There is no window labelled other.")");
  // Null again, although main already shows menu 7: the app's menu is remembered apart from the
  // window's.
  EXPECT_EQ(call("set_as_app_menu", R"({"rid":1})"), "ok null");
  EXPECT_EQ(call("set_as_app_menu", R"({"rid":7})").substr(0, 6), "ok [1,");
  EXPECT_EQ(call("popup", R"({"rid":1,"kind":"Menu"})"), "ok null");
  // With "at" left out the popup opens at the pointer. Given coordinates may be fractional or
  // negative and reach the host unchanged.
  EXPECT_EQ(call("popup", R"({"rid":2,"kind":"Submenu","at":{"x":10.5,"y":-3}})"), "ok null");
  EXPECT_EQ(host_.popups(), (std::vector<std::string>{"main at the pointer", "main at 10.5,-3"}));
  // Both commands succeed without doing anything visible here, and the second does so even without
  // a rid.
  EXPECT_EQ(call("set_as_help_menu_for_nsapp", R"({"rid":2})"), "ok null");
  EXPECT_EQ(call("set_as_windows_menu_for_nsapp", "{}"), "ok null");
  EXPECT_EQ(call("text", R"({"rid":2,"kind":"Submenu"})"), R"(ok "File")");
}

TEST_F(MenuPlugin, RefusesWhatItCannotDoWithTheReason) {
  // Sets up the numbers the table uses: menu 1 holding item 2, and check 3 standing outside any
  // menu. The items call is needed because it is what gives the item its number.
  EXPECT_EQ(call("new", R"({"kind":"Menu","options":{"id":"m","items":[{"id":"a","text":"A"}]}})"), R"(ok [1,"m"])");
  EXPECT_EQ(call("items", R"({"rid":1,"kind":"Menu"})"), R"(ok [[2,"a","MenuItem"]])");
  EXPECT_EQ(call("new", R"({"kind":"Check","options":{"id":"c","text":"C"}})"), R"(ok [3,"c"])");
  // Each message names the argument at fault and, for nested items, the path to it, such as
  // items[1].text. The kind sent must match the resource: number 1 asked for as a Submenu is not
  // found, since it is a Menu. The rid 4294967296 is 2 to the power 32, one more than 32 bits can
  // hold.
  const std::initializer_list<Case> cases = {
      {"new", R"({"kind":"Window"})",
       "invalid args `kind` for command `plugin:menu|new`: there is no kind of menu resource named Window"},
      {"new", R"({"kind":"MenuItem","options":{}})",
       "invalid args `options` for command `plugin:menu|new`: text is required"},
      {"new", R"({"kind":"MenuItem","options":5})",
       "invalid args `options` for command `plugin:menu|new`: must be an object"},
      {"new", R"({"kind":"MenuItem","options":{"text":"x","accelerator":"Ctrl+Nope"}})",
       "invalid args `options` for command `plugin:menu|new`: accelerator is not understood: the key Nope is unknown"},
      {"new", R"({"kind":"Menu","options":{"items":[{"text":"a"},{"text":7}]}})",
       "invalid args `options` for command `plugin:menu|new`: items[1].text must be a text"},
      {"new", R"({"kind":"Menu","options":{"items":[{"item":"Teleport"}]}})",
       "invalid args `options` for command `plugin:menu|new`: items[0].item names no predefined item: Teleport"},
      {"new", R"({"kind":"Menu","options":{"items":[{"item":{"Copy":{"name":"x"}}}]}})",
       "invalid args `options` for command `plugin:menu|new`: items[0].item carries details only for About"},
      {"new", R"({"kind":"Menu","options":{"items":[{"kind":"Menu","text":"x"}]}})",
       "invalid args `options` for command `plugin:menu|new`: items[0].kind names no kind of item: Menu"},
      {"new", R"({"kind":"Icon","options":{"text":"x","icon":99}})",
       "invalid args `options` for command `plugin:menu|new`: there is no image resource 99"},
      {"new", R"({"kind":"Menu","options":{"items":[[3,"Check"],[3,"Check"]]}})",
       "invalid args `options` for command `plugin:menu|new`: the Check c is already in a menu"},
      {"append", R"({"rid":3,"kind":"Check","items":[]})",
       "invalid args `kind` for command `plugin:menu|append`: a Check holds no items"},
      {"append", R"({"rid":1,"kind":"Submenu","items":[]})",
       "invalid args `rid` for command `plugin:menu|append`: there is no Submenu resource 1"},
      {"append", R"({"rid":1,"kind":"Menu","items":[[2,"MenuItem"]]})",
       "invalid args `items` for command `plugin:menu|append`: the MenuItem a is already in a menu"},
      {"append", R"({"rid":1,"kind":"Menu","items":[[1,"Menu"]]})",
       "invalid args `items` for command `plugin:menu|append`: the Menu m is a menu and cannot be an item"},
      {"append", R"({"rid":1,"kind":"Menu"})",
       "invalid args `items` for command `plugin:menu|append`: missing required key items"},
      {"insert", R"({"rid":1,"kind":"Menu","items":[],"position":9})",
       "invalid args `items` for command `plugin:menu|insert`: the position 9 is past the end of the menu's 1 items"},
      {"remove", R"({"rid":1,"kind":"Menu","item":[3,"Check"]})",
       "invalid args `item` for command `plugin:menu|remove`: the Check c is not an item of the Menu m"},
      {"remove", R"({"rid":1,"kind":"Menu","item":"x"})",
       "invalid args `item` for command `plugin:menu|remove`: a held item is named [rid, kind]"},
      {"is_checked", R"({"rid":2,"kind":"MenuItem"})",
       "invalid args `kind` for command `plugin:menu|is_checked`: a MenuItem cannot be checked"},
      {"set_checked", R"({"rid":3,"kind":"Check"})",
       "invalid args `checked` for command `plugin:menu|set_checked`: missing required key checked"},
      {"text", R"({"rid":1,"kind":"Menu"})", "invalid args `kind` for command `plugin:menu|text`: a Menu has no text"},
      {"set_icon", R"({"rid":3,"kind":"Check","icon":1})",
       "invalid args `kind` for command `plugin:menu|set_icon`: a Check has no icon"},
      {"set_as_window_menu", R"({"rid":3})", "invalid args `rid` for command `plugin:menu|set_as_window_menu`: there is no Menu resource 3"},
      {"popup", R"({"rid":1,"kind":"Menu","at":{"x":1}})",
       "invalid args `at` for command `plugin:menu|popup`: expected {x, y} in logical pixels"},
      {"items", "[1]", "invalid args for command `plugin:menu|items`: the arguments must be a JSON object"},
      {"items", R"({"rid":4294967296,"kind":"Menu"})",
       "invalid args `rid` for command `plugin:menu|items`: the number is too large"},
  };
  for (const Case& c : cases) {
    // The table holds bare messages, so each is encoded as a JSON string before it is compared
    // with the reply.
    EXPECT_EQ(call(c.command, c.args), "err " + json::to_compact_json(json::Value(c.reply))) << c.args;
  }
  // After all the refusals the menu still holds its one item and the host was told of no change,
  // so a refused command leaves nothing half done.
  EXPECT_EQ(call("items", R"({"rid":1,"kind":"Menu"})"), R"(ok [[2,"a","MenuItem"]])");
  EXPECT_EQ(host_.changes(), 0);
}

}  // namespace
}  // namespace velloquin::framework::web
