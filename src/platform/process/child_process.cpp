#include "platform/process/child_process.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/process/program_exec.hpp"
#include "platform/process/spawn_setup.hpp"
#include "platform/process/tool_reaper.hpp"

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

// A run whose reaper cannot start says so in words of its own, so that it is not taken for the
// absence of the tool.
error::IoError reaper_start_error(int err) {
  error::IoError io = error::IoError::from_errno(err);
  io.message = "The tool runner " + std::string(kToolReaperProgram) +
               " beside the program could not be started: " + io.display();
  return io;
}

std::atomic<ChildStandardInput> g_child_standard_input{ChildStandardInput::inherited};

constexpr const char* kNullDevice = "/dev/null";

// The reaper's start: its standard streams, its report on descriptor 3 and nothing else, a process
// group of its own, every signal at its default action and none blocked. posix_spawn runs no code of
// ours between its fork and the exec, and does not copy this process's page tables (however large the
// program has grown), so neither the program's other threads nor its size weigh on a tool's start.
// 0 or the error number.
int prepare_reaper_start(SpawnSetup& setup, int output, int error, int report) {
  if (!setup.ready()) return ENOMEM;
  posix_spawn_file_actions_t* actions = setup.actions();
  if (child_standard_input() == ChildStandardInput::empty) {
    if (int e = ::posix_spawn_file_actions_addopen(actions, 0, kNullDevice, O_RDONLY, 0); e != 0) return e;
  }
  // Every descriptor given lies above the standard streams, so these moves cannot overwrite one, and
  // the report lands on 3 without its close-on-exec mark.
  if (output >= 0) {
    if (int e = ::posix_spawn_file_actions_adddup2(actions, output, 1); e != 0) return e;
  }
  if (error >= 0) {
    if (int e = ::posix_spawn_file_actions_adddup2(actions, error, 2); e != 0) return e;
  }
  if (int e = ::posix_spawn_file_actions_adddup2(actions, report, kToolReaperReportFd); e != 0) return e;
  // Whatever else is open, close-on-exec or not (a library's file, another thread's pipe), stays here.
  if (int e = ::posix_spawn_file_actions_addclosefrom_np(actions, kToolReaperReportFd + 1); e != 0) return e;
  if (int e = ::posix_spawnattr_setpgroup(setup.attr(), 0); e != 0) return e;
  return setup.use_clean_signals(POSIX_SPAWN_SETPGROUP);
}

// What the start of a tool came to, from the run's report: nothing once the tool runs.
std::optional<error::IoError> read_start_report(const FileDescriptor& report) {
  ToolStartReport message;
  if (read_child_report(report.get(), &message, sizeof message) != sizeof message) {
    return error::IoError::with_message(error::IoErrorKind::other,
                                        "The tool's reaper ended before it could start the tool.");
  }
  switch (message.stage) {
    case ToolStartReport::tool_started:
      return std::nullopt;
    case ToolStartReport::tool_not_started:
      return error::IoError::from_errno(message.error != 0 ? message.error : EIO);
    default:
      return reaper_start_error(message.error != 0 ? message.error : EIO);
  }
}

FileDescriptor open_exit_notice(int pid) {
#ifdef SYS_pidfd_open
  return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return FileDescriptor();
#endif
}

// Where the reaper of every run lies: beside the executable of this process.
const IoResult<std::string>& tool_reaper_location() {
  static const IoResult<std::string> location = []() -> IoResult<std::string> {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
      return io_fail(reaper_start_error(n < 0 ? errno : ENAMETOOLONG));
    const std::string executable(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return io_fail(reaper_start_error(ENOENT));
    return executable.substr(0, slash + 1) + std::string(kToolReaperProgram);
  }();
  return location;
}

}  // namespace

void set_child_standard_input(ChildStandardInput input) noexcept {
  g_child_standard_input.store(input);
}

ChildStandardInput child_standard_input() noexcept {
  return g_child_standard_input.load();
}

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
  if (::kill(pid_, kEndRunSignal) != 0) return io_fail_last();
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
  // Tells us whether the tool started: the reaper reports it, or why it did not.
  auto report = make_pipe();
  if (!report) return io_fail(std::move(report.error()));
  const IoResult<std::string>& reaper = tool_reaper_location();
  if (!reaper) return io_fail(reaper.error());

  // The reaper is given our pid, to know that its parent is still there once it has asked to hear
  // of its death, and the tool's name and arguments; it looks the name up on PATH as it stands now.
  std::vector<std::string> reaper_arguments;
  reaper_arguments.reserve(arguments.size() + 2);
  reaper_arguments.push_back(std::to_string(::getpid()));
  reaper_arguments.emplace_back(program);
  reaper_arguments.insert(reaper_arguments.end(), arguments.begin(), arguments.end());
  const std::string reaper_name(kToolReaperProgram);
  std::vector<char*> argv = argument_vector(reaper_name, reaper_arguments);

  SpawnSetup setup;
  if (int e = prepare_reaper_start(setup, out ? out->write_end.get() : -1, err ? err->write_end.get() : -1,
                                   report->write_end.get());
      e != 0) {
    return io_fail(error::IoError::from_errno(e));
  }
  pid_t pid = -1;
  if (int e = ::posix_spawn(&pid, reaper->c_str(), setup.actions(), setup.attr(), argv.data(), environ);
      e != 0) {
    return io_fail(reaper_start_error(e));
  }

  ChildProcess child;
  child.pid_ = pid;
  // Our copies of the write ends close here, so the readers see the end once the child's side closes.
  report->write_end = FileDescriptor();
  if (out) out->write_end = FileDescriptor();
  if (err) err->write_end = FileDescriptor();
  if (std::optional<error::IoError> failed = read_start_report(report->read_end)) {
    (void)child.wait();
    return io_fail(std::move(*failed));
  }
  child.exit_notice_ = open_exit_notice(pid);
  if (out) child.stdout_ = std::move(out->read_end);
  if (err) child.stderr_ = std::move(err->read_end);
  return child;
}

}  // namespace velloquin::platform
