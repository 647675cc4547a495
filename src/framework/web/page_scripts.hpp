#pragma once

#include <string>
#include <string_view>

#include <span>

#include "framework/core/page_listeners.hpp"
#include "framework/core/reply_channel.hpp"

namespace velloquin::framework::web {

// The name of the web view's script-message channel that carries the calls.
inline constexpr std::string_view kBridgeChannelName = "velloquin";

// The script put into the application's own pages before their own scripts run. It
// defines window.__VELLOQUIN__ with
//   invoke(command, args) -> Promise: resolves with the reply's value, rejects with
//     the error value (the error object, or a plain-text reason);
//   listen(event, callback, {target}?) -> Promise of an unlisten function (itself
//     giving a promise): registers the callback with plugin:event|listen, and calls it
//     with {event, id, payload} for every event of that name delivered to the page;
//   handler(callback) -> the number under which events reach the callback, for commands
//     that take a handler of their own (plugin:app|register_listener);
// and the hidden entry through which the native side delivers events. In a page of
// any other origin it defines nothing. Every call carries the token, which only this
// script knows: a frame of another origin inside the page can reach the message
// channel, but not the token.
std::string bridge_script(std::string_view application_origin, std::string_view token);

// The one evaluation that hands an event to the page's listeners that hear it.
std::string event_script(std::string_view event, std::span<const PageListeners::Delivery> deliveries,
                         std::string_view payload_json);

// What a call's promise receives as text: {"ok":<reply>} or {"err":<error value>}.
std::string reply_envelope(const InvokeReply& reply);

// The answer to a call made from a page that is not the application's own interface.
std::string refused_call_text(std::string_view command);

// The answer to a message that does not have the shape the bridge script sends.
std::string malformed_call_text();

}  // namespace velloquin::framework::web
