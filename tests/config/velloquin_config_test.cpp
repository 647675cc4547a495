/*
 * Holds the application's built-in configuration to exact values, so that a changed setting has to
 * be changed here as well. Each test asks velloquin_config() or velloquin_package_info() for a
 * fresh result and asserts that it has a value before reading its fields. Security settings are
 * compared as finished text or whole lists, which makes an added source or path fail as surely as
 * a missing one.
 */
#include "config/velloquin_config.hpp"

#include <gtest/gtest.h>

#include "config/web_origins.hpp"

namespace velloquin::config {
namespace {

TEST(VelloquinConfig, CarriesTheIdentityAndOneMainWindow) {
  auto config = velloquin_config();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->product_name, "Velloquin");
  EXPECT_EQ(config->version, "0.1.0");
  EXPECT_EQ(config->identifier, "com.dorva.velloquin");

  ASSERT_EQ(config->windows.size(), 1u);
  const WindowConfig& window = config->windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Velloquin");
  EXPECT_EQ(window.size, (LogicalSize{1440.0, 900.0}));
  EXPECT_EQ(window.min_size, (LogicalSize{1024.0, 680.0}));
  EXPECT_EQ(window.max_size, std::nullopt);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.x.has_value());
  EXPECT_EQ(window.background_color, (Rgba{11, 14, 19, 255}));

  // Everything else is the framework's default.
  WindowConfig defaults;
  // The fields copied here may differ from the defaults. A field left out, such as the label or
  // the title, has to hold its default already for the two windows to compare equal.
  defaults.size = window.size;
  defaults.min_size = window.min_size;
  defaults.center = window.center;
  defaults.background_color = window.background_color;
  EXPECT_EQ(window, defaults);
}

TEST(VelloquinConfig, HasThePolicyInItsExactForm) {
  auto config = velloquin_config();
  ASSERT_TRUE(config.has_value());
  ASSERT_TRUE(config->security.csp.has_value());
  // Compared as one string, so the order of the directives and of the sources within them counts
  // too.
  EXPECT_EQ(content_security_policy_text(*config->security.csp),
            "default-src 'self'; img-src 'self' asset: asset://localhost blob: data:; style-src 'self' "
            "'unsafe-inline'; connect-src ipc: ipc://localhost");
  EXPECT_FALSE(config->security.disable_framework_csp_additions);
  EXPECT_FALSE(config->security.freeze_prototype);
  EXPECT_FALSE(config->with_global_api);
}

TEST(VelloquinConfig, OpensTheAssetProtocolOverTheWorkspacesOnly) {
  auto config = velloquin_config();
  ASSERT_TRUE(config.has_value());
  const AssetProtocolConfig& asset = config->security.asset_protocol;
  EXPECT_TRUE(asset.enabled);
  EXPECT_EQ(asset.allow, std::vector<std::string>{"$APPCACHE/workspaces/**"});
  EXPECT_TRUE(asset.deny.empty());
  EXPECT_EQ(kAssetScheme, "asset");
  // The origins are constants of their own; these two lines keep them in step with the scheme
  // constants.
  EXPECT_TRUE(std::string_view(kAssetOrigin).starts_with(std::string(kAssetScheme) + "://"));
  EXPECT_TRUE(std::string_view(kIpcOrigin).starts_with(std::string(kIpcScheme) + "://"));
}

TEST(VelloquinConfig, LoadsTheInterfaceFromTheDevelopmentAddress) {
  auto config = velloquin_config();
  ASSERT_TRUE(config.has_value());
  ASSERT_TRUE(config->build.dev_url.has_value());
  // The text form ends in the path "/", while the origin stops after the port.
  EXPECT_EQ(config->build.dev_url->text(), "http://localhost:1420/");
  EXPECT_EQ(config->build.dev_url->origin(), "http://localhost:1420");
  EXPECT_EQ(config->build.frontend_dist, "../dist");
  EXPECT_EQ(config->bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                            "icons/128x128@2x.png", "icons/icon.ico"}));
}

TEST(VelloquinConfig, PackageInformationParsesTheVersion) {
  auto package = velloquin_package_info();
  ASSERT_TRUE(package.has_value()) << package.error();
  EXPECT_EQ(package->name, "Velloquin");
  // "0.1.0" gives the three numbers and leaves both text parts empty.
  EXPECT_EQ(package->version, (SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_EQ(package->description, "Local-first sprite sheet and animation frame preparation");
  EXPECT_EQ(package->package_name, "velloquin");
  EXPECT_FALSE(package->authors.empty());
}

}  // namespace
}  // namespace velloquin::config
