#pragma once

// Test support: what a stand-in tool leaves behind when it tries every way out of its run. Each
// process writes its pid into a file of its own and then sleeps for minutes:
// - a session of its own with a cleared environment (setsid env -i),
// - a cleared environment and a process group of its own, in the tool's session,
// - a double fork, its parent gone before the tool ends,
// - one that ignores SIGTERM, in a session of its own.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>

#include "support/scratch_env.hpp"

namespace velloquin::testing {

class EscapingDescendants {
 public:
  explicit EscapingDescendants(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }

  static const std::vector<std::string>& kinds() {
    static const std::vector<std::string> names = {"setsid-env-i", "env-i-own-group", "double-fork",
                                                   "ignores-sigterm"};
    return names;
  }

  // Shell text that starts them all and goes on once each has written its pid.
  std::string start_script() const {
    const auto file = [&](std::size_t kind) { return "'" + (folder_ / kinds()[kind]).string() + "'"; };
    const std::string sleeper = "'echo $$ > \"$0\"; exec /bin/sleep 300'";
    std::string script;
    script += "( setsid env -i /bin/sh -c " + sleeper + " " + file(0) + " </dev/null >/dev/null 2>&1 & )\n";
    script +=
        "( env -i /usr/bin/perl -e 'setpgrp(0, 0); open(my $f, \">\", $ARGV[0]) or exit 1; "
        "print $f \"$$\\n\"; close($f); exec(\"/bin/sleep\", \"300\")' " +
        file(1) + " </dev/null >/dev/null 2>&1 & )\n";
    script += "( ( /bin/sh -c " + sleeper + " " + file(2) + " </dev/null >/dev/null 2>&1 & ) & )\n";
    script +=
        "( trap '' TERM; setsid /bin/sh -c " + sleeper + " " + file(3) + " </dev/null >/dev/null 2>&1 & )\n";
    script += "while";
    for (std::size_t kind = 0; kind < kinds().size(); ++kind) {
      script += std::string(kind == 0 ? "" : " ||") + " [ ! -s " + file(kind) + " ]";
    }
    script += "; do sleep 0.01; done\n";
    return script;
  }

  // Their pids in the order of kinds(), once written; -1 for one that did not write within a minute.
  std::vector<int> pids() const {
    std::vector<int> pids;
    for (const std::string& kind : kinds()) pids.push_back(pid_in(folder_ / kind));
    return pids;
  }

 private:
  static int pid_in(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = read_text(file);
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::filesystem::path folder_;
};

// The fields of /proc/<pid>/stat after the command name; empty when the process is gone.
inline std::vector<std::string> stat_fields(int pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::size_t at = close + 1;
  while (at < stat.size()) {
    const std::size_t start = stat.find_first_not_of(" \n", at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(stat.find_first_of(" \n", start), stat.size());
    fields.push_back(stat.substr(start, end - start));
    at = end;
  }
  return fields;
}

// Whether `pid` still runs the sleep of a descendant: there, not a zombie, and running sleep.
inline bool still_sleeps(int pid) {
  if (pid <= 0) return false;
  const std::vector<std::string> fields = stat_fields(pid);
  if (fields.empty() || fields[0] == "Z" || fields[0] == "X") return false;
  return read_text("/proc/" + std::to_string(pid) + "/cmdline").starts_with("/bin/sleep");
}

// The processes whose parent is `pid` and that have ended without being reaped.
inline std::vector<int> zombie_children(int pid) {
  std::vector<int> zombies;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return zombies;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> fields = stat_fields(std::stoi(name));
    if (fields.size() > 1 && fields[0] == "Z" && fields[1] == std::to_string(pid))
      zombies.push_back(std::stoi(name));
  }
  ::closedir(proc);
  return zombies;
}

// Whether `pid` is left with no zombie child within a generous deadline.
inline bool no_zombie_children_soon(int pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!zombie_children(pid).empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Ends, by their ids, the processes a failed test left running.
struct EndLeftovers {
  std::vector<int> pids;
  ~EndLeftovers() {
    for (const int pid : pids) {
      if (still_sleeps(pid)) ::kill(pid, SIGKILL);
    }
  }
};

}  // namespace velloquin::testing
