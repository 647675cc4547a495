#pragma once

#include <expected>
#include <string>
#include <vector>

#include <sys/types.h>

// Test support: the one way tests start an outside program (found on PATH, or given by path), either run
// to its end with what it printed kept, or started on descriptors of the test's own choosing.
namespace velloquin::testing {

// The descriptors a started program gets as its standard input, output and error.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts argv (argv[0] is the program's name or a path): its process id, or why it could not be started.
// The caller keeps its own copies of the descriptors and closes them. `environment` ("NAME=value" each)
// replaces or adds those variables of this process's environment for the child alone.
std::expected<pid_t, std::string> start_program(const std::vector<std::string>& argv, ChildStreams streams,
                                                const std::vector<std::string>& environment = {});

// Waits for a started program to end: its exit code, or -1 when it ended by a signal.
int wait_for_program(pid_t pid);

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
