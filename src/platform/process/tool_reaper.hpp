#pragma once

#include <csignal>
#include <string_view>

namespace velloquin::platform {

// The reaper of one tool run: the small program velloquin-tool-reaper, found beside this program's
// executables, that start_child_process runs in place of the tool, with the program's pid and then the
// tool's name and arguments after its own name. It is this platform's kill-on-close job:
//
// - It becomes the child subreaper of its run alone and then starts the tool, so every process the
//   run starts stays below it, whatever session, process group or environment that process takes: an
//   orphan of the run comes to the reaper, never to the program or to init.
// - It waits until the tool has ended, or until it is asked to end the run (kEndRunSignal, which it
//   also receives as the parent-death signal when the thread that started it ends, the program's
//   death included).
// - It then ends (SIGKILL) and reaps every process still below it, and exits only once nothing is
//   left below it, with the tool's exit status (a tool ended by signal n gives 128 + n).
//
// So the program sees the run end when, and only when, all of it has ended, and it adopts nothing.
//
// A program of its own rather than code run in a forked copy of this one: between fork and exec a
// child of a multi-threaded process may call only async-signal-safe functions, and the reaper lives
// for the whole run; as its own single-threaded program it may do anything, holds none of our memory,
// and each tool is forked from it rather than from this (large) process. The program starts it with
// posix_spawn, so no code of ours runs in a copy of the program at all.

inline constexpr std::string_view kToolReaperProgram = "velloquin-tool-reaper";

// The reaper reports the start of the tool through this descriptor, then closes it.
inline constexpr int kToolReaperReportFd = 3;

// Asks the reaper to end its run now.
inline constexpr int kEndRunSignal = SIGTERM;

// The report: one of these, written whole. An end of the report without one means the reaper
// ended before it could say.
struct ToolStartReport {
  enum Stage : int { tool_started = 0, reaper_not_started = 1, tool_not_started = 2 };
  int stage = tool_started;
  // The error number of a failed start, 0 otherwise.
  int error = 0;
};

// The reaper program's body: its exit status. Run without the report descriptor (by hand, say), it
// only explains itself and exits with 2.
int run_tool_reaper(int argc, char** argv);

}  // namespace velloquin::platform
