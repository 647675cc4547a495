/*
 * Checks that the startup sweep for leftover workspaces writes nothing when it succeeds and a
 * single warning line, without the error's detail, when it fails.
 */
#include "workspace/startup_cleanup.hpp"

#include <sstream>

#include "support/workspace_test_support.hpp"

namespace velloquin::workspace {
namespace {

TEST(StartupCleanup, WarningLineCarriesTheMessageOnly) {
  const AppError error = error::app_error_with_detail(
      ErrorCode::access_denied, "A filesystem operation failed.", "Operation not permitted (os error 1)");
  EXPECT_EQ(startup_cleanup_warning_line(error),
            "Velloquin startup cleanup warning: A filesystem operation failed.\n");
}

TEST_F(WorkspaceTest, StartupSweepIsSilentOnSuccessAndWarnsOnceOnFailure) {
  marked_folder(root() / "old");
  // Back-dates the folder by 2 * 86400 = 172800 seconds, two days, which is old enough for the
  // sweep to remove it.
  testing::set_last_write(root() / "old", {platform::system_now().seconds - 2 * 86'400, 0});
  std::ostringstream quiet;
  cleanup_stale_workspaces_at_startup(quiet);
  EXPECT_EQ(quiet.str(), "");
  EXPECT_FALSE(fs::exists(root() / "old"));

  // The quiet sweep has to run before this: with neither variable set the root cannot be resolved,
  // so the sweep fails.
  testing::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  testing::ScopedEnv home("HOME", std::nullopt);
  std::ostringstream warned;
  cleanup_stale_workspaces_at_startup(warned);
  EXPECT_EQ(warned.str(),
            "Velloquin startup cleanup warning: The Windows cache directory could not be resolved.\n");
}

}  // namespace
}  // namespace velloquin::workspace
