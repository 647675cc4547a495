/*
 * Removes real trees with remove_tree and checks both what disappears and what must stay. The
 * trees are chosen to strain one thing each: many entries, great depth, few descriptors, links
 * leading outside, an entry that cannot be removed, and a second thread deleting the same files.
 * Results are often checked through symlink_status, because a plain exists follows links and would
 * report a leftover dangling link as absent.
 */
#include "platform/remove_tree.hpp"

#include <algorithm>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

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
    // One level at a time, as mkdir creates only the last component of its path.
    ASSERT_EQ(::mkdir(inner.c_str(), 0777), 0) << i;
  }
  ASSERT_TRUE(remove_tree(path).has_value());
  EXPECT_FALSE(fs::exists(path));
}

// Lowers the soft limit on open descriptors for as long as it lives, then puts it back.
class DescriptorLimit {
 public:
  // A soft limit may not exceed the hard one, so a lower hard limit wins. The lowering affects the
  // whole process, which is why the object's scope is kept small.
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(soft, saved_.rlim_max);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  // Raising the soft limit again needs no privilege, as the saved value lies within the hard limit
  // that was left untouched.
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST(RemoveTree, AnyDepthTakesABoundedNumberOfDescriptors) {
  ScratchFolder scratch;
  const auto top = scratch.path() / "deep";
  fs::create_directory(top);
  // Built by descriptor, level under level, so that no path grows with the depth.
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 1'500; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0777), 0) << i;
    // Every hundredth level, from 0 to 1,400, gets a file beside its folder. Removal then has to
    // deal with other entries of a level as well, not just with a single chain.
    if (i % 100 == 0) {
      const int file = ::openat(fd, "sibling", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(file, 0);
      ::close(file);
    }
    // The inner folder is opened before the outer one is closed, so building holds at most two of
    // these descriptors however deep it gets.
    const int inner = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(inner, 0) << i;
    fd = inner;
  }
  ::close(fd);

  {
    // With 1,500 levels and at most 1,024 descriptors, keeping one open per level would run out
    // before reaching the bottom.
    DescriptorLimit limit(1'024);
    ASSERT_TRUE(limit.ok());
    auto removed = remove_tree(top);
    // The message after the check is evaluated only when the check fails, so error() is never
    // called on a success.
    ASSERT_TRUE(removed.has_value()) << removed.error().display();
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
}

TEST(RemoveTree, NeverFollowsLinks) {
  ScratchFolder scratch;
  const auto outside = scratch.path() / "outside";
  fs::create_directory(outside);
  testing::write_text(outside / "keep.txt", "precious");
  const auto tree = scratch.path() / "tree";
  fs::create_directories(tree / "sub");
  // Links at the top and further down, to a folder, to a file and to nothing: each has to go as an
  // entry of its own, without a step into "outside".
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
  // Removing what is not there is an error for the path named by the caller, unlike entries that
  // vanish inside a tree during the work.
  auto missing = remove_tree(scratch.path() / "file");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, error::IoErrorKind::not_found);
}

TEST(RemoveTree, StopsAtTheFirstFailureAndKeepsWhatItRemoved) {
  ScratchFolder scratch;
  const auto tree = scratch.path() / "tree";
  fs::create_directories(tree / "locked");
  testing::write_text(tree / "locked" / "pinned", "x");
  // The immutable attribute stops even root from unlinking the file, which permission bits would
  // not. Where it cannot be set, the test has nothing to check.
  if (!testing::set_immutable(tree / "locked" / "pinned", true))
    GTEST_SKIP() << "no immutable attribute here";
  auto removed = remove_tree(tree);
  // Cleared before the first assertion: a failed ASSERT leaves the function at once, and the
  // pinned file would then keep the scratch folder from being removed.
  testing::set_immutable(tree / "locked" / "pinned", false);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().os_code, EPERM);
  EXPECT_TRUE(fs::exists(tree / "locked" / "pinned"));
}

// Another program removing entries of the same tree at the same time is no failure: what was asked
// for holds.
TEST(RemoveTree, EntriesRemovedByAnotherMeanwhileAreNoFailure) {
  ScratchFolder scratch;
  // Which side reaches a file first is up to timing, so the race is run 20 times over 400 files
  // each.
  for (int round = 0; round < 20; ++round) {
    const auto tree = scratch.path() / ("tree" + std::to_string(round));
    std::vector<fs::path> files;
    for (int d = 0; d < 20; ++d) {
      fs::create_directories(tree / ("d" + std::to_string(d)));
      for (int i = 0; i < 20; ++i) files.push_back(tree / ("d" + std::to_string(d)) / std::to_string(i));
    }
    for (const fs::path& file : files) testing::write_text(file, "x");
    std::thread other([&] {
      // The result is ignored because a file already removed by remove_tree is expected here.
      for (const fs::path& file : files) ::unlink(file.c_str());
    });
    auto removed = remove_tree(tree);
    // Joined before any check, as the thread uses files by reference.
    other.join();
    EXPECT_TRUE(removed.has_value()) << removed.error().display();
    EXPECT_FALSE(fs::exists(tree));
  }
}

}  // namespace
}  // namespace velloquin::platform
