#include "process_supervisor/run_supervised_process.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/threads/stop_signal.hpp"
#include "process_supervisor/stderr_tail.hpp"
#include "process_supervisor/stdout_lines.hpp"
#include "process_supervisor/supervised_child.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::process_supervisor {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<ProcessRunError> io_failure(error::IoError error) {
  return std::unexpected(ProcessRunError::io_error(std::move(error)));
}

std::unexpected<ProcessRunError> io_failure(std::string message) {
  return io_failure(error::IoError::with_message(error::IoErrorKind::other, std::move(message)));
}

// One reader thread and the news that it has finished, which can be waited for with a deadline.
struct Reader {
  std::thread thread;
  std::future<void> finished;

  template <class Body>
  void start(Body body) {
    std::promise<void> done;
    finished = done.get_future();
    thread = std::thread([body = std::move(body), done = std::move(done)]() mutable {
      // A fault inside a reader (memory, say) ends that reader only; the run treats it as finished.
      try {
        body();
      } catch (...) {
      }
      done.set_value();
    });
  }

  bool finished_by(Clock::time_point deadline) const {
    return !finished.valid() || finished.wait_until(deadline) == std::future_status::ready;
  }

  void join() {
    if (thread.joinable()) thread.join();
  }
};

// Everything one run owns. Whatever way the run ends, a fault included, nothing is left running
// and no thread is left unjoined.
struct Run {
  explicit Run(platform::StopSignal stop_signal)
      : stop(std::make_shared<platform::StopSignal>(std::move(stop_signal))) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  ~Run() {
    if (stdout_reader.thread.joinable() || stderr_reader.thread.joinable()) (void)stop_and_join();
  }

  SupervisedChild supervised;
  std::shared_ptr<platform::StopSignal> stop;
  std::shared_ptr<ReaderQueue> queue = std::make_shared<ReaderQueue>();
  std::shared_ptr<StderrTail> tail = std::make_shared<StderrTail>();
  Reader stdout_reader;
  Reader stderr_reader;

  // Ends the child's whole run and reaps the child, then stops the readers and joins them. The
  // stop's own failure, if any.
  platform::IoStatus stop_and_join() {
    supervised.close_job();
    platform::IoStatus stopped = terminate_supervised_child(supervised);
    stop->raise();
    queue->close_receiver();
    join_readers();
    return stopped;
  }

  // After the exit: the readers are stopped where they are; what they queued stays to be taken.
  void stop_readers_keeping_output() {
    stop->raise();
    queue->refuse_more();
    join_readers();
  }

  void join_readers() {
    stdout_reader.join();
    stderr_reader.join();
  }

  void start_readers(platform::FileDescriptor out, platform::FileDescriptor err) {
    stdout_reader.start([pipe = std::move(out), queue = queue, stop = stop]() mutable {
      read_stdout_lines(std::move(pipe), *queue, *stop);
    });
    stderr_reader.start([pipe = std::move(err), tail = tail, stop = stop]() mutable {
      read_stderr_tail(std::move(pipe), *tail, *stop);
    });
  }
};

bool handle_line(const LineHandler& on_line, const std::string& bytes) {
  return on_line(text::lossy_utf8(bytes));
}

// The end of a run whose child has exited and been reaped: the lines that are still coming reach
// the handler while the readers finish, for at most options.exit_drain_limit.
void drain_after_exit(Run& run, const ProcessRunOptions& options, const LineHandler& on_line,
                      bool stdout_ended) {
  const Clock::time_point deadline = Clock::now() + options.exit_drain_limit;
  // A reader that ended by a fault of its own sends no Eof; what it queued is taken below.
  while (!stdout_ended && !run.stdout_reader.finished_by(Clock::now())) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    for (ReaderMessage& message : run.queue->receive_all_for(std::min(left, options.poll_interval))) {
      if (message.kind == ReaderMessage::Kind::Line) {
        (void)handle_line(on_line, message.bytes);
      } else {
        stdout_ended = true;
      }
    }
  }
  (void)run.stderr_reader.finished_by(deadline);
  run.stop_readers_keeping_output();
  for (ReaderMessage& message : run.queue->take_all()) {
    if (message.kind == ReaderMessage::Kind::Line) (void)handle_line(on_line, message.bytes);
  }
}

}  // namespace

ProcessRunResult run_supervised_process(platform::ChildProcess child, state::CancelFlag cancel,
                                        const ProcessRunOptions& options, const LineHandler& on_line) {
  auto job = platform::assign_kill_on_close_job(child);
  if (!job) {
    child.release();
    return io_failure(std::move(job.error()));
  }
  auto stop = platform::StopSignal::create();
  if (!stop) {
    job->close();
    child.release();
    return io_failure(std::move(stop.error()));
  }
  Run run(std::move(*stop));
  run.supervised.job = std::move(*job);
  platform::FileDescriptor out = child.take_stdout();
  platform::FileDescriptor err = child.take_stderr();
  run.supervised.child = std::move(child);
  if (!out.valid()) return io_failure("child stdout was not piped");
  if (!err.valid()) return io_failure("child stderr was not piped");
  run.start_readers(std::move(out), std::move(err));

  Clock::time_point last_activity = Clock::now();
  bool stdout_ended = false;
  for (;;) {
    if (cancel.is_cancelled()) {
      if (auto stopped = run.stop_and_join(); !stopped) return io_failure(std::move(stopped.error()));
      return std::unexpected(ProcessRunError::cancelled());
    }
    const Clock::time_point now = Clock::now();
    const Clock::duration idle = now > last_activity ? now - last_activity : Clock::duration::zero();
    if (idle >= options.idle_timeout) {
      if (auto stopped = run.stop_and_join(); !stopped) return io_failure(std::move(stopped.error()));
      return std::unexpected(ProcessRunError::timed_out());
    }

    if (!stdout_ended) {
      // Everything queued is handled in one cycle, so a chatty child cannot outrun the loop.
      for (ReaderMessage& message : run.queue->receive_all_for(options.poll_interval)) {
        switch (message.kind) {
          case ReaderMessage::Kind::Line:
            if (handle_line(on_line, message.bytes)) last_activity = Clock::now();
            break;
          case ReaderMessage::Kind::Eof:
            stdout_ended = true;
            break;
          case ReaderMessage::Kind::Error:
            (void)run.stop_and_join();
            return io_failure(message.error ? std::move(*message.error)
                                            : error::IoError::of_kind(error::IoErrorKind::other));
        }
      }
    } else {
      // Nothing more can arrive; wait for the exit itself rather than for a line.
      run.supervised.child->wait_for_exit(options.poll_interval);
    }

    auto exited = run.supervised.child->exit_status_now();
    if (!exited) {
      (void)run.stop_and_join();
      return io_failure(std::move(exited.error()));
    }
    if (!exited->has_value()) continue;

    const platform::ExitStatus seen = **exited;
    // The child is still unreaped, so its job is still ours to close.
    run.supervised.close_job();
    auto reaped = wait_supervised_child(run.supervised);
    const platform::ExitStatus status = reaped ? *reaped : seen;
    drain_after_exit(run, options, on_line, stdout_ended);
    StderrSnapshot snapshot = snapshot_stderr_tail(*run.tail);
    return ProcessCompletion{status, stderr_tail_to_string(snapshot.bytes), snapshot.total};
  }
}

}  // namespace velloquin::process_supervisor
