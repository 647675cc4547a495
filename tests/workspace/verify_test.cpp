/*
 * Exercises the checks that decide whether a path is a workspace or frame under the managed root.
 * Paths are resolved first and judged by where they end up, so links and .. steps count by their
 * target. A workspace needs a marker, a frame must be a regular file under the root, and the owner
 * lookup applies both rules. A file that is already open is checked through its handle, because
 * its path can change meaning after it was verified.
 */
#include "workspace/verify.hpp"

#include "support/workspace_test_support.hpp"

namespace velloquin::workspace {
namespace {

// Gives each test a marked workspace with one frame under the root, and a marked folder with a
// frame outside it.
class VerifyTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    workspace_ = new_workspace();
    // Successful checks return resolved paths, so expected values are built from this path and not
    // from the one first created.
    canonical_workspace_ = fs::canonical(workspace_);
    fs::create_directory(workspace_ / "frames");
    testing::write_text(workspace_ / "frames" / "frame_0001.png", "png");
    // This folder has a marker too, so a refusal here rests on its location and not on a missing
    // marker.
    outside_ = marked_folder(scratch_.path() / "outside");
    testing::write_text(outside_ / "frame.png", "png");
  }

  fs::path workspace_;
  fs::path canonical_workspace_;
  fs::path outside_;
};

TEST_F(VerifyTest, OwnedWorkspaceAcceptsEveryFormThatResolvesIntoAMarkedFolder) {
  fs::create_directory_symlink(workspace_, scratch_.path() / "link-into-root");
  struct Case {
    fs::path given;
    const char* why;
  };
  for (const Case& c : {
           Case{workspace_, "as created"},
           Case{workspace_ / "frames" / "..", "with .."},
           Case{root() / ".." / "workspaces" / workspace_.filename(), "with .. through the root"},
           Case{scratch_.path() / "link-into-root", "a link from outside, judged by its target"},
       }) {
    auto verified = verify_owned_workspace(c.given);
    ASSERT_TRUE(verified.has_value()) << c.why << ": " << verified.error().message;
    EXPECT_EQ(*verified, canonical_workspace_) << c.why;
  }
}

TEST_F(VerifyTest, OwnedWorkspaceRefusesWhatIsNotOursUnderTheRoot) {
  marked_folder(root().parent_path() / "workspaces-evil" / "x");  // a text prefix of the root, not under it
  // By name this lies under the root, and its target has a marker; only resolving the link shows
  // that it leads outside.
  fs::create_directory_symlink(outside_, root() / "link-out");
  fs::create_directory(root() / "unmarked");
  // A directory with the marker's name must not pass for a marker, so testing for mere existence
  // would not be enough.
  fs::create_directories(root() / "marker-is-folder" / ".velloquin-workspace");
  struct Case {
    fs::path given;
    const char* why;
  };
  // In the case that walks out, four .. steps climb from the workspace to the root, the
  // application folder, the cache home and the scratch folder, and then go down into outside.
  for (const Case& c : {
           Case{root(), "the root itself holds no marker"},
           Case{outside_, "a marked folder outside"},
           Case{root() / "link-out", "a link inside the root to a marked folder outside"},
           Case{workspace_ / ".." / ".." / ".." / ".." / "outside", ".. walking out"},
           Case{root().parent_path() / "workspaces-evil" / "x", "a sibling whose name extends the root's"},
           Case{root() / "unmarked", "no marker"},
           Case{root() / "marker-is-folder", "marker is a folder"},
           Case{workspace_ / "frames", "a folder inside a workspace"},
       }) {
    auto verified = verify_owned_workspace(c.given);
    ASSERT_FALSE(verified.has_value()) << c.why;
    // These paths all exist and resolve, so the refusal has no system error to report and its
    // detail stays empty.
    expect_error(verified.error(), ErrorCode::unsafe_path, kNotOwned, std::nullopt);
  }
}

TEST_F(VerifyTest, OwnedWorkspaceThatCannotBeCanonicalisedCarriesTheOsText) {
  // The generated name must hold a lower-case letter; without one, the upper-case path would be
  // the real workspace and would be accepted.
  std::string upper = workspace_.filename().string();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The file system here tells letter cases apart: another case names no folder at all.
  for (const fs::path& given : {root() / "missing", root() / upper}) {
    auto verified = verify_owned_workspace(given);
    ASSERT_FALSE(verified.has_value()) << given;
    expect_error(verified.error(), ErrorCode::unsafe_path, kNotVerified, kNoSuchFile);
  }
  // The explicit length 10 keeps the leading NUL and the text after it; without it the literal
  // would end at once and leave the valid workspace path.
  auto nul = verify_owned_workspace(workspace_.string() + std::string("\0/../../..", 10));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().message, kNotVerified);
}

TEST_F(VerifyTest, ManagedFrameAcceptsRegularFilesUnderTheRoot) {
  // The link's target is also under the root, so the alias is accepted, but the result names the
  // target.
  fs::create_symlink(workspace_ / "frames" / "frame_0001.png", workspace_ / "frames" / "alias.png");
  const fs::path expected = canonical_workspace_ / "frames" / "frame_0001.png";
  for (const fs::path& given :
       {workspace_ / "frames" / "frame_0001.png", workspace_ / "frames" / ".." / "frames" / "frame_0001.png",
        workspace_ / "frames" / "alias.png"}) {
    auto verified = verify_managed_frame(given);
    ASSERT_TRUE(verified.has_value()) << given;
    EXPECT_EQ(*verified, expected) << given;
  }
  // No marker is needed for a frame.
  fs::remove(workspace_ / ".velloquin-workspace");
  EXPECT_TRUE(verify_managed_frame(workspace_ / "frames" / "frame_0001.png").has_value());
}

TEST_F(VerifyTest, ManagedFrameRefusals) {
  fs::create_symlink(outside_ / "frame.png", workspace_ / "frames" / "link-out.png");
  // The frames folder is under the root and is refused for not being a regular file; the file
  // paths are refused for resolving outside.
  for (const fs::path& given : {workspace_ / "frames", root(), outside_ / "frame.png",
                                workspace_ / ".." / ".." / ".." / ".." / "outside" / "frame.png",
                                workspace_ / "frames" / "link-out.png"}) {
    auto verified = verify_managed_frame(given);
    ASSERT_FALSE(verified.has_value()) << given;
    expect_error(verified.error(), ErrorCode::unsafe_path, kFrameNotManaged, std::nullopt);
  }
  auto missing = verify_managed_frame(workspace_ / "frames" / "frame_9999.png");
  ASSERT_FALSE(missing.has_value());
  expect_error(missing.error(), ErrorCode::unsafe_path, kFrameNotVerified, kNoSuchFile);
}

TEST_F(VerifyTest, AnOpenedFrameMustLieUnderTheRootWhereTheSystemHoldsIt) {
  // no_follow guards the last path component only, so a link in a parent folder is still followed,
  // as the swap below shows.
  auto inside = platform::open_file(workspace_ / "frames" / "frame_0001.png", platform::Links::no_follow);
  ASSERT_TRUE(inside.has_value());
  EXPECT_TRUE(confirm_opened_managed_frame(*inside).has_value());

  // The frames folder swapped for a link after the frame was verified: the open follows it outside.
  fs::rename(workspace_ / "frames", workspace_ / "frames-away");
  // The outside folder needs a frame of the same name, or the open would fail before the handle
  // could be checked.
  fs::create_directories(outside_ / "frames");
  testing::write_text(outside_ / "frames" / "frame_0001.png", "png");
  fs::create_directory_symlink(outside_ / "frames", workspace_ / "frames");
  auto swapped = platform::open_file(workspace_ / "frames" / "frame_0001.png", platform::Links::no_follow);
  ASSERT_TRUE(swapped.has_value());
  auto refused = confirm_opened_managed_frame(*swapped);
  ASSERT_FALSE(refused.has_value());
  expect_error(refused.error(), ErrorCode::unsafe_path, kFrameNotManaged, std::nullopt);

  // This folder is still under the root and opens without error, so the refusal comes from its not
  // being a regular file.
  auto folder = platform::open_file(workspace_ / "frames-away", platform::Links::no_follow);
  ASSERT_TRUE(folder.has_value());
  EXPECT_FALSE(confirm_opened_managed_frame(*folder).has_value());
}

TEST_F(VerifyTest, OwningWorkspaceOfAFrame) {
  auto owned = owning_workspace_of_frame(workspace_ / "frames" / "frame_0001.png");
  ASSERT_TRUE(owned.has_value()) << owned.error().message;
  EXPECT_EQ(owned->frame, canonical_workspace_ / "frames" / "frame_0001.png");
  EXPECT_EQ(owned->workspace, canonical_workspace_);

  // A file directly in the root passes as a frame, but the folder holding it is the root, which
  // has no marker, so the ownership check refuses it.
  testing::write_text(root() / "loose.png", "png");
  auto loose = owning_workspace_of_frame(root() / "loose.png");
  ASSERT_FALSE(loose.has_value());
  expect_error(loose.error(), ErrorCode::unsafe_path, kNotOwned, std::nullopt);

  fs::remove(workspace_ / ".velloquin-workspace");
  auto unmarked = owning_workspace_of_frame(workspace_ / "frames" / "frame_0001.png");
  ASSERT_FALSE(unmarked.has_value());
  expect_error(unmarked.error(), ErrorCode::unsafe_path, kNotOwned, std::nullopt);

  // The frame check comes before the ownership check, so the marker beside this file does not
  // matter and the error is the frame's.
  auto outside = owning_workspace_of_frame(outside_ / "frame.png");
  ASSERT_FALSE(outside.has_value());
  expect_error(outside.error(), ErrorCode::unsafe_path, kFrameNotManaged, std::nullopt);
}

}  // namespace
}  // namespace velloquin::workspace
