/*
 * Checks renames under three rules for the target: it must not exist, it may be a file to replace,
 * or the two entries trade places. Each test looks at both ends afterwards, since a refused rename
 * must leave the source where it was. The last test renames relative to an open folder handle
 * instead of a path, and shows that the handle stays with the folder when its path changes.
 */
#include "platform/rename_path.hpp"

#include <gtest/gtest.h>

#include "platform/directory_handle.hpp"

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

namespace fs = std::filesystem;
using velloquin::testing::read_text;
using velloquin::testing::write_text;

TEST(RenamePathTest, MustNotExistRefusesAnyEntryAtTheTarget) {
  velloquin::testing::ScratchFolder scratch;
  const fs::path root = scratch.path();
  fs::create_directory(root / "staged");
  write_text(root / "staged" / "f", "new");

  // rename(2) alone would swallow this empty folder.
  fs::create_directory(root / "empty");
  // The target is empty on purpose: a folder with content would be refused by the system anyway
  // and prove nothing about the rule.
  auto refused = rename_path(root / "staged", root / "empty", RenameTarget::must_not_exist);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().os_code, EEXIST);
  EXPECT_TRUE(fs::exists(root / "staged" / "f"));

  // A check that follows links would find nothing at this name and let the rename replace the
  // link.
  fs::create_symlink(root / "nowhere", root / "dangling");
  EXPECT_FALSE(rename_path(root / "staged", root / "dangling", RenameTarget::must_not_exist));

  ASSERT_TRUE(rename_path(root / "staged", root / "installed", RenameTarget::must_not_exist));
  EXPECT_EQ(read_text(root / "installed" / "f"), "new");
}

TEST(RenamePathTest, ReplaceFileReplacesAFileAndMovesLinksThemselves) {
  velloquin::testing::ScratchFolder scratch;
  const fs::path root = scratch.path();
  write_text(root / "new", "new");
  write_text(root / "old", "old");
  ASSERT_TRUE(rename_path(root / "new", root / "old", RenameTarget::replace_file));
  EXPECT_EQ(read_text(root / "old"), "new");
  EXPECT_FALSE(fs::exists(root / "new"));

  fs::create_directory(root / "target");
  fs::create_directory_symlink(root / "target", root / "link");
  // The link itself moves; the folder it points to stays in place under its own name.
  ASSERT_TRUE(rename_path(root / "link", root / "moved", RenameTarget::must_not_exist));
  EXPECT_TRUE(fs::is_symlink(root / "moved"));
  EXPECT_TRUE(fs::is_directory(root / "target"));

  auto missing = rename_path(root / "nothing", root / "x", RenameTarget::replace_file);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, error::IoErrorKind::not_found);
}

TEST(RenamePathTest, ExchangeTradesPlacesWhateverEachHolds) {
  velloquin::testing::ScratchFolder scratch;
  const fs::path root = scratch.path();
  write_text(root / "file", "a file");
  fs::create_directory(root / "folder");
  write_text(root / "folder" / "inner", "inside");
  // Neither plain rename could do this, as a file cannot replace a folder. Afterwards "file" is
  // the folder and "folder" is the file, which the checks below rely on.
  ASSERT_TRUE(rename_path(root / "file", root / "folder", RenameTarget::exchange));
  EXPECT_EQ(read_text(root / "folder"), "a file");
  EXPECT_EQ(read_text(root / "file" / "inner"), "inside");

  // Both must be there; nothing moves otherwise.
  auto missing = rename_path(root / "file", root / "nothing", RenameTarget::exchange);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, error::IoErrorKind::not_found);
  EXPECT_FALSE(exchange_refused(missing.error()));
  // EINVAL is what the system answers when a file system does not support the exchange. A missing
  // entry must not count as that, or a caller would take an ordinary error for lack of support.
  EXPECT_TRUE(exchange_refused(error::IoError::from_errno(EINVAL)));
  EXPECT_TRUE(fs::is_directory(root / "file"));
}

TEST(RenamePathTest, RenamesAtAnOpenFolderFollowItWhereverItGoes) {
  velloquin::testing::ScratchFolder scratch;
  const fs::path root = scratch.path();
  fs::create_directory(root / "dest");
  write_text(root / "dest" / "staged", "new");
  auto folder = DirectoryHandle::open(root / "dest");
  ASSERT_TRUE(folder);
  // The handle now refers to "moved", while a new, empty folder takes over the old path. A rename
  // that went by path would look in the wrong one and find no "staged".
  fs::rename(root / "dest", root / "moved");
  fs::create_directory(root / "dest");
  ASSERT_TRUE(rename_at(*folder, "staged", *folder, "installed", RenameTarget::must_not_exist));
  EXPECT_EQ(read_text(root / "moved" / "installed"), "new");
  EXPECT_TRUE(fs::is_empty(root / "dest"));
  // Something exists at the path again, but it is a different folder, so a check for mere
  // existence would give the wrong answer.
  EXPECT_FALSE(folder->still_at_path());
  // Opened through a link it is refused: the folder meant is the one at the path, not where a link leads.
  fs::create_directory_symlink(root / "moved", root / "link");
  EXPECT_FALSE(DirectoryHandle::open(root / "link"));
}

}  // namespace
}  // namespace velloquin::platform
