#include "framework/automation/automation_host.hpp"

#include <utility>

#include "framework/automation/base64.hpp"
#include "framework/automation/protocol.hpp"
#include "framework/core/invoke_payload.hpp"

namespace velloquin::framework::automation {
namespace {

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::expected<void, std::string> AutomationHost::build(const AppHandle&, const Context& context) {
  // No window is made, but the calls count as the main window's own content, so that the
  // same permissions apply as in the window.
  if (!context.config.windows.empty()) origin_ = CallOrigin::local(context.config.windows.front().label);
  return {};
}

int AutomationHost::run(const AppHandle& app) {
  // A tied input stream flushes its output stream before each read, from this thread and
  // outside the output lock, while replies are being written from others.
  input_.tie(nullptr);
  const ListenerId listener =
      app.listen([this](std::string_view event, std::string_view payload) -> EmitResult {
        write_line(event_line(event, payload));
        return {};
      });
  std::string line;
  while (std::getline(input_, line)) {
    if (is_blank(line)) continue;
    handle_line(app, line);
  }
  wait_for_replies();
  app.unlisten(listener);
  return 0;
}

void AutomationHost::handle_line(const AppHandle& app, std::string_view line) {
  auto call = read_call_line(line);
  if (!call) {
    if (call.error().id) {
      write_line(error_line(*call.error().id, call.error().reason));
    } else {
      std::lock_guard lock(output_mutex_);
      diagnostics_ << "velloquin-automation: input line ignored: " << call.error().reason << '\n'
                   << std::flush;
    }
    return;
  }

  std::optional<RawPayload> bytes;
  if (call->bytes_base64) {
    bytes = decode_base64(*call->bytes_base64);
    if (!bytes) {
      write_line(error_line(call->id, "\"bytes\" is not valid base64"));
      return;
    }
  }

  call_started();
  ReplySink sink = [this, id = call->id](InvokeReply reply) {
    // Counted as answered even if the line cannot be written, so the end of input never
    // waits for it.
    struct Answered {
      AutomationHost* host;
      ~Answered() { host->call_answered(); }
    } answered{this};
    write_line(reply_line(id, reply));
  };
  if (bytes) {
    app.dispatch(origin_, std::move(call->command), InvokePayload(std::move(*bytes)), std::move(sink));
  } else {
    app.dispatch_message(origin_, std::move(call->command), call->args_json.value_or("{}"), std::move(sink));
  }
}

void AutomationHost::write_line(std::string_view line) {
  std::lock_guard lock(output_mutex_);
  output_ << line << '\n' << std::flush;
}

void AutomationHost::call_started() {
  std::lock_guard lock(pending_mutex_);
  ++pending_;
}

void AutomationHost::call_answered() {
  std::lock_guard lock(pending_mutex_);
  if (--pending_ == 0) all_answered_.notify_all();
}

void AutomationHost::wait_for_replies() {
  std::unique_lock lock(pending_mutex_);
  all_answered_.wait(lock, [&] { return pending_ == 0; });
}

}  // namespace velloquin::framework::automation
