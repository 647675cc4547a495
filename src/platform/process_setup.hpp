#pragma once

namespace velloquin::platform {

// What the process sets up for itself once, at start-up, before any work.

// A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, which the writer reports,
// instead of ending the whole process with SIGXFSZ. Children start with the default again.
void ignore_file_size_signal();

// Ends the process at once with the status, after flushing what the standard streams hold:
// no destructor runs and no thread is waited for.
[[noreturn]] void end_process(int status);

}  // namespace velloquin::platform
