#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "framework/core/context.hpp"
#include "framework/core/executor.hpp"
#include "framework/core/front_end.hpp"

namespace velloquin::lib {

// The exit status of a start-up that cannot go on.
inline constexpr int kFatalExitStatus = 101;

// The stack of the thread that builds the configuration.
inline constexpr std::size_t kConfigurationStackBytes = 8'388'608;

// Starts a thread with the given stack, runs the work on it and waits for it; gives the
// system's reason when the thread cannot be created.
using ConfigurationThreadLauncher =
    std::function<std::optional<std::string>(std::size_t stack_bytes, std::move_only_function<void()> work)>;

// What start-up takes from its surroundings. The defaults are the real ones; tests replace
// them to reach the failures.
struct RunOptions {
  // Where the start-up warning and the fatal reports go. Null: standard error.
  std::ostream* diagnostics = nullptr;
  // Empty: generated_context. What it throws counts as the configuration failing.
  std::function<framework::Context()> configuration;
  // Empty: a named thread of the platform with the requested stack.
  ConfigurationThreadLauncher launch_configuration_thread;
  // The runtime's settings; empty: the framework's defaults.
  std::optional<framework::Executor::Options> runtime;
  // Whether start-up also sets up the process itself (SIGXFSZ ignored): not for a start-up
  // run inside a test program, whose other tests expect an ordinary process.
  bool set_up_process = true;
  // Whether the process ends when the loop ends with work still running, instead of waiting
  // for that work: the window's, whose closing ends the application. The automation host
  // gives every reply before its loop ends and lets what is still running finish.
  bool end_with_loop = false;
};

// The notice written when the configuration cannot be built.
inline constexpr const char* kConfigurationFailedNotice =
    "The generated application configuration failed during creation.";

// Start-up, in its fixed order: make this process ignore SIGXFSZ and reap its orphaned descendants
// (process_setup.hpp); sweep stale managed workspaces (one warning line on failure,
// then go on); assemble the application with the file-dialog and shell-opener extensions, a
// fresh AppState as its shared state, the command dispatcher and the JSON reader for command
// messages; build the configuration on a thread with an 8 MiB stack and wait for it; build
// the application and the front end; run the front end's event loop on this thread; with
// `end_with_loop`, when the loop ends with work still running, end the process at once rather
// than wait for it.
//
// Gives the loop's exit status, or 101 after writing the report of a fatal start-up failure:
// "unable to create thread with 8MiB stack: <reason>", the configuration notice, or
// "Velloquin failed to start: <description>". Nothing has been answered by then.
int run(framework::FrontEnd& front_end, RunOptions options = {});

}  // namespace velloquin::lib
