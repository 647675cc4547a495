/*
 * Checks that a file is moved only to a name that is free. The same source is offered to a free
 * name, a file, a folder and a dangling link in turn, so each refusal must leave it in place for
 * the next.
 */
#include "platform/rename.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/scratch_env.hpp"

namespace velloquin::platform {
namespace {

namespace fs = std::filesystem;

TEST(RenameNoReplace, MovesAFileButNeverOverAnother) {
  testing::ScratchFolder scratch;
  const fs::path from = scratch.path() / "new.tmp";
  const fs::path to = scratch.path() / "final.png";
  testing::write_text(from, "new");
  ASSERT_TRUE(rename_no_replace(from, to).has_value());
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(testing::read_text(to), "new");

  testing::write_text(from, "newer");
  auto refused = rename_no_replace(from, to);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().os_code, EEXIST);
  // Both contents are checked, as a refusal must neither touch the target nor lose the source.
  EXPECT_EQ(testing::read_text(to), "new");
  EXPECT_EQ(testing::read_text(from), "newer");

  // Not over a folder, nor over a link (which is not followed).
  fs::create_directory(scratch.path() / "folder");
  EXPECT_FALSE(rename_no_replace(from, scratch.path() / "folder").has_value());
  fs::create_symlink(scratch.path() / "nowhere", scratch.path() / "dangling");
  EXPECT_FALSE(rename_no_replace(from, scratch.path() / "dangling").has_value());
  // Had the link been followed, the file would have appeared at the link's target.
  EXPECT_FALSE(fs::exists(scratch.path() / "nowhere"));
  EXPECT_FALSE(rename_no_replace(scratch.path() / "missing", scratch.path() / "other").has_value());
}

}  // namespace
}  // namespace velloquin::platform
