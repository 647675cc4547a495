/*
 * Holds an operating-system or library failure and gives it a text on demand. The factories sort
 * the failure into a kind at once, while display() looks up the system's wording only when asked.
 * Errno values pass through from_errno, so number and kind agree.
 */
#include "error/io_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace velloquin::error {
namespace {

std::string os_message(int err) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be the buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  // The text is copied into a string because it may lie in the local buffer.
  return text != nullptr ? std::string(text) : fmt::format("Unknown error {}", err);
}

std::string_view kind_description(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::not_found:
      return "entity not found";
    case IoErrorKind::permission_denied:
      return "permission denied";
    case IoErrorKind::other:
      break;
  }
  return "other error";
}

}  // namespace

IoErrorKind io_error_kind_of_errno(int err) {
  switch (err) {
    case ENOENT:
      return IoErrorKind::not_found;
    case EACCES:
    case EPERM:
      return IoErrorKind::permission_denied;
    default:
      return IoErrorKind::other;
  }
}

IoError IoError::from_errno(int err) { return IoError{err, io_error_kind_of_errno(err), std::nullopt}; }

// Call it straight after the failed call, since later library calls may overwrite errno.
IoError IoError::last_os_error() { return from_errno(errno); }

IoError IoError::from_error_code(const std::error_code& ec) {
  // Values of these two categories are errno numbers on this platform. Another category numbers
  // its errors its own way, so a 2 there need not mean ENOENT; such an error keeps its text and no
  // number.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return from_errno(ec.value());
  }
  return with_message(IoErrorKind::other, ec.message());
}

IoError IoError::of_kind(IoErrorKind kind) { return IoError{std::nullopt, kind, std::nullopt}; }

IoError IoError::with_message(IoErrorKind kind, std::string message) {
  return IoError{std::nullopt, kind, std::move(message)};
}

std::string IoError::display() const {
  // A message of its own wins, even an empty one; the bare kind is described only when there is no
  // number either.
  if (message) return *message;
  if (os_code) return fmt::format("{} (os error {})", os_message(*os_code), *os_code);
  return std::string(kind_description(kind));
}

}  // namespace velloquin::error
