/*
 * Opens files through open_file on real scratch folders and checks three things about the result:
 * the descriptor, the status taken with it, and the location, which is the path with its links
 * resolved. The helper aliased_file lays out one file reachable through a linked folder, so that
 * the path asked for and the location reported differ. The tests then vary the last component
 * between a file, a link, a pipe and a missing name, under both rules for links.
 */
#include "platform/open_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/canonical_path.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

namespace fs = std::filesystem;

// dir/f.txt holding "hello" and alias, a link to dir, in the scratch folder; its canonical path.
fs::path aliased_file(const testing::ScratchFolder& scratch) {
  // Canonical from the start, because the location reported by open_file has its links resolved: a
  // scratch folder that itself lay behind a link would make the comparisons fail.
  const fs::path real = *canonicalize(scratch.path());
  fs::create_directory(real / "dir");
  testing::write_text(real / "dir" / "f.txt", "hello");
  fs::create_directory_symlink(real / "dir", real / "alias");
  return real;
}

TEST(OpenFile, OpensAFileAndTellsWhereItReallyIs) {
  testing::ScratchFolder scratch;
  const fs::path real = aliased_file(scratch);

  // The link here is a folder in the middle of the path. Links::no_follow concerns the last
  // component only, so the open succeeds.
  auto file = open_file(real / "alias" / "f.txt", Links::no_follow);
  ASSERT_TRUE(file.has_value());
  auto status = descriptor_status(file->file);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, FileKind::regular);
  EXPECT_EQ(status->size, 5u);
  EXPECT_EQ(file->location, real / "dir" / "f.txt");
}

TEST(OpenFile, RefusesALinkAsTheLastComponentAndDoesNotWaitOnAPipe) {
  testing::ScratchFolder scratch;
  testing::write_text(scratch.path() / "f.txt", "x");
  fs::create_symlink(scratch.path() / "f.txt", scratch.path() / "link");
  EXPECT_FALSE(open_file(scratch.path() / "link", Links::no_follow).has_value());
  EXPECT_FALSE(open_file(scratch.path() / "missing", Links::no_follow).has_value());

  // Nobody has this pipe open for writing. A plain blocking open for reading would wait for a
  // writer and hang the test.
  ASSERT_EQ(::mkfifo((scratch.path() / "pipe").c_str(), 0600), 0);
  auto pipe = open_file(scratch.path() / "pipe", Links::no_follow);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(descriptor_status(pipe->file)->kind, FileKind::other);
}

TEST(OpenFile, ACheckedOpenReportsWhatWasReallyOpened) {
  testing::ScratchFolder scratch;
  const fs::path real = aliased_file(scratch);
  auto opened = open_file(real / "alias" / "f.txt", Links::no_follow);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->file.valid());
  EXPECT_EQ(opened->status.kind, FileKind::regular);
  EXPECT_EQ(opened->status.size, 5u);
  EXPECT_EQ(opened->location, real / "dir" / "f.txt");

  fs::create_symlink(real / "dir" / "f.txt", real / "link");
  auto link = open_file(real / "link", Links::no_follow);
  ASSERT_FALSE(link.has_value());
  // ELOOP tells a refused link from a missing file, which would give ENOENT.
  EXPECT_EQ(link.error().os_code, ELOOP);
  ASSERT_EQ(::mkfifo((real / "pipe").c_str(), 0600), 0);
  auto pipe = open_file(real / "pipe", Links::no_follow);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(pipe->status.kind, FileKind::other);
}

// Either rule for the last component; whichever is asked, the descriptor that comes back blocks on reads
// and is not inherited by child processes.
TEST(OpenFile, FollowsALastLinkOnlyWhenAskedAndGivesABlockingCloseOnExecDescriptor) {
  testing::ScratchFolder scratch;
  const fs::path real = aliased_file(scratch);
  fs::create_symlink(real / "dir" / "f.txt", real / "link");
  for (const Links links : {Links::follow, Links::no_follow}) {
    // Under follow the last component is itself a link; under no_follow only the folder before it
    // is. Both end at the same file.
    auto opened = open_file(real / (links == Links::follow ? "link" : "alias/f.txt"), links);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->location, real / "dir" / "f.txt");
    // An open that does not wait on pipes needs O_NONBLOCK, so the flag has to be gone again by
    // the time the caller gets the descriptor.
    EXPECT_EQ(::fcntl(opened->file.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(opened->file.get(), F_GETFD) & FD_CLOEXEC, 0);
  }
}

}  // namespace
}  // namespace velloquin::platform
