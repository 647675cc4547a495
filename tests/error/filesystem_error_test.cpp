/*
 * Checks how an operating system error becomes an application error: its kind picks the code, the
 * message stays fixed, and the system's text goes into the detail. The last test covers the plain
 * constructors.
 */
#include "error/filesystem_error.hpp"

#include <cerrno>
#include <fcntl.h>

#include <gtest/gtest.h>

namespace velloquin::error {
namespace {

TEST(FilesystemError, MissingFileIsNotFoundWithTheOsText) {
  errno = 0;
  ASSERT_EQ(::open("/nonexistent/velloquin/file", O_RDONLY), -1);
  // Reads errno, so no other call may come between the failed open and this line.
  AppError e = filesystem_error(IoError::last_os_error());
  EXPECT_EQ(e.code, ErrorCode::not_found);
  EXPECT_EQ(e.message, "A filesystem operation failed.");
  EXPECT_EQ(e.message.size(), 30u);
  ASSERT_TRUE(e.detail);
  EXPECT_EQ(*e.detail, "No such file or directory (os error 2)");
}

TEST(FilesystemError, CodesByKind) {
  struct Case {
    int err;
    ErrorCode code;
  };
  // Missing files and refused access have codes of their own; the other errors listed here fall to
  // internal.
  for (auto [err, code] : {Case{ENOENT, ErrorCode::not_found}, Case{EACCES, ErrorCode::access_denied},
                           Case{EPERM, ErrorCode::access_denied}, Case{ENOSPC, ErrorCode::internal},
                           Case{EBUSY, ErrorCode::internal}, Case{ENAMETOOLONG, ErrorCode::internal}}) {
    AppError e = filesystem_error_errno(err);
    EXPECT_EQ(e.code, code) << err;
    EXPECT_EQ(e.message, kFilesystemFailedMessage);
    EXPECT_TRUE(e.detail->ends_with(" (os error " + std::to_string(err) + ")")) << *e.detail;
  }
}

TEST(FilesystemError, KindOnlyAndOwnMessage) {
  // With no errno behind it, the detail is the kind's description, without an "(os error N)"
  // ending.
  EXPECT_EQ(*filesystem_error(IoError::of_kind(IoErrorKind::not_found)).detail, "entity not found");
  // A custom message replaces that description, while the kind still decides the code.
  AppError own = filesystem_error(IoError::with_message(IoErrorKind::permission_denied, "locked by a peer"));
  EXPECT_EQ(own.code, ErrorCode::access_denied);
  EXPECT_EQ(*own.detail, "locked by a peer");
}

TEST(AppError, ConstructorsKeepEmptyAndAbsentDetailApart) {
  EXPECT_FALSE(new_app_error(ErrorCode::conflict, "A.").detail.has_value());
  AppError empty = app_error_with_detail(ErrorCode::conflict, "A.", "");
  ASSERT_TRUE(empty.detail.has_value());
  EXPECT_EQ(*empty.detail, "");
  std::string owned = "x=1; y=2";
  AppError moved = app_error_with_detail_string(ErrorCode::internal, "B \"q\".", std::move(owned));
  EXPECT_EQ(*moved.detail, "x=1; y=2");
  EXPECT_EQ(moved.display(), "B \"q\".");
}

}  // namespace
}  // namespace velloquin::error
