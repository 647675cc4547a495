#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// One process as the system's /proc/<pid>/stat describes it: the fields this program reads.
struct ProcStat {
  int pid = 0;
  // R running, S sleeping, D waiting in the kernel, T stopped, Z ended and not yet reaped, X gone.
  char state = '?';
  int parent = 0;
  int group = 0;
  int session = 0;
  // When the process started, in clock ticks since the boot: with the pid it names one process across
  // pid reuse.
  std::uint64_t start_ticks = 0;

  // Runs no more code: a zombie, or on its way out of the process table.
  bool ended() const { return state == 'Z' || state == 'X'; }
};

// The text of a stat file. The command name in parentheses may itself hold blanks and parentheses, so
// the fields are read after the last ')'. Nothing when the text is not of that form.
std::optional<ProcStat> parse_proc_stat(std::string_view text);

// /proc/<pid>/stat read now. A process that does not exist (any more) fails with not_found; a stat file
// that cannot be parsed with an error of its own.
IoResult<ProcStat> read_proc_stat(int pid);

}  // namespace velloquin::platform
