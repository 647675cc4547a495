#pragma once

#include <sys/stat.h>

#include "platform/file_status.hpp"

namespace velloquin::platform {

// What a stat call answered, as the platform layer's FileStatus.
FileStatus status_of_stat(const struct stat& st);

}  // namespace velloquin::platform
