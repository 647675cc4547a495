#include "platform/remove_tree.hpp"

#include <gtest/gtest.h>

#include "platform/scratch_env.hpp"

namespace velloquin::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

TEST(RemoveTree, RemovesNestedFoldersAndManyEntries) {
  ScratchFolder scratch;
  const auto tree = scratch.path() / "tree";
  fs::create_directories(tree / "a" / "b" / "c");
  fs::create_directory(tree / "empty");
  testing::write_text(tree / "a" / "b" / "c" / "deep.txt", "x");
  // Enough entries to span several reads of the folder while it is being emptied.
  for (int i = 0; i < 600; ++i) testing::write_text(tree / ("frame_" + std::to_string(i) + ".png"), "p");
  ASSERT_TRUE(remove_tree(tree).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
}

TEST(RemoveTree, DeepTreeDoesNotDependOnTheCallStack) {
  ScratchFolder scratch;
  auto path = scratch.path() / "deep";
  fs::create_directory(path);
  auto inner = path;
  for (int i = 0; i < 400; ++i) {
    inner /= "d";
    ASSERT_EQ(::mkdir(inner.c_str(), 0777), 0) << i;
  }
  ASSERT_TRUE(remove_tree(path).has_value());
  EXPECT_FALSE(fs::exists(path));
}

TEST(RemoveTree, NeverFollowsLinks) {
  ScratchFolder scratch;
  const auto outside = scratch.path() / "outside";
  fs::create_directory(outside);
  testing::write_text(outside / "keep.txt", "precious");
  const auto tree = scratch.path() / "tree";
  fs::create_directories(tree / "sub");
  fs::create_directory_symlink(outside, tree / "link-to-folder");
  fs::create_directory_symlink(outside, tree / "sub" / "nested-link");
  fs::create_symlink(outside / "keep.txt", tree / "link-to-file");
  fs::create_symlink(scratch.path() / "nowhere", tree / "dangling");

  ASSERT_TRUE(remove_tree(tree).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(testing::read_text(outside / "keep.txt"), "precious");

  // A link named directly is removed itself, and its target stays whole.
  const auto top_link = scratch.path() / "top-link";
  fs::create_directory_symlink(outside, top_link);
  ASSERT_TRUE(remove_tree(top_link).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(top_link)));
  EXPECT_EQ(testing::read_text(outside / "keep.txt"), "precious");
}

TEST(RemoveTree, SingleFileAndMissingPath) {
  ScratchFolder scratch;
  testing::write_text(scratch.path() / "file", "x");
  ASSERT_TRUE(remove_tree(scratch.path() / "file").has_value());
  EXPECT_FALSE(fs::exists(scratch.path() / "file"));
  auto missing = remove_tree(scratch.path() / "file");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, error::IoErrorKind::not_found);
}

TEST(RemoveTree, StopsAtTheFirstFailureAndKeepsWhatItRemoved) {
  ScratchFolder scratch;
  const auto tree = scratch.path() / "tree";
  fs::create_directories(tree / "locked");
  testing::write_text(tree / "locked" / "pinned", "x");
  if (!testing::set_immutable(tree / "locked" / "pinned", true))
    GTEST_SKIP() << "no immutable attribute here";
  auto removed = remove_tree(tree);
  testing::set_immutable(tree / "locked" / "pinned", false);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().os_code, EPERM);
  EXPECT_TRUE(fs::exists(tree / "locked" / "pinned"));
}

}  // namespace
}  // namespace velloquin::platform
