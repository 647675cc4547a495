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

// A child process that we started and have not reaped yet.
//
// The child leads a process group of its own, created before it runs a single instruction of the
// program; whatever it starts stays in that group unless it leaves on purpose. That group is this
// platform's stand-in for a kill-on-close job object (see process_group.hpp).
//
// While the child is unreaped its pid stays reserved, also as the number of its group; once it has
// been reaped the number can go to an unrelated process. So the group may only be signalled while
// this object still holds the child.
//
// Dropping an object that still holds its child ends the child's whole group and reaps the child:
// no path leaves it running or unreaped.
class ChildProcess {
 public:
  ChildProcess() noexcept = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { release(); }

  bool holds_process() const noexcept { return pid_ > 0; }
  // Also the number of the child's process group. -1 once reaped.
  int pid() const noexcept { return pid_; }
  // The mark of this child's run that it and its descendants carry (tool_descendants.hpp).
  const std::string& run_mark() const noexcept { return run_mark_; }

  // The read end of a piped stream, once; an invalid descriptor when it was not piped or is taken.
  FileDescriptor take_stdout() noexcept { return std::move(stdout_); }
  FileDescriptor take_stderr() noexcept { return std::move(stderr_); }

  // The exit status when the child has ended, nothing while it runs. Does not reap it.
  IoResult<std::optional<ExitStatus>> exit_status_now() const;

  // Returns once the child has ended or `timeout` has passed, whichever comes first. Does not reap it.
  void wait_for_exit(std::chrono::milliseconds timeout) const;

  // Kills the child itself (SIGKILL); it still has to be reaped.
  IoStatus terminate() const;

  // Kills every process of the child's group (SIGKILL), the child included. A group without any
  // process left counts as done.
  IoStatus kill_group() const;

  // Waits for the child without a time limit and reaps it. Afterwards the object holds no process,
  // whatever the outcome.
  IoResult<ExitStatus> wait();

  // Kills the group and reaps the child if it is still held; failures are ignored.
  void release() noexcept;

 private:
  friend IoResult<ChildProcess> start_child_process(std::string_view, std::span<const std::string>,
                                                    ChildPipes);

  int pid_ = -1;
  std::string run_mark_;
  // A descriptor that becomes readable when the child ends, where the system has them.
  FileDescriptor exit_notice_;
  FileDescriptor stdout_;
  FileDescriptor stderr_;
};

// Starts `program` with `arguments` (never through a shell). A bare name is looked up on PATH as it
// stands when the call is made. Standard input is as set_child_standard_input says; the output
// streams are piped as asked. The environment is ours with the mark of the child's run added
// (tool_descendants.hpp). The child leads a new process group, starts with every signal at its
// default action and none blocked, and inherits no descriptor of ours other than its three standard
// streams, whether or not the descriptor was opened close-on-exec.
//
// The child dies with us: it is killed (SIGKILL) when the thread that started it ends, which for
// the supervised runs is never before they have reaped it, and at the latest when this process
// ends in any way, a SIGKILL included. So a ChildProcess must stay with the thread that started it.
//
// A program that cannot be found or run is reported at once, with the system's reason (ENOENT for a
// name that PATH does not hold). A NUL byte in the program or an argument is refused (EINVAL), since
// the child would see only the text before it.
IoResult<ChildProcess> start_child_process(std::string_view program, std::span<const std::string> arguments,
                                           ChildPipes pipes = {});

}  // namespace velloquin::platform
