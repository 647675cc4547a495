/*
 * Builds the texts that pass between the native side and a page. In the page, `invoke` posts the
 * command, its arguments or bytes and the token, then settles its promise by the `err` or `ok` key
 * of the reply envelope. `listen` keeps the callback under a number and sends that number along;
 * `deliver` later finds the callback by it. The key names, the order of the arguments of `deliver`
 * and the [id, handler] pairs are therefore shared by the script and the functions below it, and
 * must change together.
 */
#include "framework/web/page_scripts.hpp"

#include <variant>

#include "json/writer.hpp"

namespace velloquin::framework::web {
namespace {

// Gives the text as a quoted literal with JSON escapes: a quote inside becomes \" and cannot end
// the literal early.
std::string js_string(std::string_view text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

// Kept apart from the page's own names; the page can see them but gains nothing by it:
// a call is checked where it arrives, not here.
constexpr std::string_view kScriptBody = R"JS(
  'use strict';
  if (window.location.origin !== ORIGIN) return;
  if (Object.prototype.hasOwnProperty.call(window, '__VELLOQUIN__')) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[CHANNEL];
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var isView = ArrayBuffer.isView;
  var RawBuffer = ArrayBuffer;
  var Bytes = Uint8Array;
  var callbacks = new Map();
  var nextHandler = 1;

  var fromCharCode = String.fromCharCode;

  // Bytes given as the arguments (an ArrayBuffer, or a view of one) travel as raw bytes: a
  // text of one character a byte, since a message keeps no typed array.
  function rawBytes(args) {
    var bytes;
    if (args instanceof RawBuffer) bytes = new Bytes(args);
    else if (isView(args)) bytes = new Bytes(args.buffer, args.byteOffset, args.byteLength);
    else return null;
    var parts = [];
    for (var at = 0; at < bytes.length; at += 32768) {
      parts.push(fromCharCode.apply(null, bytes.subarray(at, at + 32768)));
    }
    return parts.join('');
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var bytes = rawBytes(args);
      var text = '';
      if (bytes === null) {
        try {
          text = JSON.stringify(args === undefined ? {} : args);
        } catch (error) {
          reject(String(error));
          return;
        }
      }
      var message = bytes !== null ? {cmd: String(command), bytes: bytes, token: TOKEN}
                          : {cmd: String(command), args: typeof text === 'string' ? text : '', token: TOKEN};
      post(message).then(function (reply) {
        var answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, 'err')) reject(answer.err);
        else resolve(answer.ok);
      }, function (error) {
        reject(error && error.message !== undefined ? error.message : String(error));
      });
    });
  }

  // The native side keeps which events go to which handler; the page keeps the callbacks.
  function handler(callback) {
    if (typeof callback !== 'function') throw new TypeError('a handler is a function');
    var number = nextHandler++;
    callbacks.set(number, callback);
    return number;
  }

  function listen(event, callback, options) {
    if (typeof callback !== 'function') return Promise.reject('listen expects a function');
    var number = handler(callback);
    var args = {event: String(event), handler: number};
    if (options && options.target !== undefined) args.target = options.target;
    return invoke('plugin:event|listen', args).then(function (eventId) {
      return function unlisten() {
        if (!callbacks.delete(number)) return Promise.resolve();
        return invoke('plugin:event|unlisten', {event: String(event), eventId: eventId});
      };
    }, function (error) {
      callbacks.delete(number);
      throw error;
    });
  }

  function deliver(event, deliveries, payloadText) {
    var payload = JSON.parse(payloadText);
    deliveries.forEach(function (delivery) {
      var callback = callbacks.get(delivery[1]);
      if (!callback) return;
      try {
        callback({event: event, id: delivery[0], payload: payload});
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    });
  }

  var fixed = {configurable: false, enumerable: false, writable: false};
  Object.defineProperty(window, '__VELLOQUIN__',
      Object.assign({value: Object.freeze({invoke: invoke, listen: listen, handler: handler})}, fixed));
  Object.defineProperty(window, '__VELLOQUIN_INTERNALS__',
      Object.assign({value: Object.freeze({deliver: deliver})}, fixed));
)JS";

}  // namespace

// The body compares window.location.origin with the given origin letter for letter, so the origin
// must be spelled as the browser spells it: an https origin ending in :443 would never match, and
// the page would get no bridge.
std::string bridge_script(std::string_view application_origin, std::string_view token) {
  // The function keeps the body's variables out of the page's globals. A statement added between
  // this line and the body would turn 'use strict' into a plain expression without effect.
  std::string script = "(function (ORIGIN, CHANNEL, TOKEN) {";
  script += kScriptBody;
  // The values are matched to ORIGIN, CHANNEL and TOKEN by position alone.
  script += "})(" + js_string(application_origin) + ", " + js_string(kBridgeChannelName) + ", " +
            js_string(token) + ");\n";
  return script;
}

// For the event `saved`, the deliveries {3, 1} and {4, 2} and the payload [7], the call is
// deliver("saved", [[3,1],[4,2]], "[7]"). The payload travels as a string that the page parses
// once, so the callbacks of one delivery share the same object.
std::string event_script(std::string_view event, std::span<const PageListeners::Delivery> deliveries,
                         std::string_view payload_json) {
  std::string list = "[";
  for (const PageListeners::Delivery& delivery : deliveries) {
    // A length above 1 means that a pair already follows the opening bracket.
    if (list.size() > 1) list += ',';
    list += "[" + std::to_string(delivery.id) + "," + std::to_string(delivery.handler) + "]";
  }
  list += "]";
  // The guard makes the evaluation do nothing in a page where the bridge was not defined.
  return "window.__VELLOQUIN_INTERNALS__ && window.__VELLOQUIN_INTERNALS__.deliver(" + js_string(event) + ", " +
         list + ", " + js_string(payload_json) + ");";
}

std::string reply_envelope(const InvokeReply& reply) {
  if (const auto* ok = std::get_if<OkReply>(&reply)) {
    // The text goes in unquoted and unchecked, so it must be one complete JSON value: if the page
    // cannot parse the envelope, the call's promise is never settled. An empty text gives
    // {"ok":null}.
    return "{\"ok\":" + (ok->json_text.empty() ? std::string("null") : ok->json_text) + "}";
  }
  return "{\"err\":" + json::to_compact_json(std::get<ErrorReply>(reply).value) + "}";
}

// Plain text, not an envelope: it fits the bridge's failure path, which rejects with the error's
// message, whereas JSON.parse would not accept it.
std::string refused_call_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed: only the application's own interface may call commands";
  return text;
}

std::string malformed_call_text() {
  return "The command message is malformed.";
}

}  // namespace velloquin::framework::web
