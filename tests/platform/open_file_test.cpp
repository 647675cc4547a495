#include "platform/open_file.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/canonical_path.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

namespace fs = std::filesystem;

TEST(OpenFile, OpensAFileAndTellsWhereItReallyIs) {
  testing::ScratchFolder scratch;
  const fs::path real = *canonicalize(scratch.path());
  fs::create_directory(real / "dir");
  testing::write_text(real / "dir" / "f.txt", "hello");
  fs::create_directory_symlink(real / "dir", real / "alias");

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

  ASSERT_EQ(::mkfifo((scratch.path() / "pipe").c_str(), 0600), 0);
  auto pipe = open_file(scratch.path() / "pipe", Links::no_follow);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(descriptor_status(pipe->file)->kind, FileKind::other);
}

TEST(OpenFile, ACheckedOpenReportsWhatWasReallyOpened) {
  testing::ScratchFolder scratch;
  const fs::path real = *canonicalize(scratch.path());
  fs::create_directory(real / "dir");
  testing::write_text(real / "dir" / "f.txt", "hello");
  fs::create_directory_symlink(real / "dir", real / "alias");
  auto opened = open_file(real / "alias" / "f.txt", Links::no_follow);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->file.valid());
  EXPECT_EQ(opened->status.kind, FileKind::regular);
  EXPECT_EQ(opened->status.size, 5u);
  EXPECT_EQ(opened->location, real / "dir" / "f.txt");

  fs::create_symlink(real / "dir" / "f.txt", real / "link");
  auto link = open_file(real / "link", Links::no_follow);
  ASSERT_FALSE(link.has_value());
  EXPECT_EQ(link.error().os_code, ELOOP);
  ASSERT_EQ(::mkfifo((real / "pipe").c_str(), 0600), 0);
  auto pipe = open_file(real / "pipe", Links::no_follow);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_EQ(pipe->status.kind, FileKind::other);
}

}  // namespace
}  // namespace velloquin::platform
