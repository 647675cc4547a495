#include "process_supervisor/run_supervised_process.hpp"

#include <chrono>
#include <memory>
#include <thread>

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

// Everything one run owns. Whatever way the run ends, a fault included, nothing is left running
// and no thread is left unjoined.
struct Run {
  SupervisedChild supervised;
  std::shared_ptr<ReaderQueue> queue = std::make_shared<ReaderQueue>();
  std::shared_ptr<StderrTail> tail = std::make_shared<StderrTail>();
  std::thread stdout_reader;
  std::thread stderr_reader;

  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  ~Run() {
    if (stdout_reader.joinable() || stderr_reader.joinable()) (void)stop_and_join();
  }

  // Ends the child's whole group and reaps the child, then joins the readers (their pipes end
  // with the group). The stop's own failure, if any.
  platform::IoStatus stop_and_join() {
    supervised.close_job();
    platform::IoStatus stopped = terminate_supervised_child(supervised);
    queue->close_receiver();
    join_readers();
    return stopped;
  }

  void join_readers() {
    if (stdout_reader.joinable()) stdout_reader.join();
    if (stderr_reader.joinable()) stderr_reader.join();
  }

  void start_readers(platform::FileDescriptor out, platform::FileDescriptor err) {
    // A fault inside a reader (memory, say) ends that reader only; the run treats it as finished.
    stdout_reader = std::thread([pipe = std::move(out), queue = queue]() mutable {
      try {
        read_stdout_lines(std::move(pipe), *queue);
      } catch (...) {
      }
    });
    stderr_reader = std::thread([pipe = std::move(err), tail = tail]() mutable {
      try {
        read_stderr_tail(std::move(pipe), *tail);
      } catch (...) {
      }
    });
  }
};

bool handle_line(const LineHandlerRef& on_line, const std::string& bytes) {
  return on_line(text::lossy_utf8(bytes));
}

}  // namespace

ProcessRunResult run_supervised_process(platform::ChildProcess child, state::CancelFlag cancel,
                                        const ProcessRunOptions& options, LineHandlerRef on_line) {
  auto job = platform::assign_kill_on_close_job(child);
  if (!job) {
    child.release();
    return io_failure(std::move(job.error()));
  }
  Run run;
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
      if (auto message = run.queue->receive_for(options.poll_interval)) {
        switch (message->kind) {
          case ReaderMessage::Kind::Line:
            if (handle_line(on_line, message->bytes)) last_activity = Clock::now();
            break;
          case ReaderMessage::Kind::Eof:
            stdout_ended = true;
            break;
          case ReaderMessage::Kind::Error:
            (void)run.stop_and_join();
            return io_failure(message->error ? std::move(*message->error)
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
    // The child is still unreaped, so its group is still ours to close.
    run.supervised.close_job();
    auto reaped = wait_supervised_child(run.supervised);
    const platform::ExitStatus status = reaped ? *reaped : seen;
    run.join_readers();
    while (auto message = run.queue->try_receive()) {
      if (message->kind == ReaderMessage::Kind::Line) (void)handle_line(on_line, message->bytes);
    }
    StderrSnapshot snapshot = snapshot_stderr_tail(*run.tail);
    return ProcessCompletion{status, stderr_tail_to_string(snapshot.bytes), snapshot.total};
  }
}

}  // namespace velloquin::process_supervisor
