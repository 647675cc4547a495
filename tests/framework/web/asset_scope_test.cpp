/*
 * Checks how configured scope patterns become the folders that asset requests may read. A pattern
 * must start with the cache folder variable and end in the any-depth wildcard; one that cannot be
 * read is dropped from the allow list but closes the whole scope when it stands in the deny list.
 */
#include "framework/web/asset_scope.hpp"

#include <gtest/gtest.h>

#include "config/velloquin_config.hpp"
#include "support/scratch_env.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::framework::web {
namespace {

namespace fs = std::filesystem;

TEST(AssetScopePattern, OpensTheFolderBeforeTheAnyDepthWildcard) {
  const fs::path cache = "/c/com.dorva.velloquin";
  EXPECT_EQ(folder_of_scope_pattern("$APPCACHE/workspaces/**", cache), cache / "workspaces");
  EXPECT_EQ(folder_of_scope_pattern("$APPCACHE/a/b/**", cache), cache / "a" / "b");
  EXPECT_EQ(folder_of_scope_pattern("$APPCACHE/**", cache), cache);
  // The variable must be a whole segment, so "$APPCACHEX" fails, and dot segments, empty segments
  // or wildcards before the end fail too.
  for (const char* pattern :
       {"$APPCACHE/workspaces", "$APPCACHE/workspaces/*", "$APPCACHE/../x/**", "$APPCACHE/./x/**",
        "$APPCACHE//x/**", "$APPCACHEX/**", "$APPDATA/x/**", "/etc/**", "$APPCACHE/w*s/**", "**", ""}) {
    EXPECT_FALSE(folder_of_scope_pattern(pattern, cache).has_value()) << pattern;
  }
}

class AssetScopeTest : public testing::ScratchEnvTest {};

TEST_F(AssetScopeTest, TheConfiguredScopeIsTheWorkspaceRoot) {
  auto config = config::velloquin_config();
  ASSERT_TRUE(config.has_value());
  auto scope = resolve_asset_scope(config->security.asset_protocol, config->identifier);
  ASSERT_TRUE(scope.has_value());
  auto root = workspace::workspace_root();
  ASSERT_TRUE(root.has_value());
  // The pattern in the configuration and the workspace code find the folder separately, and this
  // check keeps them in step.
  EXPECT_EQ(scope->allow, std::vector<fs::path>{*root});
  EXPECT_TRUE(scope->deny.empty());
}

TEST_F(AssetScopeTest, IsClosedWhenOffOrWhenADenyPatternCannotBeRead) {
  config::AssetProtocolConfig asset{true, {"$APPCACHE/workspaces/**"}, {}};
  EXPECT_TRUE(resolve_asset_scope(asset, "id").has_value());
  asset.enabled = false;
  EXPECT_FALSE(resolve_asset_scope(asset, "id").has_value());
  asset.enabled = true;
  // Skipping an unreadable deny pattern would open what it was meant to close, so there is no
  // scope at all.
  asset.deny = {"$APPCACHE/workspaces/*.png"};
  EXPECT_FALSE(resolve_asset_scope(asset, "id").has_value());
  asset.deny.clear();
  // An unreadable allow pattern only grants less, so the scope exists but is empty.
  asset.allow = {"/anything/**"};
  ASSERT_TRUE(resolve_asset_scope(asset, "id").has_value());
  EXPECT_TRUE(resolve_asset_scope(asset, "id")->allow.empty());
}

TEST_F(AssetScopeTest, IsClosedWithoutACacheFolder) {
  // HOME is the fallback for the cache folder, so both variables have to be unset.
  testing::ScopedEnv no_cache("XDG_CACHE_HOME", std::nullopt);
  testing::ScopedEnv no_home("HOME", std::nullopt);
  config::AssetProtocolConfig asset{true, {"$APPCACHE/workspaces/**"}, {}};
  EXPECT_FALSE(resolve_asset_scope(asset, "id").has_value());
}

}  // namespace
}  // namespace velloquin::framework::web
