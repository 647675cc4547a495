// The supervisor and the child start against children that do not play along: endless output,
// descendants that leave the group holding the pipes, tools that read standard input, descriptors
// opened without close-on-exec, and the death of the thread that started a child.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/process/child_process.hpp"
#include "platform/threads/stop_signal.hpp"
#include "process_supervisor/run_supervised_process.hpp"
#include "process_supervisor/stdout_lines.hpp"
#include "support/escaping_descendants.hpp"
#include "support/process_state.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::process_supervisor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

platform::ChildProcess start_sh(const std::string& script) {
  const std::vector<std::string> arguments = {"-c", script};
  auto child = platform::start_child_process("sh", arguments);
  EXPECT_TRUE(child.has_value()) << (child ? "" : child.error().display());
  return child ? std::move(*child) : platform::ChildProcess();
}

std::vector<std::string> output_lines(platform::ChildProcess child) {
  std::vector<std::string> lines;
  auto run = run_supervised_process(std::move(child), state::CancelFlag(), kStandardRunOptions,
                                    [&](std::string_view line) {
                                      lines.emplace_back(line);
                                      return true;
                                    });
  EXPECT_TRUE(run.has_value()) << (run ? "" : run.error().diagnostic());
  return lines;
}

// A process these tests left running on purpose, ended by its id when the test ends.
struct Leftover {
  int pid = -1;
  ~Leftover() {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
};

TEST(ReaderQueue, AReaderWaitsWhileTheQueueIsFull) {
  constexpr std::size_t kCapacity = 64 * 1024;
  auto child = start_sh("exec yes");
  auto stop = platform::StopSignal::create();
  ASSERT_TRUE(stop.has_value());
  ReaderQueue queue(kCapacity);
  std::thread reader([&, pipe = child.take_stdout()]() mutable { read_stdout_lines(std::move(pipe), queue, *stop); });
  // Nobody takes anything for a while: the reader must stop at the capacity, not run on. On a busy
  // machine the child may take a while to write at all, so the while starts once it has.
  const auto writing = Clock::now() + 20s;
  while (queue.peak_bytes() <= kCapacity / 2 && Clock::now() < writing) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(300ms);
  const std::size_t filled = queue.peak_bytes();
  // Taking lines lets the reader go on.
  std::size_t taken = 0;
  const auto deadline = Clock::now() + 20s;
  while (taken < 3 * kCapacity / kQueuedMessageOverhead && Clock::now() < deadline) {
    taken += queue.receive_all_for(100ms).size();
  }
  stop->raise();
  queue.close_receiver();
  reader.join();
  EXPECT_GT(filled, kCapacity / 2);
  EXPECT_LE(queue.peak_bytes(), kCapacity);
  EXPECT_GE(taken, 3 * kCapacity / kQueuedMessageOverhead);
}

TEST(RunSupervisedProcess, EndlessOutputIsHandledAsItComes) {
  // Every line counts as progress, so only cancellation ends the run.
  state::CancelFlag flag;
  std::size_t lines = 0;
  const auto started = Clock::now();
  auto run = run_supervised_process(start_sh("exec yes"), flag, kStandardRunOptions, [&](std::string_view) {
    if (++lines == 300'000) flag.cancel();
    return true;
  });
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, ProcessRunError::Kind::Cancelled);
  EXPECT_GE(lines, 300'000u);
  EXPECT_LT(Clock::now() - started, 60s);
}

// A descendant that left the child's group keeps the pipes open; it must not hold the run, and it
// ends with the run. The child waits until the descendant has left.
TEST(RunSupervisedProcess, ADescendantHoldingThePipesCannotHoldTheRun) {
  testing::ScratchFolder scratch;
  const std::string pid_file = (scratch.path() / "descendant.pid").string();
  const std::string leave = "setsid sh -c 'echo $$ > \"$0\"; exec sleep 30' '" + pid_file + "' & while [ ! -s '" +
                            pid_file + "' ]; do sleep 0.01; done; ";
  const auto descendant = [&] {
    const std::string text = testing::read_text(pid_file);
    return text.empty() ? -1 : std::stoi(text);
  };
  {
    const auto started = Clock::now();
    const std::vector<std::string> lines = output_lines(start_sh(leave + "echo done"));
    Leftover leftover{descendant()};
    EXPECT_LT(Clock::now() - started, 10s);
    EXPECT_EQ(lines, std::vector<std::string>{"done"});
    ASSERT_GT(leftover.pid, 0);
    EXPECT_TRUE(testing::process_ended(leftover.pid)) << "the descendant outlived its run";
  }
  {
    std::filesystem::remove(pid_file);
    state::CancelFlag flag;
    const auto started = Clock::now();
    auto run = run_supervised_process(start_sh(leave + "echo ready; exec sleep 30"), flag, kStandardRunOptions,
                                      [&](std::string_view) {
                                        flag.cancel();
                                        return true;
                                      });
    Leftover leftover{descendant()};
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, ProcessRunError::Kind::Cancelled);
    EXPECT_LT(Clock::now() - started, 10s);
    EXPECT_GT(leftover.pid, 0);
  }
}

// A descendant that started a session of its own belongs to the run all the same.
TEST(RunSupervisedProcess, ADescendantInASessionOfItsOwnEndsWithACancelledRun) {
  testing::ScratchFolder scratch;
  const std::string pid_file = (scratch.path() / "descendant.pid").string();
  state::CancelFlag flag;
  auto run = run_supervised_process(
      start_sh("setsid sh -c 'echo $$ > \"$0\"; exec sleep 30' '" + pid_file + "' </dev/null >/dev/null 2>&1 & " +
               "while [ ! -s '" + pid_file + "' ]; do sleep 0.01; done; echo ready; exec sleep 30"),
      flag, kStandardRunOptions, [&](std::string_view) {
        flag.cancel();
        return true;
      });
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, ProcessRunError::Kind::Cancelled);
  const std::string text = testing::read_text(pid_file);
  ASSERT_FALSE(text.empty());
  Leftover leftover{std::stoi(text)};
  EXPECT_TRUE(testing::process_ends_soon(leftover.pid)) << "the descendant outlived its run";
}

// Whatever way out of its run a process takes, it ends with the run, and is reaped before the run
// returns: when the tool exits, when the run is cancelled, and when the thread that started it ends.
TEST(RunSupervisedProcess, EveryProcessOfTheRunEndsWithItWhateverWayOutItTook) {
  const std::vector<std::string>& kinds = testing::EscapingDescendants::kinds();
  const auto expect_all_ended = [&](const std::vector<int>& pids) {
    ASSERT_EQ(pids.size(), kinds.size());
    for (std::size_t i = 0; i < pids.size(); ++i) {
      EXPECT_GT(pids[i], 0) << kinds[i] << " did not start";
      EXPECT_FALSE(testing::still_sleeps(pids[i])) << kinds[i] << " outlived its run";
    }
    EXPECT_EQ(testing::zombie_children(::getpid()), std::vector<int>{});
  };
  for (const bool tool_exits : {true, false}) {
    SCOPED_TRACE(tool_exits ? "the tool exits" : "the run is cancelled");
    testing::ScratchFolder scratch;
    const testing::EscapingDescendants escaping(scratch.path());
    state::CancelFlag flag;
    // The tool ignores SIGTERM too, as do the descendants that inherit that from it.
    auto run = run_supervised_process(start_sh("trap '' TERM\n" + escaping.start_script() +
                                               (tool_exits ? "echo ready" : "echo ready; exec sleep 300")),
                                      flag, kStandardRunOptions, [&](std::string_view) {
                                        if (!tool_exits) flag.cancel();
                                        return true;
                                      });
    const testing::EndLeftovers leftovers{escaping.pids()};
    EXPECT_EQ(run.has_value(), tool_exits) << (run ? "" : run.error().diagnostic());
    expect_all_ended(leftovers.pids);
  }
  {
    SCOPED_TRACE("the thread that started the run ends");
    testing::ScratchFolder scratch;
    const testing::EscapingDescendants escaping(scratch.path());
    platform::ChildProcess child;
    std::thread([&] {
      child = start_sh(escaping.start_script() + "exec sleep 300");
      (void)escaping.pids();
    }).join();
    const testing::EndLeftovers leftovers{escaping.pids()};
    child.wait_for_exit(60s);
    auto exited = child.exit_status_now();
    ASSERT_TRUE(exited.has_value() && exited->has_value()) << "the run outlived the thread that started it";
    (void)child.wait();
    expect_all_ended(leftovers.pids);
  }
}

TEST(RunSupervisedProcess, OutputWrittenJustBeforeTheExitStillArrives) {
  // The reader is still busy with the pipe when the exit is seen.
  const std::vector<std::string> lines = output_lines(start_sh("seq 1 100000; exit 0"));
  ASSERT_EQ(lines.size(), 100'000u);
  EXPECT_EQ(lines.back(), "100000");
}

TEST(StartChildProcess, OnlyTheStandardStreamsAreInherited) {
  testing::ScratchFolder scratch;
  const auto file = scratch.path() / "frame.png";
  testing::write_text(file, "pixels");
  // As a library might open it: without close-on-exec.
  const int leaked = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(leaked, 0);
  const std::string fd = std::to_string(leaked);
  const std::vector<std::string> lines =
      output_lines(start_sh("for n in 0 1 2 3 " + fd + "; do [ -e /proc/$$/fd/$n ] && echo \"$n open\" || "
                            "echo \"$n closed\"; done"));
  ::close(leaked);
  // 3 is the next free number in the child before the shell opens anything.
  EXPECT_EQ(lines, (std::vector<std::string>{"0 open", "1 open", "2 open", "3 closed", fd + " closed"}));
}

TEST(StartChildProcess, StandardInputIsOursOrEmpty) {
  const auto read_input_target = [] {
    const std::vector<std::string> lines = output_lines(start_sh("readlink /proc/$$/fd/0"));
    return lines.empty() ? std::string() : lines[0];
  };
  char own[4096] = {};
  const ssize_t n = ::readlink("/proc/self/fd/0", own, sizeof own - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(platform::child_standard_input(), platform::ChildStandardInput::inherited);
  EXPECT_EQ(read_input_target(), std::string(own, static_cast<std::size_t>(n)));

  platform::set_child_standard_input(platform::ChildStandardInput::empty);
  const std::string empty = read_input_target();
  platform::set_child_standard_input(platform::ChildStandardInput::inherited);
  EXPECT_EQ(empty, "/dev/null");
}

TEST(StartChildProcess, TheChildDiesWithTheThreadThatStartedIt) {
  platform::ChildProcess child;
  std::thread([&] { child = start_sh("exec sleep 30"); }).join();
  ASSERT_TRUE(child.holds_process());
  child.wait_for_exit(10s);
  auto exited = child.exit_status_now();
  ASSERT_TRUE(exited.has_value());
  ASSERT_TRUE(exited->has_value()) << "the child outlived the thread that started it";
  EXPECT_EQ(**exited, 128u + SIGKILL);
}

TEST(StartChildProcess, APathLookupGoesOnPastFoldersWithoutTheProgram) {
  testing::ScratchFolder scratch;
  const auto empty = scratch.path() / "empty";
  const auto tools = scratch.path() / "tools";
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(tools);
  testing::write_text(tools / "velloquin-tool", "#!/bin/sh\necho found\n");
  ::chmod((tools / "velloquin-tool").c_str(), 0755);
  testing::write_text(empty / "velloquin-unrunnable", "#!/bin/sh\necho never\n");
  testing::ScopedEnv path("PATH", empty.string() + ":" + tools.string() + ":/usr/bin:/bin");

  auto found = platform::start_child_process("velloquin-tool", std::vector<std::string>{});
  ASSERT_TRUE(found.has_value()) << found.error().display();
  EXPECT_EQ(output_lines(std::move(*found)), std::vector<std::string>{"found"});

  // Found but not executable, and nowhere else: refused rather than not found.
  auto refused = platform::start_child_process("velloquin-unrunnable", std::vector<std::string>{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, error::IoErrorKind::permission_denied);
}

}  // namespace
}  // namespace velloquin::process_supervisor
