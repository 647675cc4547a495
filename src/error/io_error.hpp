#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace velloquin::error {

// The kinds of file-system failure that map onto their own error codes.
enum class IoErrorKind { not_found, permission_denied, other };

// A file-system or operating-system failure before it becomes an AppError.
// It carries an OS error number, or only a kind, or a kind with a message of its own.
struct IoError {
  std::optional<int> os_code;
  IoErrorKind kind = IoErrorKind::other;
  std::optional<std::string> message;

  // From an errno value.
  static IoError from_errno(int err);
  // From the errno left by the last failed call.
  static IoError last_os_error();
  static IoError from_error_code(const std::error_code& ec);
  static IoError of_kind(IoErrorKind kind);
  static IoError with_message(IoErrorKind kind, std::string message);

  // "No such file or directory (os error 2)", the kind's description, or the message.
  std::string display() const;
};

IoErrorKind io_error_kind_of_errno(int err);

}  // namespace velloquin::error
