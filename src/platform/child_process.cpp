#include "platform/child_process.hpp"

#include "platform/spawn_setup.hpp"

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace velloquin::platform {
namespace {

ExitStatus status_of_wait(int status) {
  if (WIFEXITED(status)) return static_cast<ExitStatus>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<ExitStatus>(WTERMSIG(status));
  return 128u;
}

// A pipe whose ends both carry close-on-exec and lie above the standard streams, so that moving
// the write end onto 1 or 2 in the child can never land on itself (which would keep its
// close-on-exec mark and leave the child without the stream).
struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

IoResult<FileDescriptor> above_standard_streams(FileDescriptor fd) {
  if (fd.get() > 2) return fd;
  FileDescriptor moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
  if (!moved.valid()) return io_fail_last();
  return moved;
}

IoResult<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return io_fail_last();
  FileDescriptor read_end(fds[0]);
  FileDescriptor write_end(fds[1]);
  auto r = above_standard_streams(std::move(read_end));
  if (!r) return io_fail(std::move(r.error()));
  auto w = above_standard_streams(std::move(write_end));
  if (!w) return io_fail(std::move(w.error()));
  return Pipe{std::move(*r), std::move(*w)};
}

// 0 or the error number.
int prepare(SpawnSetup& setup, const Pipe* out, const Pipe* err) {
  if (!setup.ready()) return ENOMEM;
  if (out != nullptr) {
    if (int e = ::posix_spawn_file_actions_adddup2(setup.actions(), out->write_end.get(), 1); e != 0) return e;
  }
  if (err != nullptr) {
    if (int e = ::posix_spawn_file_actions_adddup2(setup.actions(), err->write_end.get(), 2); e != 0) return e;
  }
  // A group of its own, so that everything it starts can be ended together.
  if (int e = setup.use_clean_signals(POSIX_SPAWN_SETPGROUP); e != 0) return e;
  return ::posix_spawnattr_setpgroup(setup.attr(), 0);
}

FileDescriptor open_exit_notice(int pid) {
#ifdef SYS_pidfd_open
  return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return FileDescriptor();
#endif
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      exit_notice_(std::move(other.exit_notice_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = other.pid_;
    other.pid_ = -1;
    exit_notice_ = std::move(other.exit_notice_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

IoResult<std::optional<ExitStatus>> ChildProcess::exit_status_now() const {
  if (!holds_process()) return io_fail(error::IoError::from_errno(ECHILD));
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return io_fail_last();
    }
    if (info.si_pid == 0) return std::optional<ExitStatus>();
    if (info.si_code == CLD_EXITED) return std::optional<ExitStatus>(static_cast<ExitStatus>(info.si_status));
    return std::optional<ExitStatus>(128u + static_cast<ExitStatus>(info.si_status));
  }
}

void ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) const {
  if (!holds_process() || timeout.count() <= 0) return;
  if (exit_notice_.valid()) {
    pollfd fd{exit_notice_.get(), POLLIN, 0};
    // An interrupted wait just ends early; callers check again.
    (void)::poll(&fd, 1,
                 static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), 1 << 30)));
    return;
  }
  // Without a descriptor to wait on, look every few milliseconds.
  constexpr std::chrono::milliseconds kStep{5};
  auto left = timeout;
  while (left.count() > 0) {
    auto exited = exit_status_now();
    if (!exited || exited->has_value()) return;
    const auto step = std::min(left, kStep);
    const timespec pause{0, static_cast<long>(std::chrono::nanoseconds(step).count())};
    ::nanosleep(&pause, nullptr);
    left -= step;
  }
}

IoStatus ChildProcess::terminate() const {
  if (!holds_process()) return io_fail(error::IoError::from_errno(ECHILD));
  if (::kill(pid_, SIGKILL) != 0) return io_fail_last();
  return {};
}

IoStatus ChildProcess::kill_group() const {
  if (!holds_process()) return io_fail(error::IoError::from_errno(ECHILD));
  if (::killpg(pid_, SIGKILL) != 0 && errno != ESRCH) return io_fail_last();
  return {};
}

IoResult<ExitStatus> ChildProcess::wait() {
  if (!holds_process()) return io_fail(error::IoError::from_errno(ECHILD));
  const int pid = pid_;
  pid_ = -1;
  exit_notice_ = FileDescriptor();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return io_fail_last();
  }
  return status_of_wait(status);
}

void ChildProcess::release() noexcept {
  if (holds_process()) {
    (void)kill_group();
    // The child may have left its group; it is ours to end all the same.
    (void)terminate();
    (void)wait();
  }
  stdout_ = FileDescriptor();
  stderr_ = FileDescriptor();
}

IoResult<ChildProcess> start_child_process(std::string_view program, std::span<const std::string> arguments,
                                           ChildPipes pipes) {
  if (holds_nul(program, arguments)) return io_fail(error::IoError::from_errno(EINVAL));
  std::optional<Pipe> out;
  std::optional<Pipe> err;
  if (pipes.stdout_pipe) {
    auto made = make_pipe();
    if (!made) return io_fail(std::move(made.error()));
    out = std::move(*made);
  }
  if (pipes.stderr_pipe) {
    auto made = make_pipe();
    if (!made) return io_fail(std::move(made.error()));
    err = std::move(*made);
  }

  SpawnSetup setup;
  if (int e = prepare(setup, out ? &*out : nullptr, err ? &*err : nullptr); e != 0) {
    return io_fail(error::IoError::from_errno(e));
  }
  const std::string name(program);
  std::vector<char*> argv = argument_vector(name, arguments);

  pid_t pid = -1;
  // glibc reports a failed exec here, so a missing program is known before anything else happens.
  const int spawned = ::posix_spawnp(&pid, name.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
  if (spawned != 0) return io_fail(error::IoError::from_errno(spawned));

  ChildProcess child;
  child.pid_ = pid;
  child.exit_notice_ = open_exit_notice(pid);
  if (out) child.stdout_ = std::move(out->read_end);
  if (err) child.stderr_ = std::move(err->read_end);
  // Our copies of the write ends close here, so the readers see the end once the child's side closes.
  return child;
}

}  // namespace velloquin::platform
