/*
 * Parses a menu shortcut in one pass from left to right, splitting it at each '+'. Every part but
 * the last must be a modifier and sets a flag; the last must be a key and is translated to its
 * keysym name. Lookups go through modifier_named and key_name, which lower the case of their token
 * first, so both tables must hold lower-case names. The first bad part ends the parse with a
 * reason.
 */
#include "framework/web/menu/accelerator.hpp"

#include <array>
#include <utility>

namespace velloquin::framework::web {
namespace {

// Changes ASCII letters only and ignores the locale, so the same text gives the same shortcut on
// every system.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Modifier names as written in lower case, and which flag each one sets.
enum class Modifier { shift, control, alt, super };

// The array size is written out, so it must grow with a new name. With a size too large, the spare
// entries would be empty names.
constexpr std::array<std::pair<std::string_view, Modifier>, 14> kModifiers = {{
    {"shift", Modifier::shift},
    {"ctrl", Modifier::control},
    {"control", Modifier::control},
    {"cmdorctrl", Modifier::control},
    {"commandorcontrol", Modifier::control},
    {"cmdorcontrol", Modifier::control},
    {"commandorctrl", Modifier::control},
    {"alt", Modifier::alt},
    {"option", Modifier::alt},
    {"super", Modifier::super},
    {"meta", Modifier::super},
    {"cmd", Modifier::super},
    {"command", Modifier::super},
    {"win", Modifier::super},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 35> kNamedKeys = {{
    {"space", "space"},       {"enter", "Return"},      {"return", "Return"},     {"tab", "Tab"},
    {"backspace", "BackSpace"}, {"delete", "Delete"},   {"del", "Delete"},        {"escape", "Escape"},
    {"esc", "Escape"},        {"insert", "Insert"},     {"home", "Home"},         {"end", "End"},
    {"pageup", "Page_Up"},    {"pagedown", "Page_Down"}, {"up", "Up"},            {"down", "Down"},
    {"left", "Left"},         {"right", "Right"},       {"arrowup", "Up"},        {"arrowdown", "Down"},
    {"arrowleft", "Left"},    {"arrowright", "Right"},  {"plus", "plus"},         {"-", "minus"},
    {"=", "equal"},           {"[", "bracketleft"},     {"]", "bracketright"},    {";", "semicolon"},
    {"'", "apostrophe"},      {",", "comma"},           {".", "period"},          {"/", "slash"},
    {"\\", "backslash"},      {"`", "grave"},           {"minus", "minus"},
}};

// Letters come back in lower case, so "S" gives "s"; Shift is carried by its flag and not by the
// key.
std::expected<std::string, std::string> key_name(std::string_view token) {
  const std::string name = lower(token);
  if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) return name;
  // A lone "f" was returned as a letter above, so here at least one more character follows. No
  // named key of two or three characters starts with f, which is why a non-digit can be refused at
  // once.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return std::unexpected("the key " + std::string(token) + " is unknown");
      number = number * 10 + (name[i] - '0');
    }
    // "F12" counts 1, then 12, and gives "F12". "F05" and "F25" fail this test, are not in the
    // table either, and so end as unknown.
    if (number >= 1 && number <= 24 && name[1] != '0') return "F" + std::to_string(number);
  }
  for (const auto& [written, keysym] : kNamedKeys) {
    if (written == name) return std::string(keysym);
  }
  return std::unexpected("the key " + std::string(token) + " is unknown");
}

// The pointer refers into the static table, so it stays valid; null means that the token is not a
// modifier.
const Modifier* modifier_named(std::string_view token) {
  const std::string name = lower(token);
  for (const auto& [written, modifier] : kModifiers) {
    if (written == name) return &modifier;
  }
  return nullptr;
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  accelerator.text = std::string(text);
  if (text.empty()) return std::unexpected("it is empty");
  std::size_t start = 0;
  while (true) {
    // In "CmdOrCtrl+Shift+S" the signs stand at 9 and 15, so the parts start at 0, 10 and 16; the
    // last search finds none and "S" is the key.
    const std::size_t plus = text.find('+', start);
    const bool last = plus == std::string_view::npos;
    const std::string_view token = text.substr(start, last ? std::string_view::npos : plus - start);
    // Also catches a leading or trailing '+'. "Ctrl++" fails here, which is why the plus key is
    // written as "Plus".
    if (token.empty()) return std::unexpected("a part between two '+' is empty");
    const Modifier* modifier = modifier_named(token);
    if (last) {
      if (modifier != nullptr) return std::unexpected("it names modifiers but no key");
      auto key = key_name(token);
      if (!key) return std::unexpected(std::move(key.error()));
      accelerator.key = std::move(*key);
      return accelerator;
    }
    if (modifier == nullptr) return std::unexpected("the modifier " + std::string(token) + " is unknown");
    // Setting a flag twice changes nothing, so "Ctrl+Control+S" equals "Ctrl+S" in all but its
    // text.
    switch (*modifier) {
      case Modifier::shift: accelerator.shift = true; break;
      case Modifier::control: accelerator.control = true; break;
      case Modifier::alt: accelerator.alt = true; break;
      case Modifier::super: accelerator.super = true; break;
    }
    start = plus + 1;
  }
}

}  // namespace velloquin::framework::web
