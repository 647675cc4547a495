#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// Which of the child's output streams get a pipe of their own; a stream without one is inherited.
struct ChildPipes {
  bool stdout_pipe = true;
  bool stderr_pipe = true;
};

// What every child gets as its standard input: ours (the default), or an empty stream (/dev/null).
// A program whose own standard input carries its commands chooses `empty` once, at start, so that
// no tool can read (and so swallow) the commands meant for the program.
enum class ChildStandardInput : std::uint8_t { inherited, empty };
void set_child_standard_input(ChildStandardInput input) noexcept;
ChildStandardInput child_standard_input() noexcept;

// The exit status of a child as one unsigned number: its exit code when it exited, 128 plus the
// signal number when a signal ended it (never 0, so success still means exit code 0).
using ExitStatus = std::uint32_t;

// A tool run that we started and have not reaped yet: the tool, under the reaper of its run
// (tool_reaper.hpp), which is our child. This object holds the reaper; the tool's output streams are
// piped to us as if the tool were our child, and the exit status is the tool's.
//
// The run is this platform's stand-in for a kill-on-close job object: every process the tool starts
// stays below the reaper, whatever session, group or environment it takes, and the reaper exits only
// once the tool and all of them have ended. So the exit seen here is the end of the whole run.
//
// While the reaper is unreaped its pid stays reserved; once it has been reaped the number can go to an
// unrelated process. So the run may only be signalled while this object still holds it.
//
// Dropping an object that still holds its run ends the run and reaps the reaper: no path leaves any
// of it running or unreaped.
class ChildProcess {
 public:
  ChildProcess() noexcept = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { release(); }

  bool holds_process() const noexcept { return pid_ > 0; }
  // The reaper's pid, the tool's parent. -1 once reaped.
  int pid() const noexcept { return pid_; }

  // The read end of a piped stream, once; an invalid descriptor when it was not piped or is taken.
  FileDescriptor take_stdout() noexcept { return std::move(stdout_); }
  FileDescriptor take_stderr() noexcept { return std::move(stderr_); }

  // The tool's exit status once the whole run has ended, nothing while any of it runs. Does not reap.
  IoResult<std::optional<ExitStatus>> exit_status_now() const;

  // Returns once the run has ended or `timeout` has passed, whichever comes first. Does not reap.
  void wait_for_exit(std::chrono::milliseconds timeout) const;

  // Asks the reaper to end the run: it kills (SIGKILL) the tool and every process below it, reaps
  // them and exits; it still has to be reaped. A run that has already ended is not affected.
  IoStatus terminate() const;

  // Waits for the run's end without a time limit and reaps the reaper. Afterwards the object holds
  // no process, whatever the outcome.
  IoResult<ExitStatus> wait();

  // Ends the run and reaps the reaper if it is still held; failures are ignored.
  void release() noexcept;

 private:
  friend IoResult<ChildProcess> start_child_process(std::string_view, std::span<const std::string>,
                                                    ChildPipes);

  int pid_ = -1;
  // A descriptor that becomes readable when the child ends, where the system has them.
  FileDescriptor exit_notice_;
  FileDescriptor stdout_;
  FileDescriptor stderr_;
};

// Starts `program` with `arguments` (never through a shell) as a run of its own under its reaper. A
// bare name is looked up on PATH as it stands when the call is made. Standard input is as
// set_child_standard_input says; the output streams are piped as asked. The environment is ours. The
// tool leads a new process group, starts with every signal at its default action and none blocked,
// and inherits no descriptor of ours other than its three standard streams, whether or not the
// descriptor was opened close-on-exec.
//
// The run dies with us: it is ended when the thread that started it ends, which for the supervised
// runs is never before they have reaped it, and at the latest when this process ends in any way, a
// SIGKILL included. So a ChildProcess must stay with the thread that started it.
//
// A program that cannot be found or run is reported at once, with the system's reason (ENOENT for a
// name that PATH does not hold); a reaper that cannot be started (missing beside the executable, say)
// in words that name it. A NUL byte in the program or an argument is refused (EINVAL), since the
// child would see only the text before it.
IoResult<ChildProcess> start_child_process(std::string_view program, std::span<const std::string> arguments,
                                           ChildPipes pipes = {});

}  // namespace velloquin::platform
