#pragma once

#include <string>
#include <vector>

// Test support: runs an outside program (found on PATH) to its end and keeps what it printed.
namespace velloquin::testing {

struct ProgramRun {
  // Empty when the program ran; otherwise why it could not be started.
  std::string start_error;
  // The exit code; -1 when the program did not start or ended by a signal.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// argv[0] is the program's name (or a path). Standard input is read from `stdin_path`; both
// output streams are captured in full.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& stdin_path = "/dev/null");

}  // namespace velloquin::testing
