/*
 * Copies and shares small file trees in a scratch folder and compares the result with the source,
 * by content and, for sharing, by inode number. The first tests cover copy_tree_synced: nested
 * folders, a missing source, a taken destination, a link loop, a pipe, and the order in which
 * failures are answered when several workers copy at once. The last test puts share_tree_synced
 * through the same kinds of case and adds a source on another file system. Failures are told apart
 * by the operating system's error text in the detail, so the expected strings use Linux error
 * numbers.
 */
#include "export/copy_tree.hpp"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory_listing.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
using velloquin::testing::read_text;
using velloquin::testing::write_text;

// Keys are relative to the root, so two trees in different places compare equal. A folder maps to
// an empty string, which keeps empty folders in the comparison.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    out[fs::relative(entry.path(), root).string()] = entry.is_directory() ? "" : read_text(entry.path());
  }
  return out;
}

class CopyTreeTest : public ::testing::Test {
 protected:
  velloquin::testing::ScratchFolder scratch_;
  // Initialised from scratch_, so it has to stay declared after it.
  fs::path root_ = scratch_.path();
};

TEST_F(CopyTreeTest, CopiesAFileAndANestedFolder) {
  write_text(root_ / "sheet.png", "sheet bytes");
  ASSERT_TRUE(copy_tree_synced(root_ / "sheet.png", root_ / "artifact-0"));
  EXPECT_EQ(read_text(root_ / "artifact-0"), "sheet bytes");

  fs::create_directories(root_ / "frames" / "deeper" / "empty");
  // A file of 3 MiB (3 << 20 bytes) beside a one-byte one, so large and tiny files go through the
  // same copy.
  write_text(root_ / "frames" / "frame_000001.png", std::string(3 << 20, 'a'));
  write_text(root_ / "frames" / "deeper" / "x", "x");
  ASSERT_TRUE(copy_tree_synced(root_ / "frames", root_ / "artifact-1"));
  EXPECT_EQ(contents(root_ / "artifact-1"), contents(root_ / "frames"));
}

TEST_F(CopyTreeTest, FailuresComeThroughTheFilesystemConversion) {
  auto missing = copy_tree_synced(root_ / "nothing", root_ / "copy");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  EXPECT_EQ(missing.error().message, "A filesystem operation failed.");

  // The destination is always new: an existing one is not written into.
  write_text(root_ / "file", "new");
  write_text(root_ / "taken", "old");
  auto taken = copy_tree_synced(root_ / "file", root_ / "taken");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().detail, "File exists (os error 17)");
  EXPECT_EQ(read_text(root_ / "taken"), "old");
}

TEST_F(CopyTreeTest, LinkLoopEndsTheCopy) {
  fs::create_directories(root_ / "tree" / "a");
  write_text(root_ / "tree" / "a" / "f", "f");
  // Following the link leads back to the top of the tree, so a walk that follows links finds no
  // end of its own. The expected error is ELOOP, the system's limit on links in one path.
  fs::create_directory_symlink(root_ / "tree", root_ / "tree" / "a" / "loop");
  auto copied = copy_tree_synced(root_ / "tree", root_ / "copy");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().detail, "Too many levels of symbolic links (os error 40)");
}

TEST_F(CopyTreeTest, APipeInTheTreeIsRefusedInsteadOfWaitedOn) {
  fs::create_directories(root_ / "tree");
  // Opening a pipe for reading normally blocks until a writer appears, and none does here.
  ASSERT_EQ(::mkfifo((root_ / "tree" / "pipe").c_str(), 0600), 0);
  auto copied = copy_tree_synced(root_ / "tree", root_ / "copy");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().detail, "Invalid argument (os error 22)");
}

// Files are copied side by side, but what the copy answers is what a one-by-one copy would: the
// first failure in listing order, with every file listed before it copied.
TEST_F(CopyTreeTest, SideBySideCopiesAnswerTheFirstFailureInListingOrder) {
  fs::create_directories(root_ / "tree");
  for (int i = 0; i < 60; ++i)
    write_text(root_ / "tree" / ("frame_" + std::to_string(i) + ".png"), std::to_string(i));
  ASSERT_EQ(::mkfifo((root_ / "tree" / "pipe").c_str(), 0600), 0);
  fs::create_symlink(root_ / "nowhere", root_ / "tree" / "dangling");

  const auto listed = platform::list_directory(root_ / "tree");
  ASSERT_TRUE(listed);
  // A name that is not listed would give the listing's size. Both names asked for were created
  // above.
  const auto position = [&](const std::string& name) {
    return std::find(listed->begin(), listed->end(), name) - listed->begin();
  };
  const bool pipe_first = position("pipe") < position("dangling");
  auto copied = copy_tree_synced(root_ / "tree", root_ / "copy", {.workers = 4});
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().detail,
            pipe_first ? "Invalid argument (os error 22)" : "No such file or directory (os error 2)");
  const auto first_failure = std::min(position("pipe"), position("dangling"));
  // Neither failing entry lies before this index, so each name compared here is one of the sixty
  // regular files.
  for (std::ptrdiff_t i = 0; i < first_failure; ++i) {
    EXPECT_EQ(read_text(root_ / "copy" / (*listed)[i]), read_text(root_ / "tree" / (*listed)[i]))
        << (*listed)[i];
  }
}

std::uint64_t inode_of(const fs::path& path) {
  struct stat st {};
  // lstat looks at the name itself rather than at what a link points to. If it fails, the
  // expectation is recorded and the zeroed struct gives inode 0.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Already flushed files are given a second name where the file system allows it, which writes nothing;
// what the new tree holds, and how a failure reads, are the copy's.
TEST_F(CopyTreeTest, SharingLinksFilesWhereItCanAndOtherwiseCopies) {
  fs::create_directories(root_ / "frames" / "deeper");
  write_text(root_ / "frames" / "frame_000001.png", "one");
  write_text(root_ / "frames" / "deeper" / "x", "x");
  ASSERT_TRUE(share_tree_synced(root_ / "frames", root_ / "artifact-1", {.workers = 2}));
  EXPECT_EQ(contents(root_ / "artifact-1"), contents(root_ / "frames"));
  // Equal inode numbers on one file system mean two names for the same file, which equal contents
  // alone would not show.
  EXPECT_EQ(inode_of(root_ / "artifact-1" / "frame_000001.png"), inode_of(root_ / "frames" / "frame_000001.png"));
  EXPECT_EQ(inode_of(root_ / "artifact-1" / "deeper" / "x"), inode_of(root_ / "frames" / "deeper" / "x"));

  // A link is followed, as by the copy: the new tree holds a file, not a second link.
  write_text(root_ / "target", "through a link");
  fs::create_directories(root_ / "linked");
  fs::create_symlink(root_ / "target", root_ / "linked" / "link");
  ASSERT_TRUE(share_tree_synced(root_ / "linked", root_ / "artifact-2"));
  // symlink_status does not follow links. A plain is_regular_file on the path would also accept a
  // link to a file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "artifact-2" / "link")));
  EXPECT_EQ(read_text(root_ / "artifact-2" / "link"), "through a link");

  write_text(root_ / "sheet.png", "sheet");
  write_text(root_ / "taken", "old");
  auto taken = share_tree_synced(root_ / "sheet.png", root_ / "taken");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().detail, "File exists (os error 17)");
  EXPECT_EQ(read_text(root_ / "taken"), "old");
  ASSERT_FALSE(share_tree_synced(root_ / "nothing", root_ / "copy"));

  // Another file system cannot share a file: it is copied.
  const fs::path other_volume = "/dev/shm";
  struct stat here {}, there {};
  // The device numbers tell whether the two folders lie on different file systems. Skipping here
  // gives up just the last case, since the expectations above have already run.
  if (::stat(root_.c_str(), &here) != 0 || ::stat(other_volume.c_str(), &there) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system to copy from";
  }
  // The process id keeps test processes running at the same time out of each other's folder, which
  // lies outside the scratch folder.
  fs::path elsewhere = other_volume / ("velloquin-share-" + std::to_string(::getpid()));
  fs::create_directories(elsewhere);
  write_text(elsewhere / "sheet.png", "far sheet");
  // The outcome is kept as a bool so that the outside folder is removed before an assertion can
  // leave the test.
  const bool shared = static_cast<bool>(share_tree_synced(elsewhere / "sheet.png", root_ / "artifact-0"));
  fs::remove_all(elsewhere);
  ASSERT_TRUE(shared);
  EXPECT_EQ(read_text(root_ / "artifact-0"), "far sheet");
}

}  // namespace
}  // namespace velloquin::export_
