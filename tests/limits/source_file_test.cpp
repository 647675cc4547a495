/*
 * Runs validate_source_file on real entries on disk: a regular file within the size limit gives
 * its canonical path, while a refusal gives an AppError whose code, message or detail is compared.
 * The fixture makes a fresh temporary folder for each test, which fills it with files, links, a
 * pipe or sparse files and passes a path as text. Expected paths are built from the already
 * resolved root_, so they can be compared directly with the result. Failures to resolve a path
 * share one message and are told apart by code and detail.
 */
#include "limits/source_file.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

namespace fs = std::filesystem;

class ValidateSourceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // afterwards it holds the name of the new folder.
    std::string pattern = (fs::temp_directory_path() / "velloquin-source-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The folder may itself sit behind a link (/tmp on some systems), so compare against its resolved form.
    root_ = fs::canonical(pattern);
  }
  // GoogleTest calls this even when SetUp failed, and root_ is then empty and names nothing to
  // remove. The error_code overload keeps a failed cleanup from throwing.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A name may include a subfolder, as in "locked/clip.mp4", but that folder must exist already,
  // because the stream creates only the file. The temporary stream closes at the end of its
  // statement, so the content is written before the path is returned.
  fs::path write_file(const std::string& name, std::string_view content) {
    fs::path path = root_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A sparse file of the given size; false where the file system cannot hold one.
  bool sized_file(const fs::path& path, off_t size) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) return false;
    // The result is kept until after the close, so the descriptor is released on both outcomes.
    bool ok = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
  }

  fs::path root_;
};

TEST_F(ValidateSourceFile, RealFileGivesItsCanonicalPath) {
  fs::path file = write_file("clip.mp4", "data");
  auto result = validate_source_file((root_ / "." / "clip.mp4").string());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, file);
}

TEST_F(ValidateSourceFile, RelativeStepsAreResolved) {
  fs::create_directory(root_ / "sub");
  fs::path file = write_file("clip.mov", "x");
  // The folder "sub" has to exist, because the system looks it up before it steps back through
  // "..".
  auto result = validate_source_file((root_ / "sub" / ".." / "clip.mov").string());
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, file);
}

TEST_F(ValidateSourceFile, LinkToAFileGivesTheTarget) {
  fs::path file = write_file("real.mkv", "x");
  fs::create_directory(root_ / "links");
  fs::create_symlink(file, root_ / "links" / "alias.mkv");
  // A relative target is resolved against the folder of the link, so alias2.mkv leads to alias.mkv
  // and from there to real.mkv: two hops, of which the result may show neither.
  fs::create_symlink("alias.mkv", root_ / "links" / "alias2.mkv");
  for (const char* link : {"alias.mkv", "alias2.mkv"}) {
    auto result = validate_source_file((root_ / "links" / link).string());
    ASSERT_TRUE(result) << link;
    EXPECT_EQ(*result, file) << link;
  }
}

// The explicit length 5 keeps the NUL and the four characters after it. Without it the string
// would end at the NUL, nothing would be appended, and the test would pass a valid path.
TEST_F(ValidateSourceFile, NulInThePath) {
  fs::path file = write_file("clip.mp4", "x");
  // Cut at the NUL, the text would name the real file.
  const std::string path = file.string() + std::string("\0.txt", 5);
  auto result = validate_source_file(path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (AppError{ErrorCode::invalid_input,
                                      "The source path contains invalid characters.", std::nullopt}));
}

TEST_F(ValidateSourceFile, MissingFileIsNotFound) {
  // A missing name, a missing parent folder and an empty path all have to give the same error 2.
  for (const fs::path& path : {root_ / "absent.mp4", root_ / "absent" / "clip.mp4", fs::path()}) {
    auto result = validate_source_file(path.string());
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().code, ErrorCode::not_found) << path;
    EXPECT_EQ(result.error().message, "The source file could not be accessed.");
    EXPECT_EQ(result.error().detail, "No such file or directory (os error 2)");
  }
}

TEST_F(ValidateSourceFile, DanglingLinkIsNotFound) {
  // The link itself exists; only following it fails, since gone.mp4 is not created.
  fs::create_symlink(root_ / "gone.mp4", root_ / "dangling.mp4");
  auto result = validate_source_file((root_ / "dangling.mp4").string());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ErrorCode::not_found);
  EXPECT_EQ(result.error().message, kSourceInaccessibleMessage);
}

TEST_F(ValidateSourceFile, OtherResolutionFailuresAreInvalidInputNotInternal) {
  fs::path file = write_file("clip.mp4", "x");
  // A regular file used as a folder gives error 20 rather than error 2, so it must not be reported
  // as not found.
  auto through_file = validate_source_file((file / "inner.mp4").string());
  ASSERT_FALSE(through_file);
  EXPECT_EQ(through_file.error().code, ErrorCode::invalid_input);
  EXPECT_EQ(through_file.error().message, kSourceInaccessibleMessage);
  EXPECT_EQ(through_file.error().detail, "Not a directory (os error 20)");

  // The link names itself, so resolving it can never end and the system gives up with error 40.
  fs::create_symlink("loop", root_ / "loop");
  auto loop = validate_source_file((root_ / "loop").string());
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().code, ErrorCode::invalid_input);
  EXPECT_EQ(loop.error().message, kSourceInaccessibleMessage);
  ASSERT_TRUE(loop.error().detail);
  // Only the number at the end is compared, which leaves the wording of the system's text open.
  EXPECT_TRUE(loop.error().detail->ends_with("(os error 40)")) << *loop.error().detail;
}

// Runs the check for a path inside a folder its caller may not enter. The superuser enters every folder, so
// then the check runs in a child process that has given up to the unprivileged user.
bool locked_path_is_access_denied(const fs::path& path) {
  auto check = [&] {
    auto result = validate_source_file(path.string());
    return !result && result.error().code == ErrorCode::access_denied &&
           result.error().message == kSourceInaccessibleMessage &&
           result.error().detail == "Permission denied (os error 13)";
  };
  if (::geteuid() != 0) return check();
  // The child reports through its exit status, because a failed expectation recorded there would
  // not reach the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group must change first: once the user is given up, the process may no longer change its
    // group. Status 2 means that this step failed, and the parent counts it as a failure just like
    // status 1.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  // WIFEXITED comes first because the exit status means something only for a child that ended
  // normally, not for one killed by a signal.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ValidateSourceFile, UnreadableFolderIsAccessDenied) {
  fs::create_directory(root_ / "locked");
  write_file("locked/clip.mp4", "x");
  fs::permissions(root_ / "locked", fs::perms::none);
  // The answer is stored rather than checked at once, so that the permissions are restored in
  // either case and TearDown can empty the folder.
  const bool denied = locked_path_is_access_denied(root_ / "locked" / "clip.mp4");
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  EXPECT_TRUE(denied);
}

TEST_F(ValidateSourceFile, FoldersAndOtherNonFilesAreRefused) {
  fs::create_directory(root_ / "folder.mp4");
  fs::create_symlink(root_ / "folder.mp4", root_ / "folder-link.mp4");
  // Nobody writes to this pipe, so a plain blocking open for reading would hang; the test can
  // finish only if the check does not wait on one.
  ASSERT_EQ(::mkfifo((root_ / "pipe.mp4").c_str(), 0600), 0);
  for (const char* name : {"folder.mp4", "folder-link.mp4", "pipe.mp4"}) {
    auto result = validate_source_file((root_ / name).string());
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(),
              (AppError{ErrorCode::invalid_input, "The selected source is not a file.", std::nullopt}))
        << name;
  }
  auto device = validate_source_file("/dev/null");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().message, kSourceNotFileMessage);
}

TEST_F(ValidateSourceFile, SizeLimitIsInclusive) {
  const fs::path at_limit = root_ / "at-limit.mp4";
  const fs::path over_limit = root_ / "over-limit.mp4";
  // The two files differ by a single byte, so a comparison that is off by one fails on one side or
  // the other.
  if (!sized_file(at_limit, static_cast<off_t>(kMaxSourceFileBytes)) ||
      !sized_file(over_limit, static_cast<off_t>(kMaxSourceFileBytes + 1))) {
    GTEST_SKIP() << "the temporary file system cannot hold a sparse 100 GiB file";
  }
  auto ok = validate_source_file(at_limit.string());
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, at_limit);

  auto too_large = validate_source_file(over_limit.string());
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), (AppError{ErrorCode::invalid_input,
                                         "The source exceeds the 100 GiB safety limit.", std::nullopt}));
}

// There is no lower size limit: zero bytes are accepted here, and so is text under a video's name
// in the other tests.
TEST_F(ValidateSourceFile, EmptyFilePasses) {
  fs::path file = write_file("empty.webm", "");
  auto result = validate_source_file(file.string());
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, file);
}

}  // namespace
}  // namespace velloquin::limits
