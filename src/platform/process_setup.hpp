#pragma once

namespace velloquin::platform {

// What the process sets up for itself once, at start-up, before any work.

// A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG, which the writer reports,
// instead of ending the whole process with SIGXFSZ. Children start with the default again.
void ignore_file_size_signal();

// Orphaned descendants of this process's children come to this process rather than to init
// (PR_SET_CHILD_SUBREAPER), so that what a tool leaves running when its run ends can still be
// found, ended and reaped (see tool_descendants.hpp). False where the system refuses.
bool become_child_subreaper();

}  // namespace velloquin::platform
