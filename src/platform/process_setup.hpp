#pragma once

namespace velloquin::platform {

// What the process sets up for itself once, at start-up, before any work.

// A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, which the writer reports,
// instead of ending the whole process with SIGXFSZ. Children start with the default again.
void ignore_file_size_signal();

}  // namespace velloquin::platform
