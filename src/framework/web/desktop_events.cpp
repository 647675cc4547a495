/*
 * Writes the JSON payloads of menu and tray events by hand, leaving quoting and escaping of the
 * strings to write_json_string.
 */
#include "framework/web/desktop_events.hpp"

#include "json/writer.hpp"

namespace velloquin::framework::web {

std::string menu_event_payload(std::string_view item_id) {
  std::string out = "{\"id\":";
  json::write_json_string(out, item_id);
  return out + "}";
}

// The delta goes out as a bare number: "t", -2 and "down" give
// {"id":"t","type":"Scroll","delta":-2,"direction":"down"}.
std::string tray_scroll_payload(std::string_view tray_id, int delta, std::string_view direction) {
  std::string out = "{\"id\":";
  json::write_json_string(out, tray_id);
  out += ",\"type\":\"Scroll\",\"delta\":" + std::to_string(delta) + ",\"direction\":";
  json::write_json_string(out, direction);
  return out + "}";
}

}  // namespace velloquin::framework::web
