/*
 * Pins down two ways of making folders: create_directories fills in missing parents and accepts a
 * folder that is already there, while create_directory makes exactly one and fails otherwise.
 */
#include "platform/directories.hpp"

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

TEST(Directories, CreateDirectoriesMakesParentsAndToleratesFolders) {
  ScratchFolder scratch;
  const auto deep = scratch.path() / "a" / "b" / "c";
  ASSERT_TRUE(platform::create_directories(deep).has_value());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(platform::create_directories(deep).has_value());
  fs::create_directory_symlink(deep, scratch.path() / "link");
  // A link to a folder counts as a folder, both as the last part and on the way to a new one.
  EXPECT_TRUE(platform::create_directories(scratch.path() / "link").has_value());
  EXPECT_TRUE(platform::create_directories(scratch.path() / "link" / "d").has_value());
  EXPECT_TRUE(fs::is_directory(deep / "d"));
}

TEST(Directories, CreateDirectoriesRefusesFilesOnTheWay) {
  ScratchFolder scratch;
  testing::write_text(scratch.path() / "file", "x");
  // The file stands first at the end of the path, then in the middle. Both must give ENOTDIR,
  // although a bare mkdir reports EEXIST for the first.
  for (const auto& path : {scratch.path() / "file", scratch.path() / "file" / "below"}) {
    auto made = platform::create_directories(path);
    ASSERT_FALSE(made.has_value()) << path;
    EXPECT_EQ(made.error().os_code, ENOTDIR) << path;
  }
}

TEST(Directories, CreateDirectoryIsExclusiveAndMakesNoParents) {
  ScratchFolder scratch;
  ASSERT_TRUE(platform::create_directory(scratch.path() / "one").has_value());
  EXPECT_EQ(platform::create_directory(scratch.path() / "one").error().os_code, EEXIST);
  EXPECT_EQ(platform::create_directory(scratch.path() / "x" / "y").error().kind,
            error::IoErrorKind::not_found);
}

}  // namespace
}  // namespace velloquin::platform
