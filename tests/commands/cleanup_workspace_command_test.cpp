/*
 * Runs cleanup_workspace through the dispatcher against real directories: a workspace made by
 * create_workspace is deleted with its contents, and directories that do not qualify are refused
 * and left in place. The fixture's cleanup() waits for the reply, so the file system checks after
 * it see the finished result.
 */
#include "commands/cleanup_workspace_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/command_harness.hpp"
#include "support/scratch_env.hpp"
#include "workspace/create_workspace.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::commands::testing {
namespace {

using json::Value;
using velloquin::testing::ScratchEnvTest;

class CleanupWorkspaceCommand : public ScratchEnvTest {
 protected:
  InvokeReply cleanup(const std::filesystem::path& path) {
    return harness_.dispatch("cleanup_workspace", object({{"path", Value(path.string())}})).get();
  }
  CommandHarness harness_;
};

TEST_F(CleanupWorkspaceCommand, RemovesAnOwnedWorkspaceAndAnswersNull) {
  auto workspace = workspace::create_workspace();
  ASSERT_TRUE(workspace);
  // A nested file makes the directory non-empty, so removal has to be recursive to pass.
  std::filesystem::create_directories(*workspace / "frames");
  velloquin::testing::write_text(*workspace / "frames" / "1.png", "x");
  EXPECT_EQ(describe(cleanup(*workspace)), "ok null");
  EXPECT_FALSE(std::filesystem::exists(*workspace));
}

TEST_F(CleanupWorkspaceCommand, RefusesWhatIsNotOurs) {
  auto root = workspace::workspace_root();
  ASSERT_TRUE(root);
  // Lies directly under the workspace root, yet must be refused: location alone is not enough.
  const auto unmarked = *root / "unmarked";
  std::filesystem::create_directories(unmarked);
  const auto outside = scratch_.path() / "outside";
  std::filesystem::create_directories(outside);
  // The reverse case: a directory holding this file is still refused, so the file alone is not
  // enough either.
  velloquin::testing::write_text(outside / ".velloquin-workspace", "Velloquin managed workspace\n");
  const InvokeReply not_ours =
      error_object(ErrorCode::unsafe_path, "Refusing to access a directory Velloquin does not own.");
  EXPECT_EQ(describe(cleanup(unmarked)), describe(not_ours));
  EXPECT_EQ(describe(cleanup(outside)), describe(not_ours));
  EXPECT_EQ(describe(cleanup(*root)), describe(not_ours));
  EXPECT_TRUE(std::filesystem::exists(unmarked));
  EXPECT_TRUE(std::filesystem::exists(outside / ".velloquin-workspace"));
}

}  // namespace
}  // namespace velloquin::commands::testing
