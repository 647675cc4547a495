#include "platform/tool_descendants.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_descriptor.hpp"
#include "platform/read_regular_file.hpp"

namespace velloquin::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStatLimit = 4096;
constexpr std::size_t kEnvironmentLimit = 1 << 20;
// A process that forks while it is being ended is caught by the next look; a few looks suffice.
constexpr int kLooks = 4;
constexpr std::chrono::milliseconds kWaitForEnds{20};

// One process as /proc/<pid>/stat describes it.
struct Process {
  int pid = 0;
  int parent = 0;
  int group = 0;
  int session = 0;
  char state = '?';
  std::uint64_t start = 0;

  bool ended() const { return state == 'Z' || state == 'X'; }
};

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Process> read_process(int pid) {
  auto stat = read_regular_file("/proc/" + std::to_string(pid) + "/stat", kStatLimit, Links::follow);
  if (!stat) return std::nullopt;
  // The command name in parentheses may hold blanks and parentheses: the fields start after the last ')'.
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest = std::string_view(*stat).substr(close + 1);
  while (!rest.empty() && fields.size() < 20) {
    const std::size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = rest.find_first_of(" \n");
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  // Fields 3 (state), 4 (parent), 5 (group), 6 (session) and 22 (start time).
  if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
  auto parent = number<int>(fields[1]);
  auto group = number<int>(fields[2]);
  auto session = number<int>(fields[3]);
  auto start = number<std::uint64_t>(fields[19]);
  if (!parent || !group || !session || !start) return std::nullopt;
  return Process{pid, *parent, *group, *session, fields[0][0], *start};
}

std::vector<Process> all_processes() {
  std::vector<Process> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = ::readdir(proc)) {
    if (auto pid = number<int>(entry->d_name)) {
      if (auto process = read_process(*pid)) processes.push_back(*process);
    }
  }
  ::closedir(proc);
  return processes;
}

bool carries(int pid, std::string_view assignment) {
  auto environment =
      read_regular_file("/proc/" + std::to_string(pid) + "/environ", kEnvironmentLimit, Links::follow);
  if (!environment) return false;
  std::string_view rest(*environment);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    if (rest.substr(0, end) == assignment) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// Reaps one ended child; whether it is gone (reaped now, or not a child of ours to reap).
bool reap(int pid) {
  int status = 0;
  const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
  return reaped == pid || (reaped < 0 && errno == ECHILD);
}

// A process of ours is ended by its pid, which cannot go to another before it is reaped; any other
// through a descriptor of it, once that is known to name the process that was looked at.
void end(const Process& process, int self) {
  if (process.parent == self) {
    (void)::kill(process.pid, SIGKILL);
    return;
  }
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
  const FileDescriptor pinned(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
  if (!pinned.valid()) return;
  auto now = read_process(process.pid);
  if (now && now->start == process.start) {
    (void)::syscall(SYS_pidfd_send_signal, pinned.get(), SIGKILL, nullptr, 0);
  }
#endif
}

// Processes that were ended here but had not died, or were not yet ours, when the call returned; a
// later call reaps them once they are ended children of ours.
struct Pending {
  int pid;
  std::uint64_t start;
};
std::mutex g_pending_mutex;
std::vector<Pending> g_pending;

void keep_pending(const Process& process) {
  const std::lock_guard lock(g_pending_mutex);
  // Bounded: a process that never dies is not worth more than its place in the list.
  if (g_pending.size() < 4096) g_pending.push_back({process.pid, process.start});
}

void reap_pending(int self) {
  const std::lock_guard lock(g_pending_mutex);
  std::erase_if(g_pending, [self](const Pending& pending) {
    auto now = read_process(pending.pid);
    if (!now || now->start != pending.start) return true;
    return now->ended() && now->parent == self && reap(pending.pid);
  });
}

std::atomic<std::uint64_t> g_next_mark{0};

}  // namespace

std::string new_tool_run_mark() {
  return std::to_string(::getpid()) + "." + std::to_string(g_next_mark.fetch_add(1) + 1);
}

void end_run_descendants(int group, std::string_view mark) noexcept {
  try {
    const int self = ::getpid();
    const int own_session = ::getsid(0);
    const std::string assignment = std::string(kToolRunVariable) + "=" + std::string(mark);
    reap_pending(self);
    bool group_ended = false;
    for (int look = 0; look < kLooks; ++look) {
      const std::vector<Process> processes = all_processes();
      std::unordered_map<int, std::vector<std::size_t>> children;
      for (std::size_t i = 0; i < processes.size(); ++i) children[processes[i].parent].push_back(i);
      const auto below = [&](int pid, auto&& visit) {
        std::vector<int> open{pid};
        while (!open.empty()) {
          const int at = open.back();
          open.pop_back();
          const auto found = children.find(at);
          if (found == children.end()) continue;
          for (const std::size_t i : found->second) {
            if (visit(processes[i])) open.push_back(processes[i].pid);
          }
        }
      };

      std::vector<const Process*> ending;
      std::vector<char> taken(processes.size(), 0);
      const auto take = [&](const Process& process) {
        const std::size_t i = static_cast<std::size_t>(&process - processes.data());
        if (taken[i]) return false;
        taken[i] = 1;
        if (!process.ended()) ending.push_back(&process);
        return true;
      };
      bool leader_running = false;
      below(self, [&](const Process& process) {
        if (process.pid == group) {
          // Whatever is still below the leader is its run's, whatever group or session it is in.
          leader_running = !process.ended();
          below(process.pid, take);
          return false;
        }
        if (process.ended()) {
          // Nobody else waits for an ended child of ours that was the run's, or that left our session.
          if (process.parent == self && (process.group == group || process.session != own_session)) {
            (void)reap(process.pid);
          }
          return false;
        }
        if (process.group == group || (!mark.empty() && carries(process.pid, assignment))) {
          if (take(process)) below(process.pid, take);
          return false;
        }
        return true;
      });

      for (const Process* process : ending) end(*process, self);
      // The leader goes last, once what hung below it has been seen; what it started meanwhile comes
      // to us, to be seen by the next look.
      if (!group_ended) {
        (void)::killpg(group, SIGKILL);
        group_ended = true;
        if (leader_running && ending.empty()) continue;
      }
      if (ending.empty()) break;

      // Those that were ours are reaped as they die; the others come to us, or their parents, later.
      std::vector<const Process*> ours;
      for (const Process* process : ending) {
        if (process->parent == self) ours.push_back(process);
      }
      const Clock::time_point deadline = Clock::now() + kWaitForEnds;
      while (!ours.empty() && Clock::now() < deadline) {
        std::erase_if(ours, [](const Process* process) { return reap(process->pid); });
        if (!ours.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      for (const Process* process : ending) keep_pending(*process);
    }
    if (!group_ended) (void)::killpg(group, SIGKILL);
    reap_pending(self);
  } catch (...) {
    // Memory ran out: the group at least is ended; the rest by a later run's call, or with us.
    (void)::killpg(group, SIGKILL);
  }
}

}  // namespace velloquin::platform
