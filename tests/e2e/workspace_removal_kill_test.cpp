// The program killed (SIGKILL) right after each removal that cleanup_workspace makes, at every occurrence,
// stopped there by the stand-in preloaded into it (support/stop_at_call.c). After every kill the workspace
// is gone, or still carries its marker, so that the next clean-up (or the start-up sweep, once it is old)
// recognises it and removes the rest, or, killed between the marker's removal and its own, is an empty
// folder: never an unmarked folder that still holds frames, which nothing would ever remove.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/automation_calls.hpp"
#include "support/stopped_host.hpp"
#include "support/workspace_test_support.hpp"
#include "workspace/names.hpp"
#include "workspace/remove_workspace.hpp"

namespace velloquin::workspace {
namespace {

namespace fs = std::filesystem;

// A workspace as an extraction with previews leaves it: frames, thumbnails and previews in their folders
// and a few files beside the marker, so that the marker is not the only entry a listing can give last.
void fill_like_an_extraction(const fs::path& workspace) {
  for (const char* folder : {"frames", "thumbnails", "processed-previews"}) {
    fs::create_directories(workspace / folder);
    for (int i = 1; i <= 3; ++i)
      velloquin::testing::write_text(workspace / folder / ("f" + std::to_string(i) + ".png"), "png");
  }
  for (const char* file : {"a.txt", "b.txt", "c.txt", "d.txt"})
    velloquin::testing::write_text(workspace / file, "x");
}

std::string cleanup_line(const fs::path& workspace) {
  return commands::testing::call_line(
      1, "cleanup_workspace", "{\"path\":" + commands::testing::json_quoted(workspace.string()) + "}");
}

class WorkspaceRemovalKill : public WorkspaceTest {};

TEST_F(WorkspaceRemovalKill, AKilledCleanUpLeavesTheWorkspaceMarkedOrGone) {
  const fs::path learn = new_workspace();
  fill_like_an_extraction(learn);
  commands::testing::StopOptions whole;
  whole.watched = fs::canonical(root());
  fs::create_directories(scratch_.path() / "learn");
  const commands::testing::StoppedRun run =
      commands::testing::run_host_stopped(scratch_.path() / "learn", cleanup_line(learn), whole);
  ASSERT_FALSE(run.killed);
  ASSERT_FALSE(fs::exists(learn));
  int removals = 0;
  for (const commands::testing::WatchedCall& call : run.calls) removals += call.kind == "unlink" ? 1 : 0;
  // Every file and folder of the workspace, the marker and the workspace itself.
  ASSERT_EQ(removals, 3 * 4 + 4 + 2);

  for (int n = 1; n <= removals; ++n) {
    SCOPED_TRACE("killed after removal " + std::to_string(n));
    const fs::path workspace = new_workspace();
    fill_like_an_extraction(workspace);
    const fs::path work = scratch_.path() / ("point-" + std::to_string(n));
    fs::create_directories(work);
    commands::testing::StopOptions stop = whole;
    stop.stop_at = "unlink:" + std::to_string(n);
    ASSERT_TRUE(commands::testing::run_host_stopped(work, cleanup_line(workspace), stop).killed);
    if (!fs::exists(workspace)) continue;
    if (fs::is_empty(workspace)) {
      // Killed between the marker's removal and the folder's: nothing of the workspace is left in it.
      EXPECT_EQ(n, removals - 1);
      continue;
    }
    EXPECT_TRUE(fs::is_regular_file(workspace / kMarkerFileName));
    // The next clean-up finishes what the killed one began.
    auto removed = remove_workspace(workspace);
    EXPECT_TRUE(removed.has_value()) << removed.error().message;
    EXPECT_FALSE(fs::exists(workspace));
  }
}

}  // namespace
}  // namespace velloquin::workspace
