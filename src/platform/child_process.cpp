#include "platform/child_process.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/spawn_setup.hpp"
#include "platform/tool_descendants.hpp"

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

std::atomic<ChildStandardInput> g_child_standard_input{ChildStandardInput::inherited};

IoResult<FileDescriptor> open_empty_input() {
  FileDescriptor fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return io_fail_last();
  return above_standard_streams(std::move(fd));
}

// Where execvp would look for `name`, in its order: the name itself when it holds a "/", else each
// PATH folder (an empty one meaning the current folder), PATH as it stands now.
std::vector<std::string> program_candidates(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  const char* path_env = std::getenv("PATH");
  const std::string_view search = path_env != nullptr ? path_env : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = search.find(':', start);
    const std::string_view folder = search.substr(start, colon - start);
    candidates.push_back(folder.empty() ? name : std::string(folder) + "/" + name);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return candidates;
}

// What the child works from; all of it made before the fork.
struct ChildSetup {
  pid_t parent = -1;
  int input = -1;
  int output = -1;
  int error = -1;
  int report = -1;
  const char* const* paths = nullptr;
  std::size_t path_count = 0;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
};

// The descriptor the child reports through, once the others are closed.
constexpr int kReportFd = 3;

[[noreturn]] void child_fails(int report, int err) {
  int value = err;
  (void)!::write(report, &value, sizeof value);
  ::_exit(127);
}

// Runs in the forked child: only async-signal-safe calls from here to the exec.
[[noreturn]] void run_child(const ChildSetup& setup) {
  // Every descriptor given lies above the standard streams, so these moves cannot overwrite one.
  int report = setup.report;
  if (setup.input >= 0 && ::dup2(setup.input, 0) < 0) child_fails(report, errno);
  if (setup.output >= 0 && ::dup2(setup.output, 1) < 0) child_fails(report, errno);
  if (setup.error >= 0 && ::dup2(setup.error, 2) < 0) child_fails(report, errno);
  if (report != kReportFd) {
    if (::dup2(report, kReportFd) < 0) child_fails(report, errno);
    report = kReportFd;
  }
  (void)::fcntl(report, F_SETFD, FD_CLOEXEC);
  // Whatever else is open, close-on-exec or not (a library's file, another thread's pipe), stays here.
  ::closefrom(kReportFd + 1);
  if (::setpgid(0, 0) != 0) child_fails(report, errno);
  // Dies with the thread that started it; and if the parent is already gone, it never starts.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(report, errno);
  if (::getppid() != setup.parent) ::_exit(127);

  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) (void)::sigaction(sig, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // As execvp does: go on past folders that do not hold the program, and report a refused one
  // rather than "not found" when no later folder holds it.
  int failure = ENOENT;
  bool refused = false;
  for (std::size_t i = 0; i < setup.path_count; ++i) {
    ::execve(setup.paths[i], setup.argv, setup.envp);
    failure = errno;
    if (failure == EACCES) {
      refused = true;
      continue;
    }
    if (failure == ENOENT || failure == ENOTDIR || failure == ESTALE || failure == ENODEV ||
        failure == ETIMEDOUT) {
      continue;
    }
    break;
  }
  child_fails(report, refused && (failure == ENOENT || failure == ENOTDIR) ? EACCES : failure);
}

// 0 once the child has exec'd (the report closed empty), else the errno it sent.
int read_exec_report(const FileDescriptor& report) {
  int value = 0;
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = ::read(report.get(), reinterpret_cast<char*>(&value) + got, sizeof value - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == 0) return 0;
  return got == sizeof value && value != 0 ? value : EIO;
}

FileDescriptor open_exit_notice(int pid) {
#ifdef SYS_pidfd_open
  return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return FileDescriptor();
#endif
}

// Our environment with `assignment` in place of any value the variable had: the vector points into
// `environ` and into `assignment`, which must outlive it.
std::vector<char*> environment_with(const std::string& assignment) {
  const std::string_view name = std::string_view(assignment).substr(0, assignment.find('=') + 1);
  std::vector<char*> envp;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with(name)) envp.push_back(*entry);
  }
  envp.push_back(const_cast<char*>(assignment.c_str()));
  envp.push_back(nullptr);
  return envp;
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
      run_mark_(std::move(other.run_mark_)),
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
    run_mark_ = std::move(other.run_mark_);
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
  FileDescriptor empty_input;
  if (child_standard_input() == ChildStandardInput::empty) {
    auto opened = open_empty_input();
    if (!opened) return io_fail(std::move(opened.error()));
    empty_input = std::move(*opened);
  }
  // Tells us whether the exec went through: it closes on exec, or carries the child's errno.
  auto report = make_pipe();
  if (!report) return io_fail(std::move(report.error()));

  // Everything the child needs is made here: between fork and exec it may not allocate.
  const std::string name(program);
  const std::vector<std::string> candidates = program_candidates(name);
  std::vector<char*> argv = argument_vector(name, arguments);
  std::vector<const char*> paths;
  paths.reserve(candidates.size());
  for (const std::string& candidate : candidates) paths.push_back(candidate.c_str());

  std::string run_mark = new_tool_run_mark();
  const std::string mark_assignment = std::string(kToolRunVariable) + "=" + run_mark;
  std::vector<char*> envp = environment_with(mark_assignment);

  ChildSetup setup;
  setup.parent = ::getpid();
  setup.input = empty_input.valid() ? empty_input.get() : -1;
  setup.output = out ? out->write_end.get() : -1;
  setup.error = err ? err->write_end.get() : -1;
  setup.report = report->write_end.get();
  setup.paths = paths.data();
  setup.path_count = paths.size();
  setup.argv = argv.data();
  setup.envp = envp.data();

  // No handler of ours may run in the child before it has reset them all.
  sigset_t all;
  sigfillset(&all);
  sigset_t old_mask;
  ::pthread_sigmask(SIG_SETMASK, &all, &old_mask);
  const pid_t pid = ::fork();
  if (pid == 0) run_child(setup);
  const int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  if (pid < 0) return io_fail(error::IoError::from_errno(fork_errno));

  ChildProcess child;
  child.pid_ = pid;
  child.run_mark_ = std::move(run_mark);
  // Our copies of the write ends close here, so the readers see the end once the child's side closes.
  report->write_end = FileDescriptor();
  if (out) out->write_end = FileDescriptor();
  if (err) err->write_end = FileDescriptor();
  if (const int child_errno = read_exec_report(report->read_end); child_errno != 0) {
    (void)child.wait();
    return io_fail(error::IoError::from_errno(child_errno));
  }
  child.exit_notice_ = open_exit_notice(pid);
  if (out) child.stdout_ = std::move(out->read_end);
  if (err) child.stderr_ = std::move(err->read_end);
  return child;
}

}  // namespace velloquin::platform
