/*
 * Checks the parsing of a process's stat line, first on made-up text and then on the running
 * system. The helper stat_line builds a full line from the few values that matter, so each case
 * varies only the name and the state. The name is the difficulty: it may hold spaces and
 * parentheses, so fields cannot simply be counted from the start of the line.
 */
#include "platform/process/proc_stat.hpp"

#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace velloquin::platform {
namespace {

// The twenty fields after the name, with the given state, parent, group, session and start time.
std::string stat_line(const std::string& pid_and_name, char state, int parent, std::uint64_t start) {
  // The 70 and 71 are the group and the session. The start time lands in field 22 of the line,
  // counting the pid as 1 and the name as 2.
  return pid_and_name + " " + state + " " + std::to_string(parent) +
         " 70 71 0 -1 4194560 10 0 0 0 1 2 0 0 20 0 1 0 " + std::to_string(start) + " 1000 200\n";
}

TEST(ProcStat, TheFieldsAreReadAfterTheLastParenthesisOfTheName) {
  struct Case {
    std::string text;
    int pid;
    char state;
  };
  const Case cases[] = {
      {stat_line("42 (sleep)", 'S', 7, 123456), 42, 'S'},
      {stat_line("43 (a b) (c) 1 2)", 'Z', 7, 123456), 43, 'Z'},
      {stat_line("44 ())", 'R', 7, 123456), 44, 'R'},
      {stat_line("45 ( )", 'X', 7, 123456), 45, 'X'},
  };
  // In "43 (a b) (c) 1 2)" the name is "a b) (c) 1 2". Stopping at an earlier parenthesis would
  // take "(c)" or "1" for the state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ProcStat> stat = parse_proc_stat(c.text);
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->pid, c.pid);
    EXPECT_EQ(stat->state, c.state);
    EXPECT_EQ(stat->parent, 7);
    EXPECT_EQ(stat->group, 70);
    EXPECT_EQ(stat->session, 71);
    EXPECT_EQ(stat->start_ticks, 123456u);
    EXPECT_EQ(stat->ended(), c.state == 'Z' || c.state == 'X');
  }
  // In turn: no text, no parentheses, a pid that is not a number, a line cut off before the start
  // time, a name never closed, and a state of two letters.
  for (const std::string& bad : {std::string(), std::string("42 sleep S 1"), std::string("x (sleep) S 1 2 3"),
                                 stat_line("42 (sleep)", 'S', 7, 1).substr(0, 40),
                                 stat_line("42 (sleep", 'S', 7, 1), std::string("42 (a) SS 1 2 3 4")}) {
    EXPECT_FALSE(parse_proc_stat(bad).has_value()) << bad;
  }
}

TEST(ProcStat, ThisProcessAndAMissingOne) {
  const IoResult<ProcStat> me = read_proc_stat(::getpid());
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(me->pid, ::getpid());
  EXPECT_EQ(me->parent, ::getppid());
  EXPECT_EQ(me->group, ::getpgrp());
  // Zero asks getsid for the calling process's own session.
  EXPECT_EQ(me->session, ::getsid(0));
  EXPECT_FALSE(me->ended());
  // Above the system's largest pid.
  const IoResult<ProcStat> none = read_proc_stat(1 << 30);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind, error::IoErrorKind::not_found);
}

}  // namespace
}  // namespace velloquin::platform
