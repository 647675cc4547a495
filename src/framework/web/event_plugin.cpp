/*
 * Serves the page's event commands: registering and removing listeners, and sending events. Each
 * handler checks its arguments in turn and answers with the first fault, so the application's
 * listeners are not touched until the checks have passed. Listeners are filed under the calling
 * webview, and unlisten passes that webview along with the name and id. The two sending commands
 * share emit and differ in whether a target must be given.
 */
#include <limits>
#include <string>

#include "framework/core/app_handle.hpp"
#include "framework/core/page_listeners.hpp"
#include "framework/web/core_plugins.hpp"
#include "framework/web/plugin_args.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::web {
namespace {

using Kind = EventTarget::Kind;

// An absent target is a fault when `required` is set and otherwise means any.
// {"kind":"window","label":"main"} gives Kind::window with the label "main"; {"kind":"app"} leaves
// the label empty, and a label sent with it is ignored.
std::expected<EventTarget, std::string> event_target(const PluginArgs& args, bool required) {
  const json::Value* value = args.find("target");
  if (value == nullptr) {
    if (required) return std::unexpected(args.fault("target", "missing required key target"));
    return EventTarget::any();
  }
  if (!value->is_object()) return std::unexpected(args.fault("target", "expected an object"));
  const json::Object& target = value->as_object();
  const auto kind = target.find("kind");
  if (kind == target.end() || !kind->second.is_string())
    return std::unexpected(args.fault("target", "the target needs a kind"));
  static const std::pair<std::string_view, Kind> kKinds[] = {
      {"any", Kind::any},         {"anyLabel", Kind::any_label}, {"app", Kind::app},
      {"window", Kind::window},   {"webview", Kind::webview},    {"webviewWindow", Kind::webview_window}};
  for (const auto& [name, k] : kKinds) {
    // The match is exact, case included, so "Window" ends in the unknown-kind fault below.
    if (kind->second.as_string() != name) continue;
    EventTarget out{k, {}};
    if (k == Kind::any || k == Kind::app) return out;
    const auto label = target.find("label");
    if (label == target.end() || !label->second.is_string())
      return std::unexpected(args.fault("target", "this kind of target needs a label"));
    out.label = label->second.as_string();
    return out;
  }
  return std::unexpected(args.fault("target", "unknown target kind " + kind->second.as_string()));
}

// The result is always JSON text: an absent payload becomes null rather than an empty string,
// which would not parse.
std::string payload_text(const PluginArgs& args) {
  const json::Value* payload = args.find("payload");
  return payload == nullptr ? std::string("null") : json::to_compact_json(*payload);
}

void listen(InvokeCall call) {
  const PluginArgs args(call);
  auto name = args.event_name("event");
  if (!name) return answer(call, std::unexpected(name.error()));
  auto target = event_target(args, false);
  if (!target) return answer(call, std::unexpected(target.error()));
  auto handler = args.unsigned_number("handler", kLargestPageNumber);
  if (!handler) return answer(call, std::unexpected(handler.error()));
  // The name and target are moved from here, so neither may be read after this call. The id
  // answered is the one the page hands back to unlisten as eventId.
  const std::uint64_t id =
      call.app.page_listeners().add(call.origin.webview, std::move(*name), std::move(*target), *handler);
  answer(call, std::to_string(id));
}

void unlisten(InvokeCall call) {
  const PluginArgs args(call);
  auto name = args.event_name("event");
  if (!name) return answer(call, std::unexpected(name.error()));
  // Takes the full 64-bit range because listener ids have that type, unlike the handler number,
  // which is held to kLargestPageNumber.
  auto id = args.unsigned_number("eventId", std::numeric_limits<std::uint64_t>::max());
  if (!id) return answer(call, std::unexpected(id.error()));
  // Removing a listener twice is no fault: the page's own unlisten may race a page reload.
  call.app.page_listeners().remove(call.origin.webview, *name, *id);
  answer(call, std::string("null"));
}

void emit(InvokeCall call, bool targeted) {
  const PluginArgs args(call);
  auto name = args.event_name("event");
  if (!name) return answer(call, std::unexpected(name.error()));
  auto target = event_target(args, targeted);
  if (!target) return answer(call, std::unexpected(target.error()));
  // A listener that cannot take the event does not make the sender's call fail.
  (void)call.app.emit_to(*target, *name, payload_text(args));
  answer(call, std::string("null"));
}

}  // namespace

PluginCommandTable event_plugin_commands() {
  PluginCommandTable table;
  table.emplace(command_key("event", "listen"), listen);
  table.emplace(command_key("event", "unlisten"), unlisten);
  // A table entry receives nothing but the call, so the lambdas fix the `targeted` flag: emit may
  // omit its target, emit_to may not.
  table.emplace(command_key("event", "emit"), [](InvokeCall call) { emit(std::move(call), false); });
  table.emplace(command_key("event", "emit_to"), [](InvokeCall call) { emit(std::move(call), true); });
  return table;
}

}  // namespace velloquin::framework::web
