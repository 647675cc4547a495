/*
 * Checks the identity that tells one process from a later one with the same pid: pid, start time,
 * boot and pid namespace. The first test sends the identity through its text form and back; the
 * second alters one field at a time and checks the liveness answered.
 */
#include "platform/process_identity.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velloquin::platform {
namespace {

TEST(ProcessIdentity, ThisProcessRunsAndItsTextReadsBack) {
  const auto me = current_process_identity();
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(me->pid, static_cast<std::uint64_t>(::getpid()));
  // The added newline stands for text read back from a file, and must not spoil the parse.
  const auto read = ProcessIdentity::parse(me->text() + "\n");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->text(), me->text());
  EXPECT_EQ(process_liveness(*me), Liveness::running);
  // Among these, the pid 0, the start time "x" and a fifth field are each enough to refuse the
  // text.
  for (const char* bad : {"", "garbage", "a b c", "a b 0 1", "a b 12 x", "a b 12 1 extra"}) {
    EXPECT_FALSE(ProcessIdentity::parse(bad).has_value()) << bad;
  }
}

TEST(ProcessIdentity, AnEndedOrOtherProcessIsToldApart) {
  const auto me = current_process_identity();
  ASSERT_TRUE(me.has_value());
  const pid_t child = ::fork();
  // _exit keeps the child from running the rest of the tests or the parent's exit handlers.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, the ended child would still hold its pid.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);

  struct Case {
    const char* what;
    ProcessIdentity identity;
    Liveness expected;
  };
  ProcessIdentity reaped = *me;
  reaped.pid = static_cast<std::uint64_t>(child);
  ProcessIdentity reused = *me;
  reused.start_ticks += 1;
  ProcessIdentity rebooted = *me;
  rebooted.boot = "00000000-0000-4000-8000-000000000000";
  // A pid from another namespace means nothing here, so the answer is unknown; gone would be a
  // claim that cannot be checked.
  ProcessIdentity elsewhere = *me;
  elsewhere.pid_namespace = "pid:[1]";
  const Case cases[] = {
      {"a reaped child", reaped, Liveness::gone},
      {"a pid now another process's", reused, Liveness::gone},
      {"an earlier boot", rebooted, Liveness::gone},
      {"another pid namespace", elsewhere, Liveness::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(process_liveness(c.identity), c.expected) << c.what;
}

}  // namespace
}  // namespace velloquin::platform
