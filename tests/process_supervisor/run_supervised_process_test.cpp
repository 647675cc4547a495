// The supervisor against real small programs: sh scripts that print, stall, fork and fail.

#include "process_supervisor/run_supervised_process.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "process_supervisor/stderr_tail.hpp"
#include "process_supervisor/stdout_lines.hpp"
#include "support/process_state.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::process_supervisor {
namespace {

using namespace std::chrono_literals;

// The idle limit is four times the 0.1 s pause of the ticking script below, which leaves slack on
// a busy machine, yet short enough that the time-out tests end quickly.
constexpr ProcessRunOptions kQuick{.poll_interval = 10ms, .idle_timeout = 400ms};

// A failed start is recorded as a test failure and yields an empty ChildProcess, so the missing
// value is never dereferenced and the calling test goes on to its own checks.
platform::ChildProcess start_script(const std::string& script, platform::ChildPipes pipes = {}) {
  const std::vector<std::string> arguments = {"-c", script};
  auto child = platform::start_child_process("sh", arguments, pipes);
  EXPECT_TRUE(child.has_value()) << (child ? "" : child.error().display());
  return child ? std::move(*child) : platform::ChildProcess();
}

// Keeps the lines in the order they come and gives the same answer to each: true counts the line
// as progress, false does not. Tests pass it through std::ref, so that the lines land in the
// object they look at afterwards.
struct Collect {
  explicit Collect(bool counts_as_progress = true) : progress(counts_as_progress) {}
  std::vector<std::string> lines;
  bool progress;
  bool operator()(std::string_view line) {
    lines.emplace_back(line);
    return progress;
  }
};

using testing::process_ended;
using testing::process_ends_soon;

TEST(RunSupervisedProcess, DeliversEveryLineAndTheExitStatus) {
  Collect handler;
  // Covers three endings at once: a carriage return before the line feed is cut, an empty line is
  // delivered as an empty string, and the last line arrives although no line feed follows it.
  auto run = run_supervised_process(start_script("printf 'one\\r\\ntwo\\n\\nthree'; exit 3"),
                                    state::CancelFlag(), kStandardRunOptions, std::ref(handler));
  ASSERT_TRUE(run.has_value()) << run.error().diagnostic();
  EXPECT_EQ(run->status, 3u);
  EXPECT_FALSE(run->success());
  EXPECT_EQ(handler.lines, (std::vector<std::string>{"one", "two", "", "three"}));
  EXPECT_EQ(run->stderr_tail, "");
  EXPECT_EQ(run->stderr_total_bytes, 0u);
}

TEST(RunSupervisedProcess, LinesQueuedAtTheExitStillArriveInOrder) {
  Collect handler;
  // The numbers come to about 109 KB, more than the usual 64 KiB of a Linux pipe, so the child
  // can't finish until some of it has been read, and much may still be on its way when it exits.
  auto run = run_supervised_process(start_script("seq 1 20000"), state::CancelFlag(), kStandardRunOptions,
                                    std::ref(handler));
  ASSERT_TRUE(run.has_value()) << run.error().diagnostic();
  EXPECT_EQ(run->status, 0u);
  ASSERT_EQ(handler.lines.size(), 20000u);
  for (std::size_t i = 0; i < handler.lines.size(); ++i) {
    ASSERT_EQ(handler.lines[i], std::to_string(i + 1));
  }
}

// The line framing, byte for byte: the child copies a prepared file to its standard output.
TEST(RunSupervisedProcess, LineFraming) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Exactly at the limit. With a line feed it is delivered; one byte more and the whole line is
  // dropped, not cut, and the line after it still arrives. A carriage return counts towards the
  // limit even where it would have been stripped.
  const std::string longest(kMaxLineBytes, 'a');
  // In the malformed case, each stray byte such as FF or FE gives a replacement character of its
  // own, while the cut-off sequence E2 82 gives one for both bytes.
  const std::vector<Case> cases = {
      {"crlf", "abc\r\n", {"abc"}},
      {"two carriage returns keep one", "abc\r\r\n", {"abc\r"}},
      {"last line without a line feed keeps its carriage return", "x\ny\r", {"x", "y\r"}},
      {"a lone carriage return is text", "a\rb\n", {"a\rb"}},
      {"longest line", longest + "\nnext\n", {longest, "next"}},
      {"one byte too long", longest + "b\nnext\n", {"next"}},
      {"carriage return is the byte too many", longest + "\r\nnext\n", {"next"}},
      {"too long without a line feed", longest + "bb", {}},
      {"malformed UTF-8",
       "caf\xc3\n\xff\xfe ok\n\xe2\x82\n",
       {"caf\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD ok", "\xEF\xBF\xBD"}},
      {"NUL bytes stay", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"nothing", "", {}},
  };
  testing::ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = scratch.path() / "bytes";
    testing::write_text(file, c.bytes);
    Collect handler;
    // The bytes go through a file and cat because a shell argument can't carry a NUL byte, and
    // printf would interpret some of the others.
    auto run = run_supervised_process(start_script("cat '" + file.string() + "'"), state::CancelFlag(),
                                      kStandardRunOptions, std::ref(handler));
    ASSERT_TRUE(run.has_value()) << run.error().diagnostic();
    EXPECT_EQ(handler.lines, c.lines);
  }
}

TEST(RunSupervisedProcess, KeepsTheLastStandardErrorBytesAndCountsThemAll) {
  testing::ScratchFolder scratch;
  std::string bytes;
  for (int i = 0; i < 70'000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  const auto file = scratch.path() / "err";
  testing::write_text(file, bytes);
  Collect handler;
  // Written in pieces of odd sizes, so that the tail wraps in the middle of a read.
  auto run = run_supervised_process(
      start_script("f='" + file.string() +
                   "'; head -c 1000 \"$f\" >&2; tail -c +1001 \"$f\" | head -c 60001 >&2; "
                   "tail -c 8999 \"$f\" >&2; echo done"),
      state::CancelFlag(), kStandardRunOptions, std::ref(handler));
  ASSERT_TRUE(run.has_value()) << run.error().diagnostic();
  // The three writes cover the file once without overlap: bytes 1 to 1,000, then 60,001 bytes up
  // to 61,001, then the last 8,999, which makes 70,000.
  EXPECT_EQ(run->stderr_total_bytes, 70'000u);
  // This needs a tail limit of at most 70,000: with a larger one the unsigned subtraction would
  // wrap and substr would throw.
  EXPECT_EQ(run->stderr_tail, bytes.substr(70'000 - kStderrTailBytes));
  EXPECT_EQ(handler.lines, std::vector<std::string>{"done"});
}

TEST(RunSupervisedProcess, OnlyReportedProgressKeepsTheChildAlive) {
  // Twelve pauses of 0.1 s take at least 1.2 s, three times the idle limit, so the script can
  // finish only if counted lines keep restarting the idle clock.
  const std::string ticking = "i=0; while [ $i -lt 12 ]; do echo tick; sleep 0.1; i=$((i+1)); done";
  Collect counted;
  auto lives = run_supervised_process(start_script(ticking), state::CancelFlag(), kQuick, std::ref(counted));
  ASSERT_TRUE(lives.has_value()) << lives.error().diagnostic();
  EXPECT_EQ(counted.lines.size(), 12u);

  // Output that the handler does not count, and standard error, do not postpone the time-out.
  Collect ignored(false);
  auto stopped =
      run_supervised_process(start_script("while :; do echo tick; echo noise >&2; sleep 0.05; done"),
                             state::CancelFlag(), kQuick, std::ref(ignored));
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind, ProcessRunError::Kind::TimedOut);
  // Lines did reach the handler, so the time-out came in spite of output and not for lack of it.
  EXPECT_FALSE(ignored.lines.empty());
}

TEST(RunSupervisedProcess, ASilentChildIsStoppedAtTheTimeOut) {
  Collect handler(false);
  // exec keeps the process id, so the number printed by the shell is that of the sleep that the
  // time-out has to end. The handler does not count this line as progress.
  auto run = run_supervised_process(start_script("echo $$; exec sleep 60"), state::CancelFlag(), kQuick,
                                    std::ref(handler));
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, ProcessRunError::Kind::TimedOut);
  EXPECT_EQ(run.error().diagnostic(), "TimedOut");
  ASSERT_EQ(handler.lines.size(), 1u);
  EXPECT_TRUE(process_ended(std::stoi(handler.lines[0])));
}

TEST(RunSupervisedProcess, CancellationStopsTheChildWithinACycle) {
  state::CancelFlag flag;
  std::vector<std::string> lines;
  // The thread cancels its own copy of the flag, so the run can notice it only because copies
  // share one state. Joining it makes sure that the flag is set before the handler returns.
  auto handler = [&](std::string_view line) {
    lines.emplace_back(line);
    // Another thread sets the flag, as cancel_job does.
    std::thread([flag] { flag.cancel(); }).join();
    return true;
  };
  auto run = run_supervised_process(start_script("echo $$; exec sleep 60"), flag, kStandardRunOptions,
                                    std::ref(handler));
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, ProcessRunError::Kind::Cancelled);
  EXPECT_EQ(run.error().diagnostic(), "Cancelled");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(process_ended(std::stoi(lines[0])));
}

// Both ways out are open when the run begins: the flag is set and the child has already exited
// with 0. The cancellation has to win, or a cancelled job could be reported as a success.
TEST(RunSupervisedProcess, CancellationIsCheckedBeforeTheExit) {
  state::CancelFlag flag;
  flag.cancel();
  auto child = start_script("exit 0");
  // Let it end before the run begins.
  child.wait_for_exit(5s);
  Collect handler;
  auto run = run_supervised_process(std::move(child), flag, kStandardRunOptions, std::ref(handler));
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind, ProcessRunError::Kind::Cancelled);
}

// Closing the job ends what the child started, on every way out.
TEST(RunSupervisedProcess, TheGroupEndsWithTheRun) {
  {
    // The grandchild keeps the output pipes open; the run must not wait for it.
    Collect handler;
    // The shell exits right after printing $!, the id of the background sleep, so this is the way
    // out through an ordinary exit.
    auto run = run_supervised_process(start_script("sleep 60 & echo $!"), state::CancelFlag(),
                                      kStandardRunOptions, std::ref(handler));
    ASSERT_TRUE(run.has_value()) << run.error().diagnostic();
    ASSERT_EQ(handler.lines.size(), 1u);
    EXPECT_TRUE(process_ends_soon(std::stoi(handler.lines[0])));
  }
  {
    state::CancelFlag flag;
    std::vector<std::string> lines;
    auto handler = [&](std::string_view line) {
      lines.emplace_back(line);
      flag.cancel();
      return true;
    };
    // The wait keeps the shell alive, so that the cancellation from the first line finds both the
    // shell and its sleep still running.
    auto run = run_supervised_process(start_script("sleep 60 & echo $!; wait"), flag, kStandardRunOptions,
                                      std::ref(handler));
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, ProcessRunError::Kind::Cancelled);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(process_ends_soon(std::stoi(lines[0])));
  }
  {
    Collect handler(false);
    // Here $! is the subshell around the sleep. Ending the sleep alone would let it go on and
    // print "late", which the count of one line below would show.
    auto run = run_supervised_process(start_script("(sleep 60; echo late) & echo $!; wait"),
                                      state::CancelFlag(), kQuick, std::ref(handler));
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, ProcessRunError::Kind::TimedOut);
    ASSERT_EQ(handler.lines.size(), 1u);
    EXPECT_TRUE(process_ends_soon(std::stoi(handler.lines[0])));
  }
}

TEST(RunSupervisedProcess, AStreamThatIsNotPipedFailsTheRunAndStopsTheChild) {
  {
    auto child = start_script("exec sleep 60", {.stdout_pipe = false, .stderr_pipe = true});
    // Taken now because the child is moved into the run and can't be asked for its id afterwards.
    const int pid = child.pid();
    Collect handler;
    auto run =
        run_supervised_process(std::move(child), state::CancelFlag(), kStandardRunOptions, std::ref(handler));
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, ProcessRunError::Kind::Io);
    EXPECT_EQ(run.error().diagnostic(), "Io(child stdout was not piped)");
    // The sleep would last a minute, so the child is gone here only if the failing run stopped it.
    EXPECT_TRUE(process_ended(pid));
  }
  {
    // The same with the other stream missing; the message has to name the right one.
    auto child = start_script("exec sleep 60", {.stdout_pipe = true, .stderr_pipe = false});
    const int pid = child.pid();
    Collect handler;
    auto run =
        run_supervised_process(std::move(child), state::CancelFlag(), kStandardRunOptions, std::ref(handler));
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().diagnostic(), "Io(child stderr was not piped)");
    EXPECT_TRUE(process_ended(pid));
  }
}

// A child killed by a signal still makes a completed run and not a run error. Its status follows
// the shell's convention of 128 plus the signal number, here 137.
TEST(RunSupervisedProcess, ChildEndedByASignalReportsAFailureStatus) {
  Collect handler;
  auto run = run_supervised_process(start_script("kill -9 $$"), state::CancelFlag(), kStandardRunOptions,
                                    std::ref(handler));
  ASSERT_TRUE(run.has_value()) << run.error().diagnostic();
  EXPECT_EQ(run->status, 128u + 9u);
}

TEST(RunSupervisedProcess, AHandlerThatThrowsLeavesNothingRunning) {
  std::vector<std::string> lines;
  // The return type is spelled out because a body that only throws would be deduced as void, and
  // the handler has to answer with a bool.
  auto handler = [&](std::string_view line) -> bool {
    lines.emplace_back(line);
    throw std::runtime_error("handler fault");
  };
  EXPECT_THROW((void)run_supervised_process(start_script("sleep 60 & echo $!; wait"), state::CancelFlag(),
                                            kStandardRunOptions, std::ref(handler)),
               std::runtime_error);
  ASSERT_EQ(lines.size(), 1u);
  // The exception left the run while the shell and its sleep were both alive, so they must end on
  // this way out too.
  EXPECT_TRUE(process_ends_soon(std::stoi(lines[0])));
}

// The failure comes from the start itself, with the system's error number 2, and not later as an
// exit status of a child.
TEST(StartChildProcess, AMissingProgramIsReportedAtOnce) {
  const std::vector<std::string> arguments = {"-version"};
  auto child = platform::start_child_process("velloquin-no-such-program", arguments);
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error().kind, error::IoErrorKind::not_found);
  EXPECT_EQ(child.error().display(), "No such file or directory (os error 2)");

  // C strings end at the first NUL, so "a\0b" would reach the child as "a", and the program name
  // below would turn into "sh", which exists. Both are refused instead of being cut short.
  const std::vector<std::string> with_nul = {std::string("a\0b", 3)};
  EXPECT_FALSE(platform::start_child_process("sh", with_nul).has_value());
  EXPECT_FALSE(platform::start_child_process(std::string("sh\0x", 4), arguments).has_value());
}

TEST(StartChildProcess, ArgumentsReachTheChildAsTheyAreWithoutAShell) {
  // After -c and its script, sh takes the next argument as $0, so "$@" holds the five that follow.
  // printf repeats its format for each of them, which gives the empty one a line of its own. A
  // second shell in between would expand $HOME and the star.
  const std::vector<std::string> arguments = {"-c", "printf '%s\\n' \"$@\"", "sh", "a b", "$HOME", "'\"", "*",
                                              ""};
  auto child = platform::start_child_process("sh", arguments);
  ASSERT_TRUE(child.has_value());
  Collect handler;
  auto run =
      run_supervised_process(std::move(*child), state::CancelFlag(), kStandardRunOptions, std::ref(handler));
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(handler.lines, (std::vector<std::string>{"a b", "$HOME", "'\"", "*", ""}));
}

// Whatever this process ignores or blocks, the child starts clean. (glibc keeps its own two
// real-time signals, 32 and 33, out of reach; only the ordinary ones are compared.)
TEST(StartChildProcess, TheChildLeadsItsOwnGroupWithDefaultSignals) {
  // Ignored signals and the blocked mask both survive exec, so without a reset in the start the
  // child would inherit them. The mask belongs to this thread, which is also the one that starts
  // the child. Both are put back right after the start, ahead of the later assertions that could
  // leave the test early.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t old_mask;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old_mask), 0);
  // Field 5 of stat is the group; SigBlk and SigIgn list blocked and ignored signals. The shell reads
  // its own files with builtins only: dash blocks every signal around each command it starts, so a
  // command that read the shell's status could catch it inside that window.
  auto child = start_script(
      "echo $$; read -r stat < /proc/$$/stat; set -- $stat; echo $5; "
      "while read -r key value; do case $key in SigBlk:|SigIgn:) echo \"$key\t$value\";; esac; done "
      "< /proc/$$/status");
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);

  Collect handler;
  auto run =
      run_supervised_process(std::move(child), state::CancelFlag(), kStandardRunOptions, std::ref(handler));
  ASSERT_TRUE(run.has_value());
  // The process id, its group, then SigBlk and SigIgn in the order the kernel lists them. The
  // lines are indexed below, so a wrong count must end the test here.
  ASSERT_EQ(handler.lines.size(), 4u);
  // A process whose id equals its group id leads that group.
  EXPECT_EQ(handler.lines[0], handler.lines[1]);
  // Signal n is bit n-1 of the hexadecimal mask after the tab, so the 31 bits kept here are
  // signals 1 to 31. An inherited SIGTERM (15) would show as 0x4000 and SIGPIPE (13) as 0x1000.
  const auto ordinary = [](const std::string& line) {
    return std::stoull(line.substr(line.find('\t') + 1), nullptr, 16) & 0x7FFFFFFFull;
  };
  EXPECT_EQ(handler.lines[2].substr(0, 7), "SigBlk:");
  EXPECT_EQ(ordinary(handler.lines[2]), 0u);
  EXPECT_EQ(handler.lines[3].substr(0, 7), "SigIgn:");
  EXPECT_EQ(ordinary(handler.lines[3]), 0u);
}

}  // namespace
}  // namespace velloquin::process_supervisor
