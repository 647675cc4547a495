// Tool probing and the health check, with the real tools and with stand-ins.

#include "media/health_check_body.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "media/tool_probe.hpp"
#include "support/fake_tools.hpp"

namespace velloquin::media {
namespace {

using model::ToolStatus;
using namespace std::chrono_literals;

constexpr process_supervisor::ProcessRunOptions kQuick{.poll_interval = 10ms, .idle_timeout = 300ms};

// The first non-blank line of `<tool> -version`, trimmed, as the tool itself prints it.
std::string version_line(const std::string& tool) {
  // Asking the installed tool itself keeps the expected text right whichever version the machine
  // has.
  const auto run = testing::run_program({tool, "-version"});
  std::size_t start = 0;
  while (start < run.out.size()) {
    std::size_t end = run.out.find('\n', start);
    // Output may end without a newline; the last line then runs to the end of the text, and start
    // moves past the size, which ends the loop.
    if (end == std::string::npos) end = run.out.size();
    std::string line = run.out.substr(start, end - start);
    const auto first = line.find_first_not_of(" \t\r");
    // The count runs from the first to the last non-blank character, both included: for "  ab "
    // these are 2 and 3, so two characters are taken. A blank line has no first one and is
    // skipped.
    if (first != std::string::npos) return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    start = end + 1;
  }
  return {};
}

// The base class supplies scratch_ and cache_home_. The workspace root is expected below
// cache_home_, so the tests stay within scratch space.
class HealthCheck : public testing::ScratchEnvTest {};

TEST_F(HealthCheck, ReportsTheRealToolsAndTheWorkspaceRoot) {
  auto report = health_check_body();
  ASSERT_TRUE(report.has_value()) << report.error().message;
  const std::string ffmpeg_version = version_line("ffmpeg");
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test. It also stops the test if ffmpeg printed nothing usable, before that text is used as the
  // expected value.
  ASSERT_EQ(ffmpeg_version.rfind("ffmpeg version ", 0), 0u) << ffmpeg_version;
  EXPECT_EQ(report->ffmpeg, (ToolStatus{true, "ffmpeg", ffmpeg_version, std::nullopt}));
  EXPECT_EQ(report->ffprobe, (ToolStatus{true, "ffprobe", version_line("ffprobe"), std::nullopt}));
  const auto root = cache_home_ / "com.dorva.velloquin" / "workspaces";
  EXPECT_EQ(report->workspaceRoot, root.string());
  // The root must exist as a directory, not merely be named in the report.
  EXPECT_TRUE(std::filesystem::is_directory(root));
  EXPECT_EQ(report->appVersion, "0.1.0");
}

TEST_F(HealthCheck, MissingToolsAreReportedNotFailed) {
  // Held in a named object so that the folder without tools stays in force while the health check
  // runs.
  testing::FakeToolFolder empty(scratch_.path() / "empty", true);
  auto report = health_check_body();
  ASSERT_TRUE(report.has_value()) << report.error().message;
  // A missing tool is described within a successful report, with the system's text for error 2,
  // and the workspace root is still filled in.
  const ToolStatus missing{false, std::nullopt, std::nullopt, "No such file or directory (os error 2)"};
  EXPECT_EQ(report->ffmpeg, missing);
  EXPECT_EQ(report->ffprobe, missing);
  EXPECT_EQ(report->workspaceRoot, (cache_home_ / "com.dorva.velloquin" / "workspaces").string());
}

TEST_F(HealthCheck, AWorkspaceRootThatCannotBeMadeFailsTheCommand) {
  // A plain file serves as the cache home, so no directory can be made beneath it and the system
  // answers with error 20. Unlike a missing tool, this fails the whole command.
  testing::write_text(scratch_.path() / "a-file", "");
  testing::ScopedEnv cache("XDG_CACHE_HOME", (scratch_.path() / "a-file").string());
  auto report = health_check_body();
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().code, ErrorCode::internal);
  EXPECT_EQ(report.error().message, "A filesystem operation failed.");
  EXPECT_EQ(report.error().detail, "Not a directory (os error 20)");
}

TEST(ProbeToolVersion, WhatTheToolDoes) {
  struct Case {
    const char* name;
    std::string script;
    ToolStatus status;
  };
  // Each script plays one tool. Only exit 0 counts as available, even with no version printed; a
  // version line followed by exit 1 or by endless output does not. In the last case octal 377 is
  // the byte 0xFF, which is never valid UTF-8, and it must come back as the replacement character,
  // bytes EF BF BD.
  const Case cases[] = {
      {"blank lines before the version",
       "echo; echo '   '; printf ' \\t tool version 9.9 \\r\\n'; echo second",
       {true, "tool", "tool version 9.9", std::nullopt}},
      {"nothing printed, exit 0", "exit 0", {true, "tool", std::nullopt, std::nullopt}},
      {"exit 1: the standard-error tail",
       "echo 'tool version 1'; echo '  cannot load libfoo.so  ' >&2; exit 1",
       {false, std::nullopt, std::nullopt, "cannot load libfoo.so"}},
      {"hangs without output", "exec sleep 60", {false, std::nullopt, std::nullopt, "TimedOut"}},
      {"hangs after the version, writing on",
       "echo 'tool version 2'; while :; do echo more; echo err >&2; sleep 0.02; done",
       {false, std::nullopt, std::nullopt, "TimedOut"}},
      {"not UTF-8",
       "printf 'tool \\377 version\\n'",
       {true, "tool", "tool \xEF\xBF\xBD version", std::nullopt}},
  };
  testing::ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that one case's script is not the tool the next one probes.
    testing::FakeToolFolder tools(scratch.path() / "bin");
    tools.add("tool", c.script);
    // The script that keeps writing must time out as well, so steady output does not put off the
    // limit.
    EXPECT_EQ(probe_tool_version("tool", kQuick), c.status);
  }
}

TEST(ProbeToolVersion, AToolThatCannotRun) {
  testing::ScratchFolder scratch;
  testing::FakeToolFolder tools(scratch.path() / "bin");
  const auto script = tools.add("tool", "exit 0");
  // Replaces the whole mode and leaves only the owner's read bit, so the file is found but cannot
  // be executed: error 13, not the error 2 of a missing tool.
  std::filesystem::permissions(script, std::filesystem::perms::owner_read);
  const ToolStatus status = probe_tool_version("tool", kQuick);
  EXPECT_FALSE(status.available);
  // As root the mode bits do not stop a read, but exec still needs one execute bit.
  EXPECT_EQ(status.error, "Permission denied (os error 13)");
}

}  // namespace
}  // namespace velloquin::media
