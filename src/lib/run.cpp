#include "lib/run.hpp"

#include <exception>
#include <expected>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

#include "commands/invoke_handler.hpp"
#include "framework/core/application.hpp"
#include "framework/core/extension.hpp"
#include "json/parse.hpp"
#include "framework/web/core_plugins.hpp"
#include "lib/generated_context.hpp"
#include "lib/platform_services.hpp"
#include "platform/memory_reuse.hpp"
#include "platform/process_setup.hpp"
#include "platform/threads/thread_with_stack.hpp"
#include "state/app_state.hpp"
#include "workspace/startup_cleanup.hpp"

namespace velloquin::lib {
namespace {

constexpr const char* kConfigurationThreadName = "velloquin-config";

std::expected<json::Value, std::string> parse_command_message(std::string_view text) {
  auto value = json::parse_value(text);
  if (!value) return std::unexpected(value.error().text());
  return std::move(*value);
}

std::optional<std::string> launch_platform_thread(std::size_t stack_bytes,
                                                  std::move_only_function<void()> work) {
  return platform::run_on_thread_with_stack(stack_bytes, kConfigurationThreadName, std::move(work));
}

int fatal(std::ostream& diagnostics, std::string_view report) {
  diagnostics << report << '\n' << std::flush;
  return kFatalExitStatus;
}

}  // namespace

int run(framework::FrontEnd& front_end, RunOptions options) {
  std::ostream& diagnostics = options.diagnostics != nullptr ? *options.diagnostics : std::cerr;
  platform::keep_freed_memory_for_reuse();
  if (options.set_up_process) {
    // A write past a file-size limit fails with its error like any other, rather than ending us.
    platform::ignore_file_size_signal();
  }

  workspace::cleanup_stale_workspaces_at_startup(diagnostics);

  framework::Builder builder;
  builder.extension(framework::file_dialog_extension()).extension(framework::shell_opener_extension(true));
  builder.manage(state::AppState::create());
  builder.invoke_handler(commands::invoke_handler);
  builder.payload_parser(parse_command_message);
  builder.plugin_commands(framework::web::portable_plugin_commands(application_image_decoding()));
  builder.plugin_commands(front_end.plugin_commands());
  builder.opener(framework::Opener(system_opener_backend()));
  if (options.runtime) builder.runtime_options(std::move(*options.runtime));

  // The configuration is built on a thread of its own with a large stack, and nothing else
  // happens until that thread has ended.
  std::function<framework::Context()> configuration =
      options.configuration ? std::move(options.configuration)
                            : std::function<framework::Context()>([] { return generated_context({}); });
  ConfigurationThreadLauncher launch = options.launch_configuration_thread
                                           ? std::move(options.launch_configuration_thread)
                                           : ConfigurationThreadLauncher(launch_platform_thread);
  std::optional<framework::Context> context;
  const std::optional<std::string> not_started = launch(kConfigurationStackBytes, [&] {
    try {
      context = configuration();
    } catch (...) {
      context.reset();
    }
  });
  if (not_started) return fatal(diagnostics, "unable to create thread with 8MiB stack: " + *not_started);
  if (!context) return fatal(diagnostics, kConfigurationFailedNotice);

  builder.context(*context);
  auto app = builder.build();
  if (!app) return fatal(diagnostics, "Velloquin failed to start: " + app.error());
  if (auto built = front_end.build(app->handle(), *context); !built) {
    return fatal(diagnostics, "Velloquin failed to start: " + built.error());
  }
  const int status = app->run(front_end);
  // The window's loop ends when the window is gone. Work still running then answers no one,
  // and draining it would keep a process without a window alive until that work is done, a
  // whole batch perhaps: the process ends now instead. Its children end with it, and what it
  // leaves on disk is what a kill leaves, which the next start-up sweeps and the install's
  // recovery repairs.
  if (options.end_with_loop && !app->handle().runtime().idle()) platform::end_process(status);
  return status;
}

}  // namespace velloquin::lib
