/*
 * Exercises the file-writing helpers against a real scratch folder and reads results back from
 * disk. Whole-file writes, exclusive creation, removal and syncing are checked both when they
 * succeed and when the system refuses, with the errno value or error kind expected in the returned
 * error. The last test writes through an open folder handle while the test's own thread holds the
 * folder's name lock.
 */
#include "platform/write_file.hpp"
#include "platform/write_all.hpp"

#include <future>

#include <gtest/gtest.h>

#include "platform/directory_handle.hpp"
#include "platform/file_sync.hpp"
#include "platform/name_creation_lock.hpp"
#include "platform/remove_tree.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

using testing::ScratchFolder;

TEST(WriteFile, CreatesTruncatesAndSyncs) {
  ScratchFolder scratch;
  const auto file = scratch.path() / "out.bin";
  ASSERT_TRUE(write_file(file, std::string_view("a longer first text")).has_value());
  // The length is passed because the text starts with a NUL, where a plain C string would end.
  const std::string binary("\0\x01\xFF", 3);
  // Three bytes replace nineteen, so any leftover of the first text would show up in the
  // comparison.
  ASSERT_TRUE(write_file(file, binary, WriteOptions{.sync = true}).has_value());
  EXPECT_EQ(testing::read_text(file), binary);
  EXPECT_TRUE(sync_file(file).has_value());
  EXPECT_TRUE(sync_directory(scratch.path()).has_value());
}

TEST(WriteFile, CreateNewRefusesAnExistingFile) {
  ScratchFolder scratch;
  const auto file = scratch.path() / "out.txt";
  ASSERT_TRUE(write_file(file, std::string_view("first"), {.create_new = true}).has_value());
  auto again = write_file(file, std::string_view("second"), {.create_new = true});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().os_code, EEXIST);
  EXPECT_EQ(testing::read_text(file), "first");
}

TEST(WriteFile, FailuresCarryTheOsError) {
  ScratchFolder scratch;
  EXPECT_EQ(write_file(scratch.path() / "no" / "file", std::string_view("x")).error().kind,
            error::IoErrorKind::not_found);
  EXPECT_EQ(write_file(scratch.path(), std::string_view("x")).error().os_code, EISDIR);
  EXPECT_EQ(sync_file(scratch.path() / "missing").error().kind, error::IoErrorKind::not_found);
  testing::write_text(scratch.path() / "plain", "x");
  EXPECT_EQ(sync_directory(scratch.path() / "plain").error().os_code, ENOTDIR);
}

TEST(WriteFile, ANewFileIsCreatedOnlyWhereNothingIs) {
  ScratchFolder scratch;
  const auto file = scratch.path() / "probe";
  auto created = create_new_file(file);
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE(write_all(*created, std::string_view("velloquin")).has_value());
  *created = FileDescriptor();
  EXPECT_EQ(testing::read_text(file), "velloquin");
  EXPECT_EQ(create_new_file(file).error().os_code, EEXIST);

  // A link is never followed, not even a dangling one.
  const auto target = scratch.path() / "target";
  const auto link = scratch.path() / "link";
  std::filesystem::create_symlink(target, link);
  EXPECT_EQ(create_new_file(link).error().os_code, EEXIST);
  // With the target still absent, the refused call cannot have created a file through the link.
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_TRUE(remove_file(link).has_value());
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(remove_file(link).error().kind, error::IoErrorKind::not_found);
  EXPECT_EQ(remove_file(scratch.path()).error().os_code, EISDIR);
}

TEST(WriteFile, AWriteThatCannotProceedFails) {
  FileDescriptor closed;
  EXPECT_EQ(write_all(closed, std::string_view("x")).error().os_code, EBADF);
  // Empty text leaves nothing to write, so even the descriptor that fails with EBADF above gives
  // success.
  EXPECT_TRUE(write_all(closed, std::string_view("")).has_value());
}

// Names in one folder are made one at a time, under a lock that only saves work: a name is still made
// while another holder keeps that lock (as one whose file system stopped answering would), once the
// maker has waited its patience.
TEST(WriteFile, ANameIsMadeEvenWhileAnotherHoldsTheFoldersLock) {
  ScratchFolder scratch;
  auto folder = DirectoryHandle::open(scratch.path());
  ASSERT_TRUE(folder.has_value());
  const auto held = lock_name_creation(folder->fd());
  ASSERT_TRUE(held.owns_lock());
  // std::launch::async forces a second thread. A deferred task would run inside get(), on the very
  // thread that holds the lock, and would not show two threads competing for it.
  auto made = std::async(std::launch::async, [&] {
    return write_file_at(*folder, "made.txt", std::string_view("x")).has_value();
  });
  EXPECT_TRUE(made.get());
  EXPECT_EQ(testing::read_text(scratch.path() / "made.txt"), "x");
}

}  // namespace
}  // namespace velloquin::platform
