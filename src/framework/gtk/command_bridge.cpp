/*
 * Receives the calls that a page posts to the script-message channel and sends each answer back to
 * the page's promise. on_message reads the message's properties, refuses calls that fail the page
 * or token check, and wraps the WebKit reply in a sink that it gives to the application with the
 * command. That sink may be called or dropped on another thread, so PendingReply sends both the
 * answer and the release of the WebKit objects to the main thread. The constructor registers the
 * channel and connects the signal, and the destructor undoes both.
 */
#include "framework/gtk/command_bridge.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <webkit2/webkit2.h>

#include "framework/gtk/gobject_ref.hpp"
#include "framework/gtk/main_thread.hpp"
#include "framework/gtk/page_guard.hpp"
#include "framework/web/page_scripts.hpp"
#include "text/utf8.hpp"

namespace velloquin::framework::gtk {
namespace {

// The page's side of one call: answered at most once, and released on the main
// thread whatever thread drops it.
class PendingReply {
 public:
  // Takes a reference on both objects, since the answer usually comes after the signal handler has
  // returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // The task captures the raw pointers and not this object, which may be gone when the main thread
  // gets to it.
  ~PendingReply() {
    run_on_main_thread([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  // Main thread only.
  void answer(const std::string& envelope) {
    GObjectRef<JSCValue> value =
        GObjectRef<JSCValue>::adopt(jsc_value_new_string(context_, envelope.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// For answers given inside the signal handler, on the main thread; the temporary takes its
// references and drops them in the same statement.
void answer_now(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& envelope) {
  PendingReply(reply, context).answer(envelope);
}

std::string error_envelope(std::string text) {
  return web::reply_envelope(ErrorReply{json::Value(std::move(text))});
}

// A string property of the message, bytes and all (a NUL inside stays inside).
std::optional<std::string> string_property(JSCValue* message, const char* name) {
  GObjectRef<JSCValue> value = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(message, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(value.get());
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data == nullptr ? "" : data, size);
  g_bytes_unref(bytes);
  return text;
}

// The raw bytes that the bridge script sends in place of JSON arguments: a text of one
// character a byte (U+0000 to U+00FF), since the message keeps no typed array. Nothing
// when the property is absent or holds anything else.
std::optional<RawPayload> bytes_property(JSCValue* message, const char* name) {
  // Byte 0xE9 arrives as U+00E9, which is C3 A9 in UTF-8: the loop decodes those two bytes to the
  // scalar 0xE9, stores one byte and moves on by 2. The text is therefore at least as long as the
  // payload, which makes its size enough for the reserve.
  const std::optional<std::string> text = string_property(message, name);
  if (!text) return std::nullopt;
  RawPayload bytes;
  bytes.reserve(text->size());
  for (std::size_t at = 0; at < text->size();) {
    const std::optional<text::Decoded> decoded = text::decode_utf8_at(*text, at);
    // One character that is malformed or above U+00FF discards the whole payload, and the caller
    // then treats the call as one with JSON arguments.
    if (!decoded || decoded->scalar > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(decoded->scalar));
    at += decoded->length;
  }
  return bytes;
}

}  // namespace

CommandBridge::CommandBridge(WebKitUserContentManager* manager, const PageGuard& guard, AppHandle app,
                             CallOrigin origin, std::string token)
    : manager_(manager), guard_(guard), app_(std::move(app)), origin_(std::move(origin)), token_(std::move(token)) {
  const std::string channel(web::kBridgeChannelName);
  registered_ = webkit_user_content_manager_register_script_message_handler_with_reply(
      manager_, channel.c_str(), nullptr);
  // With both members left at their defaults the destructor does nothing, so a bridge that failed
  // to register does not take down a channel that belongs to another.
  if (!registered_) return;
  const std::string signal = "script-message-with-reply-received::" + channel;
  handler_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(&CommandBridge::on_message), this);
}

CommandBridge::~CommandBridge() {
  // The signal holds a bare pointer to this bridge, so it must be disconnected before the bridge
  // goes.
  if (handler_ != 0) g_signal_handler_disconnect(manager_, handler_);
  if (registered_) {
    const std::string channel(web::kBridgeChannelName);
    webkit_user_content_manager_unregister_script_message_handler(manager_, channel.c_str());
  }
}

int CommandBridge::on_message(WebKitUserContentManager*, void* message_value, void* reply_value, void* self) {
  auto* bridge = static_cast<CommandBridge*>(self);
  auto* message = static_cast<JSCValue*>(message_value);
  auto* reply = static_cast<WebKitScriptMessageReply*>(reply_value);
  JSCContext* context = jsc_value_get_context(message);
  // An exception must not unwind into the C code that emits the signal, so all of them end in this
  // function.
  try {
    std::optional<std::string> command;
    std::optional<std::string> args;
    std::optional<RawPayload> bytes;
    std::optional<std::string> token;
    if (jsc_value_is_object(message)) {
      command = string_property(message, "cmd");
      args = string_property(message, "args");
      bytes = bytes_property(message, "bytes");
      token = string_property(message, "token");
    }
    // A message that is not an object ends here too, because none of its properties were read.
    if (!command) {
      answer_now(reply, context, error_envelope(web::malformed_call_text()));
      return TRUE;
    }
    // A missing token is an empty optional, which equals no string, so it is refused just as a
    // wrong one is.
    if (!bridge->guard_.application_page_shown() || token != bridge->token_) {
      answer_now(reply, context, error_envelope(web::refused_call_text(*command)));
      return TRUE;
    }
    auto pending = std::make_unique<PendingReply>(reply, context);
    // The envelope is built on the answering thread and only the hand-over waits for the main
    // thread. The first call moves pending out, which is enough because a sink is called at most
    // once.
    ReplySink answer = [pending = std::move(pending)](InvokeReply answer) mutable {
      run_on_main_thread([pending = std::move(pending), envelope = web::reply_envelope(answer)] {
        pending->answer(envelope);
      });
    };
    // Bytes win when a message carries both bytes and args; without either, the command gets an
    // empty argument text.
    if (bytes) {
      bridge->app_.dispatch(bridge->origin_, std::move(*command), InvokePayload(std::move(*bytes)),
                            std::move(answer));
    } else {
      bridge->app_.dispatch_message(bridge->origin_, std::move(*command), args.value_or(std::string()),
                                    std::move(answer));
    }
  } catch (...) {
    // The reply that was not answered rejects the page's promise when WebKit drops it.
  }
  return TRUE;
}

}  // namespace velloquin::framework::gtk
