/*
 * Checks canonicalize on real files, links and special entries that each test builds in its own
 * scratch folder. One test spells out the expected forms by hand, one covers paths that must fail,
 * and one runs a long table of paths through both canonicalize and the C library's realpath and
 * demands the same answer. The expected paths are built from a base that has itself been
 * canonicalized, so a link above the scratch folder cannot upset the comparisons.
 */
#include "platform/canonical_path.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

using testing::ScratchFolder;

TEST(CanonicalPath, ResolvesLinksDotsAndRelativeForms) {
  ScratchFolder scratch;
  auto base = canonicalize(scratch.path());
  ASSERT_TRUE(base.has_value());
  std::filesystem::create_directories(*base / "a" / "b");
  std::filesystem::create_directory_symlink(*base / "a" / "b", *base / "link");
  EXPECT_EQ(*canonicalize(*base / "a" / "b" / ".." / "b" / "."), *base / "a" / "b");
  EXPECT_EQ(*canonicalize(*base / "link"), *base / "a" / "b");
  // The link leads to a/b, whose parent is a. Striking out "link/.." as plain text would give the
  // base folder instead.
  EXPECT_EQ(*canonicalize(*base / "link" / ".."), *base / "a");  // ".." after the link is resolved
  EXPECT_TRUE(canonicalize(".")->is_absolute());
}

TEST(CanonicalPath, MissingEmptyAndNulPathsFail) {
  ScratchFolder scratch;
  auto missing = canonicalize(scratch.path() / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, error::IoErrorKind::not_found);
  EXPECT_FALSE(canonicalize("").has_value());
  // The length 7 is given because the string would otherwise end at its first character, the NUL.
  // Cut there, the path would name the existing scratch folder and succeed, so EINVAL shows that
  // the whole string was looked at.
  auto nul = canonicalize(scratch.path().string() + std::string("\0/../..", 7));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().os_code, EINVAL);
}

// Whatever the path, the answer is realpath's: the same canonical form, or a failure with the same error.
TEST(CanonicalPath, AnswersAsRealpathForEveryKindOfPath) {
  ScratchFolder scratch;
  const std::filesystem::path base = *canonicalize(scratch.path());
  std::filesystem::create_directories(base / "a" / "b");
  std::ofstream(base / "a" / "file.png") << "x";
  // Linux adds " (deleted)" to the /proc descriptor link of a removed file. This file really has
  // that ending and must still resolve.
  std::ofstream(base / "a" / "named (deleted)") << "x";
  std::filesystem::create_symlink(base / "a" / "file.png", base / "to-file");
  std::filesystem::create_directory_symlink(base / "a" / "b", base / "to-dir");
  // A relative target is read from the folder holding the link, not from the working directory, so
  // this leads to a/b under base.
  std::filesystem::create_directory_symlink("a/b", base / "relative-to-dir");
  std::filesystem::create_symlink(base / "nowhere", base / "dangling");
  std::filesystem::create_symlink(base / "loop-2", base / "loop-1");
  std::filesystem::create_symlink(base / "loop-1", base / "loop-2");
  // A plain open of a fifo for reading blocks until a writer comes, so resolving one must not
  // depend on that.
  ASSERT_EQ(::mkfifo((base / "fifo").c_str(), 0600), 0);
  // Reached through descriptors: a pipe, which has no path, and a file removed while open.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(pipe_ends[0]);
  std::ofstream(base / "removed") << "x";
  // The open descriptor keeps the file alive once its name is gone, so the /proc entry exists but
  // leads to no usable path.
  const int removed = ::open((base / "removed").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(removed, 0);
  std::filesystem::remove(base / "removed");
  const std::string removed_path = "/proc/self/fd/" + std::to_string(removed);
  const std::string b = base.string();
  const std::string cases[] = {
      b + "/a/file.png",        b + "/a/b",           b + "/a/b/",         b + "//a//b",
      b + "/a/./b/../b/.",      b + "/to-file",       b + "/to-dir/..",    b + "/relative-to-dir/../file.png",
      b + "/a/named (deleted)", b + "/fifo",          b + "/a/file.png/",  b + "/a/file.png/x",
      b + "/missing",           b + "/missing/..",    b + "/dangling",     b + "/loop-1",
      "/",                      "//",                 ".",                 "/proc/self/fd/0",
      "/proc/self",             b + "/to-dir/../../a/b", pipe_path,         removed_path,
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    errno = 0;
    std::unique_ptr<char, decltype(&std::free)> expected(::realpath(path.c_str(), nullptr), &std::free);
    // Saved before canonicalize runs, as its own system calls may overwrite errno.
    const int expected_error = errno;
    auto answered = canonicalize(path);
    if (expected) {
      ASSERT_TRUE(answered.has_value()) << answered.error().display();
      EXPECT_EQ(answered->string(), std::string(expected.get()));
    } else {
      ASSERT_FALSE(answered.has_value()) << answered->string();
      EXPECT_EQ(answered.error().os_code, expected_error);
    }
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  ::close(removed);
}

TEST(CanonicalPath, LetterCaseIsSignificant) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch.path() / "abc");
  EXPECT_TRUE(canonicalize(scratch.path() / "abc").has_value());
  EXPECT_FALSE(canonicalize(scratch.path() / "ABC").has_value());
}

}  // namespace
}  // namespace velloquin::platform
