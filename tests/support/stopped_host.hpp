#pragma once

// Test support: the automation host stopped right after a chosen file-system call and killed there
// (SIGKILL), through the stand-in of stop_at_call.c preloaded into it; and the calls it made in the
// folder watched, in order.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/automation_host.hpp"
#include "support/automation_session.hpp"
#include "support/failing_writes.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::commands::testing {

// A watched call: its kind ("rename", "unlink", "write", "flush"), its number among the calls of its
// kind, its path (and, for a rename, its target) and its flags.
struct WatchedCall {
  std::string kind;
  int n = 0;
  std::filesystem::path path;
  std::filesystem::path target;
  unsigned flags = 0;
};

struct StoppedRun {
  // Whether the host was killed; otherwise it ran to its end.
  bool killed = false;
  std::vector<WatchedCall> calls;
};

struct StopOptions {
  // The folder whose calls are watched (see stop_at_call.c).
  std::filesystem::path watched;
  // The call after which the host is killed ("<kind>:<n>"); none runs it to its end.
  std::optional<std::string> stop_at;
  // Makes every exchange of two entries fail, as on a file system that cannot exchange.
  bool refuse_exchange = false;
};

// Runs a host over the one call `line`, killed right after the watched call `options.stop_at`, or to its
// end. Its files go to `folder`. Several may run at once, in folders of their own.
inline StoppedRun run_host_stopped(const std::filesystem::path& folder, const std::string& line,
                                   const StopOptions& options) {
  const std::filesystem::path log = folder / "calls.log";
  std::filesystem::remove(log);
  std::vector<std::string> environment = preload_stand_in();
  environment.insert(environment.end(),
                     {
                         "VELLOQUIN_CALL_LOG=" + log.string(),
                         "VELLOQUIN_WATCH_DIR=" + options.watched.string(),
                         "VELLOQUIN_WATCH_FILES=install-journal:owner",
                         // The batch preflight's probe of the output folder is not part of any install.
                         "VELLOQUIN_WATCH_SKIP=.velloquin-write-probe-",
                         "VELLOQUIN_STOP_AT=" + options.stop_at.value_or(""),
                         "VELLOQUIN_REFUSE_EXCHANGE=" + std::string(options.refuse_exchange ? "1" : ""),
                     });
  StoppedRun run;
  {
    AutomationSession host((folder / "host.err").string(), environment);
    EXPECT_TRUE(host.started());
    if (!host.started()) return run;
    EXPECT_TRUE(host.send(line));
    host.end_input();
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(host.pid()), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    if (info.si_code == CLD_STOPPED) {
      host.kill_now();
      run.killed = true;
    } else {
      EXPECT_EQ(host.finish(), 0) << velloquin::testing::read_text(folder / "host.err");
    }
  }
  const std::string text = velloquin::testing::read_text(log);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string entry = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
      const std::size_t tab = entry.find('\t', from);
      fields.push_back(entry.substr(from, tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (fields.size() != 5) continue;
    run.calls.push_back({fields[0], std::stoi(fields[1]), fields[2], fields[3],
                         static_cast<unsigned>(std::stoul(fields[4]))});
  }
  return run;
}

}  // namespace velloquin::commands::testing
