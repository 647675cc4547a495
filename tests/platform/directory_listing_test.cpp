/*
 * Checks both ways of reading a folder: list_directory, which returns all names at once, and
 * DirectoryReader, which hands out one entry per call.
 */
#include "platform/directory_listing.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

using testing::ScratchFolder;

TEST(DirectoryListing, ListsEveryEntryOnceWithoutDots) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch.path() / "folder");
  testing::write_text(scratch.path() / "file", "x");
  std::filesystem::create_symlink(scratch.path() / "missing", scratch.path() / "dangling");
  auto names = list_directory(scratch.path());
  ASSERT_TRUE(names.has_value());
  // The file system promises no order, so the names are sorted before comparing.
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"dangling", "file", "folder"}));
}

TEST(DirectoryListing, ReaderToleratesRemovalWhileReading) {
  ScratchFolder scratch;
  for (int i = 0; i < 50; ++i) testing::write_text(scratch.path() / std::to_string(i), "x");
  auto reader = DirectoryReader::open(scratch.path());
  ASSERT_TRUE(reader.has_value());
  int seen = 0;
  // Each result has two layers: the outer one is empty on an error, the inner one at the end of
  // the folder.
  for (;;) {
    auto entry = reader->next();
    ASSERT_TRUE(entry.has_value());
    if (!*entry) break;
    std::filesystem::remove(scratch.path() / (*entry)->name);
    ++seen;
  }
  // Exactly 50 means that removing entries already read made the reader neither skip nor repeat
  // one.
  EXPECT_EQ(seen, 50);
}

TEST(DirectoryListing, MissingOrFileFails) {
  ScratchFolder scratch;
  EXPECT_EQ(list_directory(scratch.path() / "missing").error().kind, error::IoErrorKind::not_found);
  testing::write_text(scratch.path() / "file", "x");
  EXPECT_EQ(list_directory(scratch.path() / "file").error().os_code, ENOTDIR);
}

}  // namespace
}  // namespace velloquin::platform
