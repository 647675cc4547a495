/*
 * Closes the owned descriptor on destruction, and before a move assignment replaces it with
 * another one.
 */
#include "platform/file_descriptor.hpp"

#include <unistd.h>

namespace velloquin::platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace velloquin::platform
