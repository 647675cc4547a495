/*
 * Translates between the JSON lines of the automation protocol and the types the host works with.
 * Reading collects the members of one object in whatever order they come, and checks for missing
 * or conflicting ones only after the object has ended. Writing builds each line in a fresh writer
 * and passes ids, successful replies and event payloads through as raw values, so these must
 * already be valid JSON text.
 */
#include "framework/automation/protocol.hpp"

#include <utility>
#include <variant>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::automation {
namespace {

// Good for one line only, since read() moves the collected call out. The reader runs over the same
// text as line_, so its offsets can be used to cut pieces out of the line.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line), reader_(line) {}

  std::expected<CallLine, LineFault> read() {
    auto kind = reader_.peek();
    if (!kind) return fault(kind.error().text());
    if (*kind != json::ValueKind::object) return fault("an input line must be a JSON object");
    if (auto s = reader_.begin_object(); !s) return fault(s.error().text());
    for (;;) {
      auto key = reader_.next_key();
      if (!key) return fault(key.error().text());
      if (!*key) break;
      // A member that comes twice replaces the earlier one.
      const std::string name(**key);
      std::optional<std::string> problem;
      if (name == "id") {
        problem = read_id();
      } else if (name == "cmd") {
        problem = read_text(call_.command, "\"cmd\" must be a string");
        has_command_ = !problem;
      } else if (name == "args") {
        problem = read_args();
      } else if (name == "bytes") {
        std::string bytes;
        problem = read_text(bytes, "\"bytes\" must be a base64 string");
        call_.bytes_base64 = std::move(bytes);
      } else if (auto s = reader_.skip_value(); !s) {
        problem = s.error().text();
      }
      if (problem) return fault(std::move(*problem));
    }
    if (auto s = reader_.finish(); !s) return fault(s.error().text());
    if (!has_id_) return fault("the line has no numeric \"id\"");
    if (!has_command_) return fault("the line has no \"cmd\"");
    // Presence counts, not content: "args": null beside "bytes" is refused too.
    if (call_.args_json && call_.bytes_base64) return fault("a line carries \"args\" or \"bytes\", not both");
    return std::move(call_);
  }

 private:
  // The id is attached only if it was read before the fault. {"id":7,"cmd":5} fails with id 7, but
  // {"cmd":5,"id":7} fails without one.
  std::unexpected<LineFault> fault(std::string reason) const {
    return std::unexpected(
        LineFault{has_id_ ? std::optional<std::string>(call_.id) : std::nullopt, std::move(reason)});
  }

  std::optional<std::string> read_id() {
    auto kind = reader_.peek();
    if (!kind) return kind.error().text();
    if (*kind != json::ValueKind::number) return "\"id\" must be a number";
    // Cutting the number out between two offsets keeps its spelling, so an id of 1.0 is not echoed
    // as 1.
    const std::size_t start = reader_.offset();
    if (auto n = reader_.read_number(); !n) return n.error().text();
    call_.id = std::string(line_.substr(start, reader_.offset() - start));
    has_id_ = true;
    return std::nullopt;
  }

  // Returns the problem, or nothing on success; `out` is left alone when there is a problem.
  std::optional<std::string> read_text(std::string& out, std::string_view type_problem) {
    auto kind = reader_.peek();
    if (!kind) return kind.error().text();
    if (*kind != json::ValueKind::string) return std::string(type_problem);
    auto text = reader_.read_string();
    if (!text) return text.error().text();
    out = std::string(*text);
    return std::nullopt;
  }

  std::optional<std::string> read_args() {
    // Skipping scans the value without building it or taking from the nesting budget, so
    // any depth is safe here; the bridge's reader applies the budget afterwards.
    if (auto kind = reader_.peek(); !kind) return kind.error().text();
    const std::size_t start = reader_.offset();
    if (auto s = reader_.skip_value(); !s) return s.error().text();
    // A view and not a copy, so the caller's line must outlive the CallLine.
    call_.args_json = line_.substr(start, reader_.offset() - start);
    return std::nullopt;
  }

  std::string_view line_;
  json::Reader reader_;
  CallLine call_;
  bool has_id_ = false;
  bool has_command_ = false;
};

void write_id(json::Writer& w, std::string_view id) {
  w.key("id");
  w.raw_value(id);
}

}  // namespace

std::expected<CallLine, LineFault> read_call_line(std::string_view line) {
  return LineReader(line).read();
}

std::string reply_line(std::string_view id, const InvokeReply& reply) {
  json::Writer w;
  w.begin_object();
  write_id(w, id);
  if (const auto* ok = std::get_if<OkReply>(&reply)) {
    w.key("ok");
    w.raw_value(ok->json_text);
  } else {
    // Whatever is not an OkReply is taken to be an ErrorReply; with a third kind of reply std::get
    // would throw here.
    w.member("err", std::get<ErrorReply>(reply).value);
  }
  w.end_object();
  return w.take();
}

std::string error_line(std::string_view id, std::string_view reason) {
  json::Writer w;
  w.begin_object();
  write_id(w, id);
  w.member("err", reason);
  w.end_object();
  return w.take();
}

std::string event_line(std::string_view event, std::string_view payload_json) {
  json::Writer w;
  w.begin_object();
  w.member("event", event);
  w.key("payload");
  w.raw_value(payload_json);
  w.end_object();
  return w.take();
}

}  // namespace velloquin::framework::automation
