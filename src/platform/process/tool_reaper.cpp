#include "platform/process/tool_reaper.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_descriptor.hpp"
#include "platform/process/proc_stat.hpp"
#include "platform/process/program_exec.hpp"

extern char** environ;

namespace velloquin::platform {
namespace {

// While ending the run, how long one look waits for a death before it looks at the children again:
// a process the system's list missed, or one that came to the reaper meanwhile, is seen at the next.
constexpr int kLookAgainMs = 10;

// The descriptor the started tool reports a failed exec through, once its others are closed.
constexpr int kToolExecReportFd = 3;

void report(ToolStartReport::Stage stage, int error) {
  const ToolStartReport message{stage, error};
  (void)!::write(kToolReaperReportFd, &message, sizeof message);
  ::close(kToolReaperReportFd);
}

int fail_start(int error) {
  report(ToolStartReport::reaper_not_started, error);
  return 127;
}

// The processes whose parent is the reaper, as the system lists them now.
class Children {
 public:
  // The system's own list of a task's children where it keeps one; else every process's status is
  // looked at. Fails when neither can be read.
  static std::optional<Children> open(int& error) {
    const std::string list = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
    Children children;
    children.list_ = FileDescriptor(::open(list.c_str(), O_RDONLY | O_CLOEXEC));
    if (children.list_.valid()) return children;
    if (::access("/proc/self/stat", R_OK) == 0) return children;
    error = errno;
    return std::nullopt;
  }

  std::vector<int> now() const { return list_.valid() ? listed() : scanned(); }

 private:
  std::vector<int> listed() const {
    std::string text;
    if (::lseek(list_.get(), 0, SEEK_SET) == 0) {
      char chunk[4096];
      for (;;) {
        const ssize_t n = ::read(list_.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
      }
    }
    std::vector<int> pids;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
      int pid = 0;
      const auto [next, ec] = std::from_chars(at, end, pid);
      if (ec == std::errc() && pid > 0) pids.push_back(pid);
      at = next == at ? at + 1 : next;
    }
    return pids;
  }

  static std::vector<int> scanned() {
    std::vector<int> pids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return pids;
    const int self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
      int pid = 0;
      const char* name = entry->d_name;
      const char* end = name + std::char_traits<char>::length(name);
      if (const auto [next, ec] = std::from_chars(name, end, pid); ec != std::errc() || next != end) continue;
      if (auto stat = read_proc_stat(pid); stat && stat->parent == self) pids.push_back(pid);
    }
    ::closedir(proc);
    return pids;
  }

  FileDescriptor list_;
};

// The signals the reaper takes through a descriptor instead of by their default action: a child's
// change, and every request to end the run.
sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGCHLD, kEndRunSignal, SIGINT, SIGHUP}) sigaddset(&set, sig);
  return set;
}

struct Run {
  int tool = -1;
  // The tool's wait status once it has been reaped.
  std::optional<int> tool_status;
};

// Everything the forked tool works from, made before the fork.
struct ToolExec {
  int reaper = -1;
  int report = -1;
  const char* const* paths = nullptr;
  std::size_t path_count = 0;
  char* const* argv = nullptr;
};

// Runs in the forked tool. The reaper has one thread, but its tool keeps to what is safe after a
// fork all the same, as every child of ours does.
[[noreturn]] void exec_tool(const ToolExec& exec) {
  int report = exec.report;
  if (report != kToolExecReportFd) {
    if (::dup2(report, kToolExecReportFd) < 0) {
      const int e = errno;
      report_and_exit(report, &e, sizeof e);
    }
    report = kToolExecReportFd;
  }
  (void)::fcntl(report, F_SETFD, FD_CLOEXEC);
  ::closefrom(kToolExecReportFd + 1);
  // Its own group, so that what signals a group of ours never reaches it by chance.
  if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    const int e = errno;
    report_and_exit(report, &e, sizeof e);
  }
  if (::getppid() != exec.reaper) ::_exit(127);
  reset_signals_for_exec();
  const int e = exec_first_runnable(exec.paths, exec.path_count, exec.argv, environ);
  report_and_exit(report, &e, sizeof e);
}

// 0 once the tool has exec'd (its report closed empty), else the error number it sent.
int read_tool_report(const FileDescriptor& report) {
  int value = 0;
  const std::size_t got = read_child_report(report.get(), &value, sizeof value);
  if (got == 0) return 0;
  return got == sizeof value && value != 0 ? value : EIO;
}

// Starts the tool named by argv[0], found as execvp would find it; 0 or the error number.
int start_tool(char** argv, Run& run) {
  const std::vector<std::string> candidates = program_candidates(argv[0]);
  std::vector<const char*> paths;
  paths.reserve(candidates.size());
  for (const std::string& candidate : candidates) paths.push_back(candidate.c_str());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  FileDescriptor read_end(fds[0]);
  FileDescriptor write_end(fds[1]);
  const ToolExec exec{::getpid(), write_end.get(), paths.data(), paths.size(), argv};
  const pid_t pid = ::fork();
  if (pid == 0) exec_tool(exec);
  if (pid < 0) return errno;
  write_end = FileDescriptor();
  run.tool = pid;
  if (const int error = read_tool_report(read_end); error != 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  return 0;
}

// The reaper holds none of the tool's streams once the tool has them: the program's readers see
// their end as soon as the run's processes have let go of them.
void let_go_of_the_streams() {
  const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (const int fd : {0, 1, 2}) {
    if (null_device >= 0) {
      (void)::dup2(null_device, fd);
    } else {
      ::close(fd);
    }
  }
  if (null_device > 2) ::close(null_device);
}

// Reaps every process below that has ended. False once nothing at all is left below.
bool reap_ended(Run& run) {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      if (pid == run.tool) run.tool_status = status;
      continue;
    }
    if (pid == 0) return true;
    if (errno != EINTR) return false;
  }
}

enum class Wake { child_changed, end_requested, nothing };

// Waits for the next signal, at most `timeout_ms` (-1: without a limit), and takes every one that is
// pending. A request to end the run outweighs a child's change.
Wake next_signal(int signals, int timeout_ms) {
  pollfd fd{signals, POLLIN, 0};
  const int ready = ::poll(&fd, 1, timeout_ms);
  if (ready <= 0) return Wake::nothing;
  Wake wake = Wake::nothing;
  signalfd_siginfo info{};
  while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo != SIGCHLD) {
      wake = Wake::end_requested;
    } else if (wake == Wake::nothing) {
      wake = Wake::child_changed;
    }
  }
  return wake;
}

void wait_for_tool_or_end(Run& run, int signals) {
  for (;;) {
    (void)reap_ended(run);
    if (run.tool_status) return;
    if (next_signal(signals, -1) == Wake::end_requested) return;
  }
}

// Ends every process below and reaps it. A process whose parent dies comes to the reaper, so each
// look finds the next generation; the loop ends when the system says nothing is left below.
void end_everything_below(Run& run, int signals, const Children& children) {
  while (reap_ended(run)) {
    for (const int pid : children.now()) (void)::kill(pid, SIGKILL);
    (void)next_signal(signals, kLookAgainMs);
  }
}

int exit_status_of(std::optional<int> wait_status) {
  if (!wait_status) return 128 + SIGKILL;
  if (WIFEXITED(*wait_status)) return WEXITSTATUS(*wait_status);
  if (WIFSIGNALED(*wait_status)) return 128 + WTERMSIG(*wait_status);
  return 128;
}

// The pid of the program that started the reaper, as it gave it; nothing when the reaper was not
// started by the program (by hand, say).
std::optional<pid_t> starting_program(int argc, char** argv) {
  if (argc < 3 || ::fcntl(kToolReaperReportFd, F_GETFD) < 0) return std::nullopt;
  pid_t parent = 0;
  const char* end = argv[1] + std::char_traits<char>::length(argv[1]);
  if (const auto [next, ec] = std::from_chars(argv[1], end, parent);
      ec != std::errc() || next != end || parent <= 0) {
    return std::nullopt;
  }
  return parent;
}

}  // namespace

int run_tool_reaper(int argc, char** argv) {
  const std::optional<pid_t> program = starting_program(argc, argv);
  if (!program) {
    std::fputs("velloquin-tool-reaper runs one tool for Velloquin, which starts it; it is not run by hand.\n",
               stderr);
    return 2;
  }
  (void)::fcntl(kToolReaperReportFd, F_SETFD, FD_CLOEXEC);
  // The run ends with the thread that started it; a program that has gone already starts nothing.
  if (::prctl(PR_SET_PDEATHSIG, kEndRunSignal) != 0) return fail_start(errno);
  if (::getppid() != *program) return 127;
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return fail_start(errno);
  const sigset_t watched = watched_signals();
  if (::sigprocmask(SIG_BLOCK, &watched, nullptr) != 0) return fail_start(errno);
  const FileDescriptor signals(::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals.valid()) return fail_start(errno);
  // A report to a program that has gone fails with EPIPE instead of ending the reaper.
  (void)::signal(SIGPIPE, SIG_IGN);
  int error = 0;
  const std::optional<Children> children = Children::open(error);
  if (!children) return fail_start(error);

  Run run;
  if (const int e = start_tool(argv + 2, run); e != 0) {
    report(ToolStartReport::tool_not_started, e);
    return 127;
  }
  report(ToolStartReport::tool_started, 0);
  let_go_of_the_streams();
  wait_for_tool_or_end(run, signals.get());
  end_everything_below(run, signals.get(), *children);
  return exit_status_of(run.tool_status);
}

}  // namespace velloquin::platform
