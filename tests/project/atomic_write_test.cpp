/*
 * Saves project files into a scratch folder and checks what is left on disk after success and
 * after failure at each stage: creating the folder, flushing the temporary file, renaming it over
 * the target and flushing the folder. A failure up to the rename must leave the old target in
 * place and no temporary file behind, while a failed folder flush comes too late to matter.
 * Injected fsync faults provide the flush failures and record which paths were flushed.
 */
#include "project/atomic_write.hpp"

#include <cctype>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"
#include "support/fsync_faults.hpp"
#include "support/writer_temporaries.hpp"

namespace velloquin::project {
namespace {

namespace fs = std::filesystem;

using velloquin::testing::temporaries;

class AtomicWriteTest : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_;
};

TEST_F(AtomicWriteTest, CreatesMissingFoldersAndWritesTheBytesExactly) {
  const fs::path target = scratch_.path() / "a" / "b" / "c" / "hero.velloquin";
  // The explicit length carries the string past its zero byte; built from the literal alone, it
  // would stop after 16 bytes and a writer that cut content at a zero would pass.
  const std::string content("{\n  \"x\": \"\xC3\xA9\"\n}\n\0tail", 20);
  ASSERT_TRUE(write_file_atomically(target, content));
  EXPECT_EQ(testing::read_text(target), content);
  EXPECT_TRUE(temporaries(target.parent_path()).empty());

  // Replaces what was there; empty content gives an empty file.
  ASSERT_TRUE(write_file_atomically(target, ""));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_TRUE(temporaries(target.parent_path()).empty());
}

TEST_F(AtomicWriteTest, FlushesTheTemporaryFileAndThenTheFolder) {
  testing::FsyncFaults faults;
  // The recorded paths are compared with this one by name, so links in it are resolved first.
  const fs::path folder = fs::canonical(scratch_.path());
  ASSERT_TRUE(write_file_atomically(folder / "hero.velloquin", "data"));
  const auto files = faults.synced_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path(), folder);
  // Flushed under its temporary name, before the rename: ".velloquin-{uuid}.tmp", 51 characters.
  const std::string name = files[0].filename().string();
  ASSERT_EQ(name.size(), 51u) << name;
  EXPECT_TRUE(name.starts_with(".velloquin-") && name.ends_with(".tmp")) << name;
  // The prefix takes 11 characters and ".tmp" 4, which leaves 36 of the 51 for the UUID: lowercase
  // hex digits with hyphens at 8, 13, 18 and 23.
  const std::string uuid = name.substr(11, 36);
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    EXPECT_TRUE(hyphen ? uuid[i] == '-' : std::isxdigit(uuid[i]) && !std::isupper(uuid[i])) << name;
  }
  // The version digit, just after the second hyphen; 4 marks a random UUID.
  EXPECT_EQ(uuid[14], '4') << name;
  EXPECT_EQ(faults.synced_folders(), std::vector<fs::path>{folder});
}

TEST_F(AtomicWriteTest, AFolderThatCannotBeFlushedDoesNotUndoTheWrite) {
  testing::FsyncFaults faults({.folders = true});
  const fs::path target = scratch_.path() / "hero.velloquin";
  ASSERT_TRUE(write_file_atomically(target, "new"));
  // The failed attempt is recorded too, which shows that the fault was really met. By then the
  // rename has put the new content in place, so the save still counts as done.
  EXPECT_EQ(faults.synced_folders().size(), 1u);
  EXPECT_EQ(testing::read_text(target), "new");
}

TEST_F(AtomicWriteTest, AFailedFlushLeavesTheTargetAndNoTemporaryFile) {
  const fs::path target = scratch_.path() / "hero.velloquin";
  testing::write_text(target, "old");
  // Set up after the old content is written, so that the fault meets only the save under test.
  testing::FsyncFaults faults({.files = true});
  auto written = write_file_atomically(target, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), error::app_error_with_detail(ErrorCode::project_write_failed,
                                                          "The project could not be saved atomically.",
                                                          "Input/output error (os error 5)"));
  EXPECT_EQ(testing::read_text(target), "old");
  EXPECT_TRUE(temporaries(scratch_.path()).empty());
}

TEST_F(AtomicWriteTest, AFolderInTheWayOfTheTargetIsAFailedSave) {
  const fs::path target = scratch_.path() / "taken.velloquin";
  // A file cannot be renamed over a directory, so this save fails at its last step, with the
  // temporary file already written and due to be removed.
  fs::create_directory(target);
  testing::write_text(target / "inside.txt", "keep");
  auto written = write_file_atomically(target, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, ErrorCode::project_write_failed);
  EXPECT_EQ(written.error().message, "The project could not be saved atomically.");
  EXPECT_EQ(written.error().detail, "Is a directory (os error 21)");
  EXPECT_EQ(testing::read_text(target / "inside.txt"), "keep");
  EXPECT_TRUE(temporaries(scratch_.path()).empty());
}

TEST_F(AtomicWriteTest, AFolderThatCannotBeCreatedStopsEverything) {
  // A regular file stands where a parent folder is needed, so the failure comes before any
  // temporary file and carries a message of its own.
  testing::write_text(scratch_.path() / "file", "x");
  auto written = write_file_atomically(scratch_.path() / "file" / "sub" / "hero.velloquin", "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, ErrorCode::project_write_failed);
  EXPECT_EQ(written.error().message, "The project directory could not be created.");
  EXPECT_TRUE(written.error().detail.has_value());
}

TEST_F(AtomicWriteTest, ATargetWithoutAFolderIsWrittenInTheCurrentOne) {
  const fs::path before = fs::current_path();
  fs::current_path(scratch_.path());
  auto written = write_file_atomically("here.velloquin", "x");
  // Restored before the assertion: a failed ASSERT returns at once, and the current folder belongs
  // to the whole process, so later tests would run in the scratch folder.
  fs::current_path(before);
  ASSERT_TRUE(written);
  EXPECT_EQ(testing::read_text(scratch_.path() / "here.velloquin"), "x");
}

}  // namespace
}  // namespace velloquin::project
