/*
 * Checks what remove_workspace deletes, what it refuses and what it must leave alone. A path is
 * accepted only when it resolves to a marked folder below the root, and links inside a workspace
 * are removed without touching their targets.
 */
#include "workspace/remove_workspace.hpp"

#include "support/workspace_test_support.hpp"

namespace velloquin::workspace {
namespace {

TEST_F(WorkspaceTest, RemovesTheWholeWorkspaceButNeverFollowsLinksInside) {
  const fs::path workspace = new_workspace();
  fs::create_directories(workspace / "frames");
  testing::write_text(workspace / "frames" / "frame_0001.png", "png");
  const fs::path outside = scratch_.path() / "user-folder";
  fs::create_directory(outside);
  testing::write_text(outside / "keep.png", "mine");
  // One link to a folder and one to a file, at different depths, so both kinds are met during the
  // removal.
  fs::create_directory_symlink(outside, workspace / "frames" / "link-out");
  fs::create_symlink(outside / "keep.png", workspace / "thumb-link.png");

  ASSERT_TRUE(remove_workspace(workspace).has_value());
  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(workspace)));
  EXPECT_EQ(testing::read_text(outside / "keep.png"), "mine");

  // The path no longer resolves, so a second removal is an error and not a silent success.
  auto again = remove_workspace(workspace);
  ASSERT_FALSE(again.has_value());
  expect_error(again.error(), ErrorCode::unsafe_path, kNotVerified, kNoSuchFile);
}

TEST_F(WorkspaceTest, RemovalThroughALinkRemovesTheOwnedTarget) {
  const fs::path workspace = new_workspace();
  const fs::path link = scratch_.path() / "link-to-workspace";
  fs::create_directory_symlink(workspace, link);
  ASSERT_TRUE(remove_workspace(link).has_value());
  EXPECT_FALSE(fs::exists(workspace));
}

TEST_F(WorkspaceTest, RefusedRemovalChangesNothing) {
  ASSERT_TRUE(fs::create_directories(root() / "unmarked"));
  testing::write_text(root() / "unmarked" / "data", "x");
  const fs::path outside = marked_folder(scratch_.path() / "outside");
  fs::create_directory_symlink(outside, root() / "link-out");
  // Each path breaks one condition: no marker, outside the root, a link in the root that leads
  // outside, and the root itself. The marked outside folder shows that the marker alone is not
  // enough.
  for (const fs::path& given : {root() / "unmarked", outside, root() / "link-out", root()}) {
    auto removed = remove_workspace(given);
    ASSERT_FALSE(removed.has_value()) << given;
    expect_error(removed.error(), ErrorCode::unsafe_path, kNotOwned, std::nullopt);
  }
  EXPECT_TRUE(fs::exists(root() / "unmarked" / "data"));
  EXPECT_TRUE(fs::exists(outside / ".velloquin-workspace"));
  EXPECT_TRUE(fs::is_symlink(root() / "link-out"));
}

}  // namespace
}  // namespace velloquin::workspace
