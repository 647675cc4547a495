#pragma once

#include <string>
#include <string_view>

namespace velloquin::framework::web {

// The events through which the menus and tray icons tell the page what the user did. They
// go to every listener, like the application's own events.
//   "velloquin://menu": an item was chosen (a check item has already changed its state);
//     the payload is {"id": <the item's identifier>}
//   "velloquin://tray": something happened to a tray icon other than choosing from its
//     menu; the payload is {"id": <the icon's identifier>, "type": "Scroll", "delta": <steps>,
//     "direction": "up" | "down" | "left" | "right"}
inline constexpr std::string_view kMenuEvent = "velloquin://menu";
inline constexpr std::string_view kTrayEvent = "velloquin://tray";

std::string menu_event_payload(std::string_view item_id);
std::string tray_scroll_payload(std::string_view tray_id, int delta, std::string_view direction);

}  // namespace velloquin::framework::web
