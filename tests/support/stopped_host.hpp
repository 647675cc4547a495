#pragma once

// Test support: the automation host stopped right after a chosen rename and killed there (SIGKILL),
// through the stand-in of stop_after_rename.c preloaded into it; and the renames it made, in order.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/automation_host.hpp"
#include "support/automation_session.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::commands::testing {

struct LoggedRename {
  std::filesystem::path from;
  std::filesystem::path to;
  unsigned flags = 0;
};

struct StoppedRun {
  // Whether the host was killed; otherwise it ran to its end.
  bool killed = false;
  std::vector<LoggedRename> renames;
};

inline std::string stop_after_rename_library() {
  const char* dir = std::getenv("VELLOQUIN_BIN_DIR");
  return std::string(dir != nullptr ? dir : VELLOQUIN_TEST_BIN_DIR) + "/velloquin_stop_after_rename.so";
}

// Runs a host over the one call `line`, killed right after its `stop_after`-th successful rename, or,
// with 0 (or fewer renames), to its end. Its files go to `folder`.
inline StoppedRun run_host_stopped_after_rename(const std::filesystem::path& folder, const std::string& line,
                                                int stop_after) {
  const std::filesystem::path log = folder / "renames.log";
  std::filesystem::remove(log);
  const char* asan = std::getenv("ASAN_OPTIONS");
  StoppedRun run;
  {
    velloquin::testing::ScopedEnv preload("LD_PRELOAD", stop_after_rename_library());
    velloquin::testing::ScopedEnv stop("VELLOQUIN_STOP_AFTER_RENAME", std::to_string(stop_after));
    velloquin::testing::ScopedEnv logged("VELLOQUIN_RENAME_LOG", log.string());
    // The stand-in comes before the sanitizer's runtime in the library list, on purpose.
    velloquin::testing::ScopedEnv order("ASAN_OPTIONS",
                                        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    AutomationSession host((folder / "host.err").string());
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
    const std::size_t tab = entry.find('\t');
    const std::size_t second = entry.find('\t', tab + 1);
    if (tab == std::string::npos || second == std::string::npos) continue;
    run.renames.push_back({entry.substr(0, tab), entry.substr(tab + 1, second - tab - 1),
                           static_cast<unsigned>(std::stoul(entry.substr(second + 1)))});
  }
  return run;
}

}  // namespace velloquin::commands::testing
