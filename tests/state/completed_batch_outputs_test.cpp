/*
 * Tests the record of folders that finished batches have written to. Each test works in its own
 * temporary folder, records some subfolders and asks whether a path names one of them. Recording
 * and asking both canonicalise first, so different spellings of one folder agree and a path that
 * does not resolve is an error for the question but is skipped by recording. The tests also pin
 * the limit of one hundred folders, the order in which old ones leave, and the behaviour once the
 * list is poisoned.
 */
#include "state/completed_batch_outputs.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velloquin::state {
namespace {

namespace fs = std::filesystem;

class CompletedBatchOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
    // afterwards holds the real name.
    std::string pattern = (fs::temp_directory_path() / "velloquin-outputs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The system's temporary folder may be reached through a link, and recorded folders are
    // canonical. Without this, the comparisons below could fail on the prefix alone.
    root_ = fs::canonical(pattern);
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path make_folder(const std::string& name) {
    fs::path folder = root_ / name;
    fs::create_directories(folder);
    return folder;
  }

  // Uses EXPECT because ASSERT returns without a value and cannot be used in a function that
  // returns one. A failed snapshot is reported and then read as an empty list.
  std::vector<fs::path> recorded() {
    auto folders = outputs_.snapshot();
    EXPECT_TRUE(folders);
    return folders ? *folders : std::vector<fs::path>{};
  }

  fs::path root_;
  CompletedBatchOutputs outputs_;
};

TEST_F(CompletedBatchOutputsTest, OnlyRecordedFoldersAreCompleted) {
  fs::path done = make_folder("done");
  fs::path other = make_folder("other");
  outputs_.record(done);
  EXPECT_EQ(outputs_.is_completed_batch_output(done), true);
  EXPECT_EQ(outputs_.is_completed_batch_output(other), false);
  // The parent of a recorded folder does not count: the match is on the folder itself, not on
  // containment.
  EXPECT_EQ(outputs_.is_completed_batch_output(root_), false);
}

TEST_F(CompletedBatchOutputsTest, OtherSpellingsOfARecordedFolderMatch) {
  fs::path done = make_folder("done");
  make_folder("side");
  fs::create_directory_symlink(done, root_ / "link");
  outputs_.record(root_ / "side" / ".." / "done");
  for (const fs::path& spelling :
       {done, root_ / "link", root_ / "." / "done", fs::path(done.string() + "/")}) {
    EXPECT_EQ(outputs_.is_completed_batch_output(spelling), true) << spelling;
  }
  // The folder was recorded through "side/..", yet the list holds its canonical path.
  EXPECT_EQ(recorded(), std::vector<fs::path>{done});
}

TEST_F(CompletedBatchOutputsTest, RecordingAgainMovesTheFolderToTheBack) {
  fs::path a = make_folder("a");
  fs::path b = make_folder("b");
  outputs_.record(a);
  outputs_.record(b);
  // Cancelling "link-free/.." as text would give the folder a, but the file system needs link-free
  // to exist before it can step back out of it.
  outputs_.record(root_ / "link-free" / ".." / "a");  // does not resolve: nothing recorded
  outputs_.record(a);
  EXPECT_EQ(recorded(), (std::vector<fs::path>{b, a}));
}

TEST_F(CompletedBatchOutputsTest, KeepsTheHundredMostRecentFolders) {
  std::vector<fs::path> folders;
  // One folder more than the limit, so recording them all pushes out job-0 alone.
  for (int i = 0; i < 101; ++i) folders.push_back(make_folder("job-" + std::to_string(i)));
  for (const fs::path& folder : folders) outputs_.record(folder);
  EXPECT_EQ(outputs_.is_completed_batch_output(folders[0]), false);
  EXPECT_EQ(outputs_.is_completed_batch_output(folders[1]), true);
  EXPECT_EQ(outputs_.is_completed_batch_output(folders[100]), true);
  auto kept = recorded();
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front(), folders[1]);
  EXPECT_EQ(kept.back(), folders[100]);

  // A re-recorded old folder is the newest again, and the oldest one makes room.
  outputs_.record(folders[1]);
  // The list held 1 to 100. Recording 1 again gives 2 to 100, then 1; recording 0 then exceeds the
  // limit and drops 2. That leaves 3 to 100 at indexes 0 to 97, followed by 1 and 0.
  outputs_.record(folders[0]);
  kept = recorded();
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front(), folders[3]);
  EXPECT_EQ(kept[98], folders[1]);
  EXPECT_EQ(kept.back(), folders[0]);
}

TEST_F(CompletedBatchOutputsTest, UnresolvablePathsFailThroughTheFilesystemConversion) {
  auto missing = outputs_.is_completed_batch_output(root_ / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  EXPECT_EQ(missing.error().message, "A filesystem operation failed.");
  EXPECT_EQ(missing.error().detail, "No such file or directory (os error 2)");

  auto empty = outputs_.is_completed_batch_output(fs::path());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "A filesystem operation failed.");
}

// The operating system stops reading a path at a NUL, so "<folder>\0..." would otherwise
// pass as the recorded folder.
TEST_F(CompletedBatchOutputsTest, PathWithNulNamesNoFolder) {
  fs::path done = make_folder("done");
  outputs_.record(done);
  // The length of 11 takes in the leading NUL and the ten characters after it; without it the
  // appended string would be empty and the path would be the recorded folder itself.
  fs::path tricked(done.string() + std::string("\0/elsewhere", 11));
  auto answer = outputs_.is_completed_batch_output(tricked);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, ErrorCode::internal);
  EXPECT_EQ(answer.error().message, "A filesystem operation failed.");

  // The folder exists, so the NUL alone is what keeps it from being recorded.
  outputs_.record(fs::path(make_folder("next").string() + std::string("\0", 1)));
  EXPECT_EQ(recorded(), std::vector<fs::path>{done});
}

TEST_F(CompletedBatchOutputsTest, PoisonedListSkipsRecordingAndFailsLookups) {
  fs::path done = make_folder("done");
  // Recorded before the poisoning, so a working list would answer true here.
  outputs_.record(done);
  outputs_.poison_for_test();
  outputs_.record(make_folder("later"));  // silently skipped
  auto answer = outputs_.is_completed_batch_output(done);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            error::new_app_error(ErrorCode::internal, "Completed batch output state is unavailable."));
  // Canonicalisation comes first, so a missing path still reports the file system.
  auto missing = outputs_.is_completed_batch_output(root_ / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
}

}  // namespace
}  // namespace velloquin::state
