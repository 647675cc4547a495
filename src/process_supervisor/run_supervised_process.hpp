#pragma once

#include <expected>
#include <functional>
#include <string_view>

#include "platform/process/child_process.hpp"
#include "process_supervisor/process_run.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::process_supervisor {

// The caller's line handler: it gets each standard-output line as UTF-8 text (ill-formed bytes already
// replaced by U+FFFD) and answers whether the line counts as progress. It runs on the caller's thread, so
// its state needs no lock. A handler object whose state the caller reads afterwards is passed with
// std::ref, since a std::function holds a copy of what it is given.
using LineHandler = std::function<bool(std::string_view line)>;

using ProcessRunResult = std::expected<ProcessCompletion, ProcessRunError>;

// Runs a child that the caller has just started (with start_child_process, both output streams
// piped) to its end, and always reaps it before returning.
//
// The child's run becomes its kill-on-close job; one thread reads standard output line by
// line, another keeps the standard-error tail; meanwhile each cycle of the loop on the caller's
// thread checks, in this order: the cancel flag (Cancelled), the time since the handler last
// reported progress (TimedOut once it reaches options.idle_timeout; the clock starts with the run),
// the output lines (waiting at most options.poll_interval for the first, then taking every line
// queued), and whether the child has exited. The queue is bounded (kReaderQueueBytes): a child that
// writes faster than the handler works waits on its pipe, so no output can exhaust our memory.
// Lines still queued when the exit is seen reach the handler before the run completes.
//
// The exit is seen once the whole run has ended, every process the child started included, so
// nothing is left to hold the pipes it inherited; the readers get at most options.exit_drain_limit to
// finish, after which they are stopped. On Cancelled, TimedOut and Io the whole run is ended, the
// child reaped and the readers stopped at once.
//
// A reader thread that cannot be started is a fault: the std::system_error propagates, after the
// child's run has been ended and the child reaped.
ProcessRunResult run_supervised_process(platform::ChildProcess child, state::CancelFlag cancel,
                                        const ProcessRunOptions& options, const LineHandler& on_line);

}  // namespace velloquin::process_supervisor
