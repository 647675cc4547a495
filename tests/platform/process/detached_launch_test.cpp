/*
 * Starts real programs detached from the test and watches them through the files they leave in a
 * scratch folder. The first fixture writes a shell script that records what it was given and then
 * waits for a file named "go", so the test decides when the child ends. The second builds on it
 * with a fake xdg-open that records its arguments, and checks what the opener functions hand over.
 * As nothing is returned from a detached child, the tests poll for its files before reading them.
 */
#include "platform/process/detached_launch.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"
#include "platform/process/system_opener.hpp"
#include "support/fake_tools.hpp"

namespace velloquin::platform {
namespace {

using velloquin::testing::read_text;
using velloquin::testing::ScratchFolder;
using velloquin::testing::write_text;

// Polls every 5 ms and gives up after 30 seconds. The long deadline costs time only when the
// condition never comes true, so a slow machine does not fail the test.
bool wait_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Splits at newlines and drops them; an empty line stays as an empty string, which lets an empty
// argument be seen. A file that cannot be opened gives no lines.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A process that is gone for good: reaped, not a zombie waiting for its parent.
bool reaped(const std::string& pid) {
  return !std::filesystem::exists("/proc/" + pid);
}

class DetachedLaunch : public ::testing::Test {
 protected:
  // Records its pid, arguments, standard streams and open descriptors, then waits for "go".
  std::filesystem::path recorder() const {
    // Each record goes to its own file, written in the order pid, args, stdin, stderr, fds. Once
    // the fds file is there the four before it are complete, which is what the test waits for. The
    // script's cat returns only at the end of its input, so a child left with an open terminal
    // would stop there.
    const auto script = scratch_.path() / "recorder";
    const std::string out = (scratch_.path() / "record").string();
    write_text(script,
               "#!/bin/sh\n"
               "echo $$ > '" + out + ".pid'\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".args'\n"
               "cat > '" + out + ".stdin'\n"
               "readlink /proc/$$/fd/2 > '" + out + ".stderr'\n"
               "ls /proc/$$/fd > '" + out + ".fds'\n"
               "while [ ! -e '" + (scratch_.path() / "go").string() + "' ]; do sleep 0.01; done\n"
               "echo done > '" + out + ".done'\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }

  std::filesystem::path record(const char* what) const { return scratch_.path() / (std::string("record.") + what); }

  ScratchFolder scratch_;
};

TEST_F(DetachedLaunch, RunsWithoutAShellOrAnyOfOurDescriptorsAndIsNotWaitedFor) {
  // A descriptor of ours without close-on-exec, as a library might leave one.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are open in the child as its own standard streams, so only a number from 3 up
  // can show that a descriptor was passed on.
  ASSERT_GE(leaked, 3);
  // Each argument is something a shell would change or act on: a space to split at, a command to
  // substitute, a separator, and an empty word that would vanish. They must arrive unchanged, and
  // no file "pwned" may appear.
  const std::vector<std::string> arguments = {"a b", "--help", "$(touch pwned)", "; echo x", ""};
  ASSERT_TRUE(launch_detached(recorder().string(), arguments).has_value());

  // It runs on while the launch has long returned.
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(record("fds")); }));
  // The script cannot write this record before "go" exists, so its absence shows that the child is
  // still waiting.
  EXPECT_FALSE(std::filesystem::exists(record("done")));
  EXPECT_EQ(lines_of(record("args")), arguments);
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "pwned"));
  EXPECT_EQ(read_text(record("stdin")), "");
  EXPECT_EQ(read_text(record("stderr")), "/dev/null\n");
  for (const std::string& fd : lines_of(record("fds"))) EXPECT_NE(fd, std::to_string(leaked));
  ::close(leaked);

  // echo ends the pid with a newline, which has to be cut off before the pid becomes part of a
  // /proc path.
  const std::string pid = read_text(record("pid")).substr(0, read_text(record("pid")).find('\n'));
  write_text(scratch_.path() / "go", "");
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(record("done")); }));
  // A child that has exited keeps its /proc entry until it is reaped, so the entry's disappearance
  // is the proof. It can come a little after the "done" record, hence the second wait.
  EXPECT_TRUE(wait_until([&] { return reaped(pid); })) << "the child was left a zombie";
}

TEST_F(DetachedLaunch, AProgramThatCannotStartIsReportedAtOnce) {
  auto missing = launch_detached("velloquin-no-such-program", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().os_code, ENOENT);
  // The length is given because the constructor from a plain literal would stop at the NUL and
  // yield just "a". Program arguments end at their first NUL, so such a string cannot be passed on
  // whole.
  const std::string with_nul[] = {std::string("a\0b", 3)};
  auto nul = launch_detached(recorder().string(), with_nul);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().os_code, EINVAL);
  EXPECT_FALSE(std::filesystem::exists(record("pid")));
}

class SystemOpener : public DetachedLaunch {
 protected:
  void SetUp() override {
    // The fake writes the argument count and then each argument on a line of its own. It writes to
    // a temporary name and moves it into place, so that a test that sees "opened" never reads half
    // of it.
    tools_.add("xdg-open", "printf '%s\\n' \"$#\" \"$@\" > '" + (scratch_.path() / "opened").string() + ".tmp'\n"
               "mv '" + (scratch_.path() / "opened").string() + ".tmp' '" + (scratch_.path() / "opened").string() + "'");
  }

  std::vector<std::string> opened() {
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(scratch_.path() / "opened"); }));
    return lines_of(scratch_.path() / "opened");
  }

  // Built after scratch_, which belongs to the base class, and destroyed before it; the path in
  // the initializer relies on that order.
  velloquin::testing::FakeToolFolder tools_{scratch_.path() / "bin"};
};

TEST_F(SystemOpener, HandsTheTargetToXdgOpenAsItsOneArgument) {
  ASSERT_TRUE(open_with_system_handler("https://example.com/a b?c=$(x)").has_value());
  // The leading "1" is the count: the space in the address did not split it in two.
  EXPECT_EQ(opened(), (std::vector<std::string>{"1", "https://example.com/a b?c=$(x)"}));
}

TEST_F(SystemOpener, RevealOpensTheFolderThatHoldsTheItem) {
  const auto folder = scratch_.path() / "out put";
  std::filesystem::create_directories(folder);
  write_text(folder / "sheet.png", "");
  // The link sits in the scratch folder while its target sits in "out put". The expected folder is
  // the target's, so the link has to be resolved before its parent is taken.
  std::filesystem::create_symlink(folder / "sheet.png", scratch_.path() / "link.png");
  ASSERT_TRUE(reveal_in_file_manager((scratch_.path() / "link.png").string()).has_value());
  EXPECT_EQ(opened(), (std::vector<std::string>{"1", std::filesystem::canonical(folder).string()}));
}

TEST_F(SystemOpener, RevealOfAMissingItemFailsWithoutStartingAnything) {
  auto shown = reveal_in_file_manager((scratch_.path() / "missing").string());
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error().os_code, ENOENT);
  // A detached program would leave its file some time after the call returned, so an immediate
  // check could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "opened"));
}

TEST_F(SystemOpener, AMissingOpenerProgramIsNamedAsSuch) {
  // The folder named here is never created, so no xdg-open can be found through PATH.
  velloquin::testing::ScopedEnv path("PATH", (scratch_.path() / "empty").string());
  auto opened = open_with_system_handler("https://example.com/");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().display(), "The system opener xdg-open is not installed.");
  EXPECT_EQ(opened.error().kind, error::IoErrorKind::not_found);
  // The item that is missing is still told apart from the opener that is.
  auto shown = reveal_in_file_manager((scratch_.path() / "missing").string());
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error().display(), "No such file or directory (os error 2)");
  write_text(scratch_.path() / "item", "");
  auto revealed = reveal_in_file_manager((scratch_.path() / "item").string());
  ASSERT_FALSE(revealed.has_value());
  EXPECT_EQ(revealed.error().display(), "The system opener xdg-open is not installed.");
}

}  // namespace
}  // namespace velloquin::platform
