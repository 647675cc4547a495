/*
 * Checks what file_status, is_directory and is_regular_file report for files, folders and links.
 * Links::follow describes what a link leads to, Links::no_follow the link itself. file_status
 * passes on the system's error, while the two yes-or-no questions answer false when the path
 * cannot be read.
 */
#include "platform/file_metadata.hpp"

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

using testing::ScratchFolder;

TEST(FileMetadata, KindsWithAndWithoutFollowingLinks) {
  ScratchFolder scratch;
  const auto dir = scratch.path() / "dir";
  const auto file = scratch.path() / "file";
  std::filesystem::create_directory(dir);
  testing::write_text(file, "12345");
  std::filesystem::create_directory_symlink(dir, scratch.path() / "to-dir");
  std::filesystem::create_symlink(file, scratch.path() / "to-file");
  std::filesystem::create_symlink(scratch.path() / "missing", scratch.path() / "dangling");

  struct Case {
    const char* name;
    bool dir_follow, dir_own, file_follow, file_own;
  };
  // A link is neither folder nor regular file when not followed, so to-dir and to-file are true
  // only in their follow column. A dangling link has nothing to follow and is false throughout,
  // just like a missing name.
  for (const Case& c : {
           Case{"dir", true, true, false, false},
           Case{"file", false, false, true, true},
           Case{"to-dir", true, false, false, false},
           Case{"to-file", false, false, true, false},
           Case{"dangling", false, false, false, false},
           Case{"missing", false, false, false, false},
       }) {
    const auto path = scratch.path() / c.name;
    EXPECT_EQ(is_directory(path, Links::follow), c.dir_follow) << c.name;
    EXPECT_EQ(is_directory(path, Links::no_follow), c.dir_own) << c.name;
    EXPECT_EQ(is_regular_file(path, Links::follow), c.file_follow) << c.name;
    EXPECT_EQ(is_regular_file(path, Links::no_follow), c.file_own) << c.name;
  }
  EXPECT_EQ(file_status(scratch.path() / "to-dir", Links::no_follow)->kind, FileKind::symlink);
  EXPECT_EQ(file_status(file, Links::follow)->size, 5u);
}

TEST(FileMetadata, LastWriteTimeIsTheEntrysOwnUnlessFollowed) {
  ScratchFolder scratch;
  const auto target = scratch.path() / "target";
  const auto link = scratch.path() / "link";
  std::filesystem::create_directory(target);
  std::filesystem::create_directory_symlink(target, link);
  testing::set_last_write(target, {1'000'000'000, 123'456'789});
  // This must stamp the link itself. If it went through to the target, it would overwrite the time
  // set just above and the followed reading below would fail.
  testing::set_last_write(link, {-86'400, 5});  // a day before the epoch
  EXPECT_EQ(file_status(link, Links::follow)->last_write, (UnixTime{1'000'000'000, 123'456'789}));
  EXPECT_EQ(file_status(link, Links::no_follow)->last_write, (UnixTime{-86'400, 5}));
}

TEST(FileMetadata, FailuresCarryTheOsError) {
  auto missing = file_status("/nonexistent/velloquin", Links::follow);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, error::IoErrorKind::not_found);
  // The text joins the system's message with the error number, ENOENT being 2 on Linux.
  EXPECT_EQ(missing.error().display(), "No such file or directory (os error 2)");

  // The part before a NUL names an existing folder; the whole path must not be taken for it.
  auto with_nul = file_status(std::string("/tmp\0/x", 7), Links::follow);
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_EQ(with_nul.error().os_code, EINVAL);
  // Even a NUL at the very end counts: without it the path would be the existing /tmp and the
  // answer true.
  EXPECT_FALSE(is_directory(std::string("/tmp\0", 5), Links::follow));
}

}  // namespace
}  // namespace velloquin::platform
