#pragma once

#include <string>
#include <string_view>

namespace velloquin::platform {

// Everything a tool starts, and everything that starts in turn, belongs to the tool's run, also what
// leaves the tool's process group or starts a session of its own. Each child that start_child_process
// starts carries a mark of its run in its environment, which its descendants inherit; when the run
// ends, end_run_descendants finds them by it.

// The environment variable that carries the mark.
inline constexpr std::string_view kToolRunVariable = "VELLOQUIN_TOOL_RUN";

// A mark no other run of this process, nor of any other process, carries: "<pid>.<serial>".
std::string new_tool_run_mark();

// Ends (SIGKILL) every process below this one that belongs to the run of the child leading `group`:
// the whole group, every process still below the leader, those whose environment carries `mark`,
// and every process below them; the leader last, once what hung below it has been seen. The leader
// is not reaped here: its owner reaps it. Those that are, or have become, this
// process's children (orphans come to it when it is a child subreaper, see process_setup.hpp) are
// reaped, and so is every ended child of another session that nobody here waits for. It waits a few
// milliseconds at most for the ends it brought about; a process that takes longer to die is reaped by
// a later call. Never fails: what cannot be read or signalled is left.
void end_run_descendants(int group, std::string_view mark) noexcept;

}  // namespace velloquin::platform
