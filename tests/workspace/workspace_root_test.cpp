/*
 * Checks how the workspace root is found from the environment and created on disk. XDG_CACHE_HOME
 * is used when it is an absolute path, otherwise the .cache folder under HOME. A root that cannot
 * be resolved and one that cannot be created give different errors.
 */
#include "workspace/workspace_root.hpp"

#include "support/workspace_test_support.hpp"

namespace velloquin::workspace {
namespace {

using testing::ScopedEnv;

TEST_F(WorkspaceTest, RootIsBuiltUnderTheCacheHomeAndCreatedEveryTime) {
  auto resolved = workspace_root();
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, root());
  EXPECT_TRUE(fs::is_directory(root()));
  // Removes the whole cache home, so the second call has to rebuild each level and cannot rely on
  // the first.
  fs::remove_all(cache_home_);
  ASSERT_TRUE(workspace_root().has_value());
  EXPECT_TRUE(fs::is_directory(root()));
  EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(WorkspaceTest, RootFallsBackToTheHomeCacheFolder) {
  // A relative value is ignored and not joined to the current directory, so HOME decides.
  ScopedEnv relative("XDG_CACHE_HOME", "relative/cache");
  ScopedEnv home("HOME", scratch_.path().string());
  auto resolved = workspace_root();
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(*resolved, scratch_.path() / ".cache" / "com.dorva.velloquin" / "workspaces");
}

TEST_F(WorkspaceTest, UnresolvableRootIsInternalWithoutDetail) {
  ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  auto resolved = workspace_root();
  ASSERT_FALSE(resolved.has_value());
  expect_error(resolved.error(), ErrorCode::internal, "The Windows cache directory could not be resolved.",
               std::nullopt);
}

TEST_F(WorkspaceTest, RootThatCannotBeCreatedGoesThroughTheFilesystemConversion) {
  testing::write_text(scratch_.path() / "plain-file", "x");
  // A regular file stands where a parent folder is needed, so creating the root fails with system
  // error 20.
  ScopedEnv cache("XDG_CACHE_HOME", (scratch_.path() / "plain-file").string());
  auto resolved = workspace_root();
  ASSERT_FALSE(resolved.has_value());
  expect_error(resolved.error(), ErrorCode::internal, "A filesystem operation failed.",
               "Not a directory (os error 20)");
}

}  // namespace
}  // namespace velloquin::workspace
