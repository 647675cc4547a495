/*
 * Drives the tray commands through a plugin app backed by a fake desktop host, and checks both the
 * reply text and the icon state the host ends up with. Tray, menu and image commands are merged
 * into one table because icons refer to images and menus by resource number, and those numbers run
 * on through all three kinds. One test follows an icon from creation to removal, and the other
 * checks that refused calls change nothing.
 */
#include "framework/web/tray/tray_plugin.hpp"

#include <gtest/gtest.h>

#include "framework/web/core_plugins.hpp"
#include "framework/web/menu/menu_plugin.hpp"
#include "support/fake_desktop_host.hpp"
#include "support/plugin_app.hpp"

namespace velloquin::framework::web {
namespace {

using framework::testing::FakeDesktopHost;
using framework::testing::PluginApp;

class TrayPlugin : public ::testing::Test {
 protected:
  static PluginCommandTable commands(FakeDesktopHost& host) {
    PluginCommandTable table = tray_plugin_commands(host);
    table.merge(menu_plugin_commands(host));
    // The tests make images from raw RGBA samples only, so the two loaders stay null and every
    // size is accepted.
    table.merge(image_plugin_commands({.size_allowed = [](std::uint64_t, std::uint64_t) { return true; },
                                       .from_bytes = nullptr,
                                       .from_path = nullptr}));
    return table;
  }

  std::string call(const std::string& command, const std::string& args) { return app_.call("tray|" + command, args); }

  // Declared before app_, whose initialiser passes it to commands(): members are built in this
  // order and destroyed in reverse, so the host outlives the app.
  FakeDesktopHost host_;
  PluginApp app_{commands(host_)};
};

TEST_F(TrayPlugin, AnIconIsMadeChangedAndRemovedByItsIdentifier) {
  EXPECT_EQ(app_.call("image|new", R"({"rgba":[1,2,3,4],"width":1,"height":1})"), "ok 1");
  EXPECT_EQ(app_.call("menu|new", R"({"kind":"Menu","options":{"id":"tray-menu"}})"), R"(ok [2,"tray-menu"])");
  // The image took resource 1 and the menu 2, so the icon becomes 3. An image is named by its bare
  // number, a menu by a [rid, kind] pair.
  EXPECT_EQ(call("new", R"({"options":{"id":"status","icon":1,"menu":[2,"Menu"],"title":"Idle","tooltip":"t"}})"),
            R"(ok [3,"status"])");
  ASSERT_TRUE(host_.trays().contains("status"));
  const TrayIcon& shown = host_.trays().at("status");
  EXPECT_EQ(shown.title, "Idle");
  EXPECT_EQ(shown.tooltip, "t");
  EXPECT_NE(shown.icon, nullptr);
  EXPECT_NE(shown.menu, nullptr);
  EXPECT_TRUE(shown.visible);

  // The order matters for the checks below: set_icon clears the image and set_icon_as_template
  // turns the flag on, then set_icon_with_as_template puts image 1 back and turns the flag off
  // again. Hence the icon ends up present and not a template.
  for (const auto& [command, args] : std::initializer_list<std::pair<const char*, const char*>>{
           {"set_title", R"({"rid":3,"title":"Exporting"})"},
           {"set_tooltip", R"({"rid":3,"tooltip":null})"},
           {"set_visible", R"({"rid":3,"visible":false})"},
           {"set_icon", R"({"rid":3,"icon":null})"},
           {"set_menu", R"({"rid":3,"menu":null})"},
           {"set_temp_dir_path", R"({"rid":3,"path":"/tmp/icons"})"},
           {"set_icon_as_template", R"({"rid":3,"asTemplate":true})"},
           {"set_icon_with_as_template", R"({"rid":3,"icon":1,"asTemplate":false})"},
           {"set_show_menu_on_left_click", R"({"rid":3,"onLeft":false})"},
       }) {
    EXPECT_EQ(call(command, args), "ok null") << command;
  }
  const TrayIcon& changed = host_.trays().at("status");
  EXPECT_EQ(changed.title, "Exporting");
  EXPECT_EQ(changed.tooltip, std::nullopt);
  EXPECT_FALSE(changed.visible);
  EXPECT_NE(changed.icon, nullptr);
  EXPECT_EQ(changed.menu, nullptr);
  EXPECT_EQ(changed.temp_dir_path, "/tmp/icons");
  EXPECT_FALSE(changed.icon_as_template);
  EXPECT_FALSE(changed.menu_on_left_click);
  // One host update for each of the nine commands above; creating the icon is not counted.
  EXPECT_EQ(host_.tray_updates(), 9);

  // A lookup answers with the icon's existing number and takes no new one, which is why the icon
  // made at the end of the test gets 4.
  EXPECT_EQ(call("get_by_id", R"({"id":"status"})"), "ok 3");
  EXPECT_EQ(call("get_by_id", R"({"id":"other"})"), "ok null");
  EXPECT_EQ(call("remove_by_id", R"({"id":"status"})"), "ok null");
  EXPECT_FALSE(host_.trays().contains("status"));
  EXPECT_EQ(call("get_by_id", R"({"id":"status"})"), "ok null");
  // A second removal is an error, while looking up the same missing identifier just answers null.
  EXPECT_EQ(call("remove_by_id", R"({"id":"status"})"),
            R"(err "There is no tray icon with the identifier status.")");
  // Removal by identifier also ends resource 3, so a page still holding that number is told so.
  EXPECT_EQ(call("set_title", R"({"rid":3,"title":"x"})"),
            "err \"invalid args `rid` for command `plugin:tray|set_title`: there is no tray icon resource 3\"");
  // The identifier is free again.
  EXPECT_EQ(call("new", R"({"options":{"id":"status"}})"), R"(ok [4,"status"])");
}

TEST_F(TrayPlugin, RefusedChangesLeaveTheIconAsItWas) {
  // An icon made without options gets a generated identifier, which counts in the duplicate check
  // like a given one.
  EXPECT_EQ(call("new", "{}"), R"(ok [1,"velloquin-tray-1"])");
  EXPECT_EQ(call("new", R"({"options":{"id":"velloquin-tray-1"}})"),
            R"(err "A tray icon with the identifier velloquin-tray-1 already exists.")");
  // The refusal stays on for the rest of the test. The cases below must fail on their arguments
  // before the host is asked, or `new` would report the creation error instead.
  host_.refuse_trays(true);
  EXPECT_EQ(call("new", R"({"options":{"id":"b"}})"), R"(err "The tray icon could not be created.")");
  // A creation the host refused must not leave its identifier registered.
  EXPECT_EQ(call("get_by_id", R"({"id":"b"})"), "ok null");
  struct Case {
    const char* command;
    const char* args;
    const char* reason;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"new", R"({"options":{"icon":"x"}})", "`options` for command `plugin:tray|new`: icon must be the resource number of an image"},
           {"set_icon", R"({"rid":1,"icon":9})", "`icon` for command `plugin:tray|set_icon`: there is no image resource 9"},
           {"set_menu", R"({"rid":1,"menu":3})", "`menu` for command `plugin:tray|set_menu`: a held item is named [rid, kind]"},
           {"set_visible", R"({"rid":1,"visible":"no"})", "`visible` for command `plugin:tray|set_visible`: expected a boolean"},
           {"set_temp_dir_path", R"({"rid":1,"path":"relative/dir"})",
            "`path` for command `plugin:tray|set_temp_dir_path`: path must be an absolute path"},
       }) {
    // The table holds only the part of the message that differs; the shared start and the closing
    // quote are added here.
    EXPECT_EQ(call(c.command, c.args), "err \"invalid args " + std::string(c.reason) + "\"") << c.args;
  }
  EXPECT_EQ(host_.tray_updates(), 0);
}

}  // namespace
}  // namespace velloquin::framework::web
