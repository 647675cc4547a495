/*
 * Checks how a workspace's output folders are cleared, both before an extraction and after a
 * failed one. The tests fill a workspace with old output and place links to a folder outside it,
 * then look at what is left on disk. Links must be removed as links, so the outside file has to
 * survive every time. A discard hands back the original error unless the cleanup itself fails, in
 * which case a new error carries both.
 */
#include "media/extraction_folders.hpp"

#include <gtest/gtest.h>

#include "support/workspace_test_support.hpp"

namespace velloquin::media {
namespace {

namespace fs = std::filesystem;

class ExtractionFolders : public workspace::WorkspaceTest {
 protected:
  // An earlier extraction's output, a preview, and a folder of someone else's files that a link points to.
  fs::path used_workspace() {
    const fs::path ws = new_workspace();
    for (const char* folder : {"frames", "thumbnails", "processed-previews"}) {
      fs::create_directories(ws / folder);
      testing::write_text(ws / folder / "old.png", "old");
    }
    testing::write_text(ws / "keep.txt", "mine");
    fs::create_directories(outside_);
    testing::write_text(outside_ / "precious.png", "precious");
    return ws;
  }

  fs::path outside_ = scratch_.path() / "outside";
};

TEST_F(ExtractionFolders, ResetLeavesOneEmptyFramesFolder) {
  const fs::path ws = used_workspace();
  // A recursive removal has to unlink this without descending into it, or precious.png would be
  // lost.
  fs::create_symlink(outside_, ws / "frames" / "link-to-outside");
  auto frames = reset_extraction_folders(ws);
  ASSERT_TRUE(frames.has_value()) << frames.error().message;
  EXPECT_EQ(*frames, fs::canonical(ws) / "frames");
  EXPECT_TRUE(fs::is_directory(*frames));
  EXPECT_TRUE(fs::is_empty(*frames));
  // Only frames is made again; the other two folders stay absent after a reset.
  EXPECT_FALSE(fs::exists(ws / "thumbnails"));
  EXPECT_FALSE(fs::exists(ws / "processed-previews"));
  // The marker file and keep.txt show that the reset removes particular folders and does not empty
  // the workspace.
  EXPECT_TRUE(fs::exists(ws / ".velloquin-workspace"));
  EXPECT_EQ(testing::read_text(ws / "keep.txt"), "mine");
  EXPECT_EQ(testing::read_text(outside_ / "precious.png"), "precious");
}

TEST_F(ExtractionFolders, LinksInTheirPlaceAreRemovedNotFollowed) {
  const fs::path ws = used_workspace();
  // The real folders have to go first, because a link cannot be created under a name that is
  // taken.
  fs::remove_all(ws / "frames");
  fs::remove_all(ws / "thumbnails");
  fs::create_directory_symlink(outside_, ws / "frames");
  // One that points nowhere still stands in the way.
  fs::create_symlink(scratch_.path() / "nowhere", ws / "thumbnails");
  auto frames = reset_extraction_folders(ws);
  ASSERT_TRUE(frames.has_value()) << frames.error().message;
  EXPECT_FALSE(fs::is_symlink(*frames));
  EXPECT_TRUE(fs::is_empty(*frames));
  // fs::exists on the path alone follows the link and would report false for a dangling one still
  // in place; symlink_status looks at the link itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ws / "thumbnails")));
  EXPECT_EQ(testing::read_text(outside_ / "precious.png"), "precious");

  // The same after a failure.
  fs::remove_all(*frames);
  fs::create_directory_symlink(outside_, ws / "frames");
  fs::create_directory_symlink(outside_, ws / "processed-previews");
  const AppError original = error::new_app_error(ErrorCode::cancelled, "Frame extraction was cancelled.");
  EXPECT_EQ(discard_failed_extraction(ws / "frames", original), original);
  EXPECT_FALSE(fs::exists(fs::symlink_status(ws / "frames")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(ws / "processed-previews")));
  EXPECT_EQ(testing::read_text(outside_ / "precious.png"), "precious");
}

TEST_F(ExtractionFolders, ResetRefusesAFolderThatIsNotOurs) {
  // This folder is made directly, not through new_workspace.
  fs::create_directories(outside_);
  auto refused = reset_extraction_folders(outside_);
  ASSERT_FALSE(refused.has_value());
  workspace::expect_error(refused.error(), ErrorCode::unsafe_path, workspace::kNotOwned, std::nullopt);
}

TEST_F(ExtractionFolders, DiscardRemovesTheOutputAndNamesWhatItCouldNot) {
  const fs::path ws = used_workspace();
  const AppError original = app_error_with_detail(ErrorCode::extraction_failed,
                                                  "FFmpeg could not extract frames from this video.", "stderr");
  // With a complete cleanup the error comes back whole, its detail "stderr" included.
  EXPECT_EQ(discard_failed_extraction(ws / "frames", original), original);
  for (const char* folder : {"frames", "thumbnails", "processed-previews"}) EXPECT_FALSE(fs::exists(ws / folder));
  EXPECT_TRUE(fs::exists(ws / ".velloquin-workspace"));

  // The first discard removed these folders, so they are made again for the failing case.
  fs::create_directories(ws / "frames");
  fs::create_directories(ws / "thumbnails");
  testing::write_text(ws / "thumbnails" / "pinned.png", "x");
  // Root may remove anything except a file marked immutable.
  if (!testing::set_immutable(ws / "thumbnails" / "pinned.png", true)) {
    GTEST_SKIP() << "the immutable attribute is not available here";
  }
  const AppError reported = discard_failed_extraction(
      ws / "frames", error::new_app_error(ErrorCode::cancelled, "Frame extraction was cancelled."));
  // The attribute is cleared before the checks, so the scratch folder can be removed even if one
  // of them fails.
  testing::set_immutable(ws / "thumbnails" / "pinned.png", false);
  EXPECT_EQ(reported.code, ErrorCode::transaction_cleanup_failed);
  EXPECT_EQ(reported.message, "Frame extraction failed and its incomplete output could not be fully removed.");
  // The detail joins the original code and message with the cleanup error, which names the
  // thumbnails folder and not the pinned file inside it.
  EXPECT_EQ(reported.detail, "original_code=Cancelled; original=Frame extraction was cancelled.; cleanup=" +
                                 (ws / "thumbnails").string() + ": Operation not permitted (os error 1)");
  // What could be removed is gone even though the cleanup as a whole failed.
  EXPECT_FALSE(fs::exists(ws / "frames"));
}

}  // namespace
}  // namespace velloquin::media
