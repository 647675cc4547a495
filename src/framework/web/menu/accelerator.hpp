#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velloquin::framework::web {

// A keyboard shortcut of a menu item, read from the page's text: modifiers and one key,
// joined by '+', such as "CmdOrCtrl+Shift+S", "Alt+F4" or "Ctrl+Plus". Names are
// case-insensitive. Modifiers: Shift; Ctrl or Control; Alt or Option; Super, Meta, Cmd,
// Command or Win; CmdOrCtrl, CommandOrControl (the Control key on this desktop). Keys: a
// letter or digit, F1 to F24, Space, Enter (Return), Tab, Backspace, Delete, Escape (Esc),
// Insert, Home, End, PageUp, PageDown, Up, Down, Left, Right (also ArrowUp, ...), Plus, and
// the punctuation - = [ ] ; ' , . / \ `.
struct Accelerator {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;
  // The X keysym name of the key ("s", "F5", "Return", "comma"), which the toolkit reads.
  std::string key;
  // What the page gave.
  std::string text;

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// The error is the reason, for the command's refusal.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace velloquin::framework::web
