// The automation host against stand-in tools that do not play along: endless output, a tool that
// outlives the host, a descendant holding the output pipes, descendants that try every way out of the
// tool's run, a tool that reads standard input; and a stand-in opener whose launches are not the
// runs' to end.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <signal.h>

#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "support/automation_session.hpp"
#include "support/escaping_descendants.hpp"
#include "support/fake_tools.hpp"
#include "support/process_state.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string inspect_line(int id, const fs::path& video) {
  json::Writer w;
  w.begin_object();
  w.member("id", static_cast<std::uint64_t>(id));
  w.member("cmd", "inspect_video");
  w.key("args");
  w.begin_object();
  w.member("path", video.string());
  w.end_object();
  w.end_object();
  return w.take();
}

// Kilobytes of resident memory of a process, from its status file; 0 when it has none.
std::uint64_t resident_kib(int pid) {
  const std::string status = velloquin::testing::read_text("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 6));
}

// Whether the process ends within a few seconds; if not, it is ended here.
bool ends_soon(int pid) {
  if (velloquin::testing::process_ends_soon(pid)) return true;
  ::kill(pid, SIGKILL);
  return false;
}

// The pid a stand-in wrote into `file`, once it has.
int wait_for_pid(const fs::path& file) {
  for (int i = 0; i < 1000; ++i) {
    const std::string text = velloquin::testing::read_text(file);
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

class HostileTools : public velloquin::testing::ScratchEnvTest {
 protected:
  HostileTools() { velloquin::testing::write_text(video_, "not looked at"); }

  fs::path video_ = scratch_.path() / "clip.mp4";
  fs::path pid_file_ = scratch_.path() / "tool.pid";
  velloquin::testing::FakeToolFolder tools_{scratch_.path() / "tools"};
};

// Every line of a report counts as activity, so only the host's end stops this tool.
TEST_F(HostileTools, EndlessOutputDoesNotGrowTheHost) {
  tools_.add("ffprobe", "echo $$ > '" + pid_file_.string() + "'; exec yes");
  // Freed memory counts as freed, so that what is measured is what the host holds.
  velloquin::testing::ScopedEnv asan("ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0");
  testing::AutomationSession host((scratch_.path() / "host-stderr.txt").string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.send(inspect_line(1, video_)));
  const int tool = wait_for_pid(pid_file_);
  ASSERT_GT(tool, 0);
  std::uint64_t most = 0;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(100ms);
    most = std::max(most, resident_kib(host.pid()));
  }
  host.kill_now();
  EXPECT_LT(most, 256u * 1024) << "the host grew to " << most << " KiB";
  EXPECT_TRUE(ends_soon(tool));
}

// A tool that neither writes nor reads would never notice that the host is gone.
TEST_F(HostileTools, AToolDoesNotOutliveTheHost) {
  tools_.add("ffprobe", "echo $$ > '" + pid_file_.string() + "'; exec sleep 30");
  testing::AutomationSession host((scratch_.path() / "host-stderr.txt").string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.send(inspect_line(1, video_)));
  const int tool = wait_for_pid(pid_file_);
  ASSERT_GT(tool, 0);
  host.kill_now();
  EXPECT_TRUE(ends_soon(tool)) << "the tool outlived the host";
}

TEST_F(HostileTools, ADescendantHoldingThePipesCannotHoldTheReply) {
  // The tool ends only once the descendant has left its group and its session, still holding the pipes.
  tools_.add("ffprobe", "setsid sh -c 'echo $$ > \"$0\"; exec sleep 30' '" + pid_file_.string() +
                            "' & while [ ! -s '" + pid_file_.string() +
                            "' ]; do sleep 0.01; done; printf '{\"streams\":[]}\\n'");
  testing::AutomationSession host((scratch_.path() / "host-stderr.txt").string());
  ASSERT_TRUE(host.started());
  const auto started = Clock::now();
  ASSERT_TRUE(host.send(inspect_line(1, video_)));
  const std::optional<std::string> reply = host.read_line();
  const auto waited = Clock::now() - started;
  const int descendant = wait_for_pid(pid_file_);
  if (descendant > 0) ::kill(descendant, SIGKILL);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply,
            "{\"id\":1,\"err\":{\"code\":\"unsupported_media\",\"detail\":null,\"message\":\"The selected "
            "file has no "
            "video stream.\"}}");
  EXPECT_LT(waited, 10s);
  EXPECT_EQ(host.finish(), 0);
}

// Gone for good: ended and reaped, not left as a zombie.
bool reaped_soon(int pid) {
  for (int i = 0; i < 500; ++i) {
    if (velloquin::testing::read_text("/proc/" + std::to_string(pid) + "/stat").empty()) return true;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  return false;
}

TEST_F(HostileTools, ADescendantInASessionOfItsOwnEndsWithTheToolsRun) {
  // The descendant leaves the group and the pipes before the tool ends: only the end of the tool's run
  // can end it.
  tools_.add("ffprobe", "setsid sh -c 'echo $$ > \"$0\"; exec sleep 30' '" + pid_file_.string() +
                            "' </dev/null >/dev/null 2>&1 & while [ ! -s '" + pid_file_.string() +
                            "' ]; do sleep 0.01; done; printf '{\"streams\":[]}\\n'");
  testing::AutomationSession host((scratch_.path() / "host-stderr.txt").string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.send(inspect_line(1, video_)));
  const std::optional<std::string> reply = host.read_line();
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->starts_with("{\"id\":1,\"err\":{\"code\":\"unsupported_media\"")) << *reply;
  const int descendant = wait_for_pid(pid_file_);
  ASSERT_GT(descendant, 0);
  EXPECT_TRUE(reaped_soon(descendant)) << "the descendant outlived its tool's run";
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(HostileTools, EveryProcessOfAToolRunEndsBeforeItsReply) {
  const velloquin::testing::EscapingDescendants escaping(scratch_.path() / "escaping");
  tools_.add("ffprobe", "trap '' TERM\n" + escaping.start_script() + "printf '{\"streams\":[]}\\n'");
  testing::AutomationSession host((scratch_.path() / "host-stderr.txt").string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.send(inspect_line(1, video_)));
  const std::optional<std::string> reply = host.read_line();
  const velloquin::testing::EndLeftovers leftovers{escaping.pids()};
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->starts_with("{\"id\":1,\"err\":{\"code\":\"unsupported_media\"")) << *reply;
  const std::vector<std::string>& kinds = velloquin::testing::EscapingDescendants::kinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_GT(leftovers.pids[i], 0) << kinds[i] << " did not start";
    EXPECT_FALSE(velloquin::testing::still_sleeps(leftovers.pids[i])) << kinds[i] << " outlived the reply";
  }
  EXPECT_TRUE(velloquin::testing::no_zombie_children_soon(host.pid()));
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(HostileTools, EveryProcessOfAToolRunEndsWithAKilledHost) {
  const velloquin::testing::EscapingDescendants escaping(scratch_.path() / "escaping");
  tools_.add("ffprobe", "trap '' TERM\n" + escaping.start_script() + "echo $$ > '" + pid_file_.string() +
                            "'; exec sleep 300");
  testing::AutomationSession host((scratch_.path() / "host-stderr.txt").string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.send(inspect_line(1, video_)));
  const int tool = wait_for_pid(pid_file_);
  const velloquin::testing::EndLeftovers leftovers{escaping.pids()};
  ASSERT_GT(tool, 0);
  host.kill_now();
  EXPECT_TRUE(ends_soon(tool)) << "the tool outlived the host";
  const std::vector<std::string>& kinds = velloquin::testing::EscapingDescendants::kinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const auto deadline = Clock::now() + 10s;
    while (velloquin::testing::still_sleeps(leftovers.pids[i]) && Clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(velloquin::testing::still_sleeps(leftovers.pids[i])) << kinds[i] << " outlived the host";
  }
}

// What the opener launches is the user's: a tool run neither adopts nor ends it, and nothing of it
// stays behind as a zombie of the host.
TEST_F(HostileTools, TheOpenersLaunchesAreLeftAloneAndLeaveNoZombie) {
  const fs::path long_lived = scratch_.path() / "long-lived.pid";
  const fs::path short_lived = scratch_.path() / "short-lived.pid";
  tools_.add("xdg-open", "setsid /bin/sh -c 'echo $$ > \"$0\"; exec /bin/sleep 300' '" + long_lived.string() +
                             "' &\n/bin/sh -c 'echo $$ > \"$0\"; exec /bin/sleep 0.2' '" +
                             short_lived.string() + "' &\nexit 0");
  tools_.add("ffprobe", "printf '{\"streams\":[]}\\n'");
  testing::AutomationSession host((scratch_.path() / "host-stderr.txt").string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(
      host.send("{\"id\":1,\"cmd\":\"plugin:opener|open_url\",\"args\":{\"url\":\"https://example.com/\"}}"));
  EXPECT_EQ(host.read_line(), std::optional<std::string>("{\"id\":1,\"ok\":null}"));
  const velloquin::testing::EndLeftovers leftovers{{wait_for_pid(long_lived)}};
  const int short_one = wait_for_pid(short_lived);
  ASSERT_GT(leftovers.pids[0], 0);
  ASSERT_GT(short_one, 0);
  ASSERT_TRUE(velloquin::testing::process_ends_soon(short_one));
  EXPECT_TRUE(velloquin::testing::no_zombie_children_soon(host.pid()));

  ASSERT_TRUE(host.send(inspect_line(2, video_)));
  const std::optional<std::string> reply = host.read_line();
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->starts_with("{\"id\":2,\"err\":{\"code\":\"unsupported_media\"")) << *reply;
  EXPECT_TRUE(velloquin::testing::still_sleeps(leftovers.pids[0])) << "a tool run ended the opener's launch";
  const std::vector<std::string> fields = velloquin::testing::stat_fields(leftovers.pids[0]);
  ASSERT_GT(fields.size(), 1u);
  EXPECT_NE(fields[1], std::to_string(host.pid())) << "the host adopted the opener's launch";
  EXPECT_TRUE(velloquin::testing::no_zombie_children_soon(host.pid()));
  EXPECT_EQ(host.finish(), 0);
}

// A tool that reads its standard input must not read the host's calls.
TEST_F(HostileTools, AToolFindsItsInputEmpty) {
  const fs::path seen = scratch_.path() / "seen.txt";
  tools_.add("ffprobe", "if read -r line; then printf '%s\\n' \"$line\" > '" + seen.string() +
                            "'; fi; printf '{\"streams\":[]}\\n'");
  testing::AutomationSession host((scratch_.path() / "host-stderr.txt").string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.send(inspect_line(1, video_)));
  ASSERT_TRUE(host.send("{\"id\":2,\"cmd\":\"cancel_job\",\"args\":{\"jobId\":\"none\"}}"));
  std::vector<std::string> replies;
  for (int i = 0; i < 2; ++i) {
    const std::optional<std::string> line = host.read_line();
    if (!line) break;
    replies.push_back(*line);
  }
  std::sort(replies.begin(), replies.end());
  EXPECT_EQ(replies,
            (std::vector<std::string>{
                "{\"id\":1,\"err\":{\"code\":\"unsupported_media\",\"detail\":null,\"message\":\"The "
                "selected file has no video stream.\"}}",
                "{\"id\":2,\"ok\":false}"}));
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velloquin::commands
