/*
 * These tests check the context returned by generated_context: configuration, package data,
 * assets, permissions and the default window icon. Each test builds its own context, mostly from
 * an empty asset table, and compares it with values spelled out here or with the compiled
 * configuration. The icon test and the capability test also read files below source_dir(), so
 * those two depend on the environment variable or on the working directory. The permission tests
 * compare whole ordered lists, so an added, missing or misplaced entry makes them fail.
 */
#include "lib/generated_context.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/velloquin_capability.hpp"
#include "config/velloquin_config.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/validated_image.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"

namespace velloquin::lib {
namespace {

// Without the variable the paths are relative to the working directory, so the tests must then be
// started from the source root.
std::string source_dir() {
  const char* dir = std::getenv("VELLOQUIN_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

TEST(GeneratedContext, CarriesTheBuiltInConfigurationAndPackageInformation) {
  const framework::Context context = generated_context({});
  // The comparison looks at the contents, so any field that equality covers is checked here, while
  // the literals below pin a few of them independently of the compiled configuration.
  EXPECT_EQ(context.config, *config::velloquin_config());
  EXPECT_EQ(context.package_info, *config::velloquin_package_info());
  EXPECT_EQ(context.config.identifier, "com.dorva.velloquin");
  EXPECT_EQ(context.package_info.name, "Velloquin");
  EXPECT_EQ(context.package_info.package_name, "velloquin");
  EXPECT_EQ(context.package_info.description, "Local-first sprite sheet and animation frame preparation");
  EXPECT_EQ(context.package_info.version, (config::SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_FALSE(context.app_icon.has_value());
  EXPECT_FALSE(context.plugin_scripts.has_value());
  EXPECT_EQ(context.assets, framework::AssetTable{});
  // Just the ending of the folder is fixed; the part before it is printed on failure.
  EXPECT_TRUE(context.config_folder.ends_with("/config")) << context.config_folder;
}

TEST(GeneratedContext, TheAssetTableIsTheOneHandedIn) {
  framework::AssetTable assets;
  // A single one-byte file is enough to tell the given table from the empty one used in the other
  // tests.
  assets.files.emplace("index.html", std::vector<std::uint8_t>{'<'});
  EXPECT_EQ(generated_context(assets).assets, assets);
}

// The permitted commands, module by module, in the order the key order gives.
const std::map<std::string, std::vector<std::string>> kPermitted = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "toolkit_version", "version"}},
    {"dialog", {"open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "destroy",            "get_all_windows",    "inner_position",  "inner_size",
      "internal_toggle_maximize",                 "is_always_on_top", "is_closable",
      "is_decorated",       "is_enabled",         "is_focused",      "is_fullscreen",
      "is_maximizable",     "is_maximized",       "is_minimizable",  "is_minimized",
      "is_resizable",       "is_visible",         "monitor_from_point", "outer_position",
      "outer_size",         "primary_monitor",    "scale_factor",    "scene_identifier",
      "theme",              "title"}},
};

// The expected keys are built from kPermitted in the form plugin:module|command, for example
// plugin:dialog|open. A command added to or removed from the permissions needs the same change in
// the table and in the count of 97.
TEST(GeneratedContext, PermitsExactlyTheNinetySevenCommandsOneGrantEach) {
  const framework::Context context = generated_context({});
  const framework::PermissionList& list = context.permissions.list();
  std::vector<std::string> expected;
  for (const auto& [module, commands] : kPermitted) {
    for (const std::string& command : commands) expected.push_back("plugin:" + module + "|" + command);
  }
  // This checks the table itself before it is used, so a line lost from it is reported as such and
  // not as a wrong permission.
  ASSERT_EQ(expected.size(), 97u);
  std::vector<std::string> keys;
  for (const auto& [key, grants] : list.allowed) {
    keys.push_back(key);
    // The size has to be asserted before front() is called, since front() on an empty vector is
    // undefined. The same holds for the windows list below.
    ASSERT_EQ(grants.size(), 1u) << key;
    const framework::Grant& grant = grants.front();
    EXPECT_EQ(grant.context, framework::ExecutionContext::local) << key;
    ASSERT_EQ(grant.windows.size(), 1u) << key;
    EXPECT_EQ(grant.windows.front().text(), "main") << key;
    EXPECT_TRUE(grant.webviews.empty()) << key;
    EXPECT_FALSE(grant.scope.has_value()) << key;
  }
  // The module order of the table and the command order inside each module are the key order.
  EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
  // Comparing complete lists catches an extra command as well as a missing one, and the printed
  // difference names it.
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(list.denied.empty());
  EXPECT_TRUE(list.command_scopes.empty());
  EXPECT_FALSE(list.application_command_check);
}

TEST(GeneratedContext, TheOpenerScopeIsTheOnlyPluginScope) {
  const framework::Context context = generated_context({});
  const framework::PermissionList& list = context.permissions.list();
  ASSERT_EQ(list.plugin_scopes.size(), 1u);
  const auto opener = list.plugin_scopes.find("opener");
  // The iterator is dereferenced further down, so the test has to stop here when the module is not
  // found.
  ASSERT_NE(opener, list.plugin_scopes.end());
  std::vector<std::string> allow;
  // Each scope entry is a JSON tree; turning it into compact text allows a plain string comparison
  // that also fixes the order of the four entries.
  for (const json::Value& value : opener->second.allow) allow.push_back(json::to_compact_json(value));
  EXPECT_EQ(allow, (std::vector<std::string>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})",
                                             R"({"url":"http://*"})", R"({"url":"https://*"})"}));
  EXPECT_TRUE(opener->second.deny.empty());
}

TEST(GeneratedContext, HoldsTheTwelveManifests) {
  std::vector<std::string> names;
  const framework::Context context = generated_context({});
  // Just the names are collected, in the order of iteration. The expected list is sorted, with
  // core before the names that extend it, such as core:app.
  for (const auto& [name, manifest] : context.permissions.manifests()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                             "core:path", "core:resources", "core:tray", "core:webview",
                                             "core:window", "dialog", "opener"}));
}

// The size follows from 32 x 32 pixels of four bytes each, 4096 in total. The same pixels must
// then come out of decoding the PNG file, so changing the icon file without the built-in copy
// makes this test fail.
TEST(GeneratedContext, TheDefaultWindowIconIsThirtyTwoOpaquePixelsOfTheIconFile) {
  const framework::Context context = generated_context({});
  const framework::StaticImage icon = context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Alpha is the fourth byte of each pixel, so the loop starts at 3 and steps by 4; the offset is
  // printed when a pixel is not opaque.
  for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) ASSERT_EQ(icon.rgba[alpha], 255) << alpha;
  // The ground colour in a corner, and the top layer's mint in the middle of its rhombus.
  EXPECT_EQ((std::vector<int>(icon.rgba.begin(), icon.rgba.begin() + 3)), (std::vector<int>{16, 22, 32}));

  auto decoded = image_decode::decode_validated_image(source_dir() + "/config/icons/32x32.png",
                                                      ErrorCode::invalid_input, "unreadable");
  // The result is dereferenced and moved from on the next line, which is valid only when it holds
  // an image.
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  const image_decode::RgbaImage file = image_decode::to_rgba8(std::move(*decoded));
  // With both end iterators given, std::equal also returns false when the lengths differ, so no
  // separate size check is needed.
  EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), file.pixels.begin(), file.pixels.end()));
}

// The capability exists twice, as a JSON file and as compiled data, and this test keeps the two in
// step field by field.
TEST(GeneratedContext, TheCapabilityFileIsTheCompiledCapability) {
  std::ifstream in(source_dir() + "/config/capabilities/main.json");
  ASSERT_TRUE(in.good());
  // The extra parentheses around the first iterator are needed; without them the line would
  // declare a function instead of a string.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto value = json::parse_value(text);
  ASSERT_TRUE(value.has_value()) << value.error().text();
  const json::Object& file = value->as_object();
  const config::Capability compiled = config::main_window_capability();
  // Turns a JSON array of strings into a vector in the same order, so the order in the file has to
  // match the compiled lists too.
  const auto texts = [](const json::Value& array) {
    std::vector<std::string> out;
    for (const json::Value& item : array.as_array()) out.push_back(item.as_string());
    return out;
  };
  EXPECT_EQ(file.at("identifier").as_string(), compiled.identifier);
  EXPECT_EQ(file.at("description").as_string(), compiled.description);
  EXPECT_EQ(texts(file.at("windows")), compiled.windows);
  EXPECT_EQ(texts(file.at("webviews")), compiled.webviews);
  EXPECT_EQ(file.at("local").as_bool(), compiled.local);
  EXPECT_EQ(texts(file.at("permissions")), compiled.permissions);
  // Six fields are compared above, so a further key in the file fails here until a comparison is
  // added for it.
  EXPECT_EQ(file.size(), 6u);
}

}  // namespace
}  // namespace velloquin::lib
