#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>

#include "framework/core/invoke_call.hpp"
#include "framework/core/resource_table.hpp"

namespace velloquin::framework::web {

// How the image commands decode an encoded image (PNG, JPEG or WebP) into RGBA, and which
// sizes an image may have; an error is the display text the command answers. Start-up hands
// in the application's decoder and its frame-size rules.
struct ImageDecoding {
  std::function<bool(std::uint64_t width, std::uint64_t height)> size_allowed;
  std::function<std::expected<ImageResource, std::string>(std::span<const std::uint8_t> bytes)> from_bytes;
  std::function<std::expected<ImageResource, std::string>(const std::string& path)> from_path;
};

// The framework commands that need no window, for every front end. Argument shapes:
//   app:       name, version, identifier, bundle_type (null: not packaged),
//              supports_multiple_windows, toolkit_version (the framework's version),
//              register_listener {event, handler} -> id (hears events emitted to the
//              application), remove_listener {event, id}
//   event:     listen {event, target?, handler} -> id; unlisten {event, eventId};
//              emit {event, payload?}; emit_to {target, event, payload?}
//              (a target is {kind: "any"|"anyLabel"|"app"|"window"|"webview"|"webviewWindow", label})
//   path:      basename {path, ext?}, dirname {path}, extname {path}, is_absolute {path},
//              join {paths}, normalize {path}, resolve {paths}, resolve_directory {directory, path?}
//   image:     new {rgba, width, height}, from_bytes {bytes} (or a raw payload), from_path {path}
//              -> resource id; rgba {rid} -> bytes; size {rid} -> {width, height}
//   resources: close {rid}
//   opener:    open_url {url} (inside the opener's scope), reveal_item_in_dir {path}
PluginCommandTable app_plugin_commands();
PluginCommandTable event_plugin_commands();
PluginCommandTable path_plugin_commands();
PluginCommandTable image_plugin_commands(ImageDecoding decoding);
PluginCommandTable resources_plugin_commands();
PluginCommandTable opener_plugin_commands();

// All of the above.
PluginCommandTable portable_plugin_commands(ImageDecoding decoding);

}  // namespace velloquin::framework::web
