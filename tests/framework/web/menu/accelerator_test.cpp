/*
 * Feeds shortcut texts to the parser and flattens each result, success or error, into one string,
 * so both tests are plain tables of input and expected text.
 */
#include "framework/web/menu/accelerator.hpp"

#include <gtest/gtest.h>

namespace velloquin::framework::web {
namespace {

// Modifiers come out in a fixed order whatever order they were typed in:
// "commandorcontrol+shift+s" reads as "shift control s". The key keeps the parser's own spelling,
// such as Page_Down.
std::string read(std::string_view text) {
  auto parsed = parse_accelerator(text);
  if (!parsed) return "error: " + parsed.error();
  std::string out;
  if (parsed->shift) out += "shift ";
  if (parsed->control) out += "control ";
  if (parsed->alt) out += "alt ";
  if (parsed->super) out += "super ";
  return out + parsed->key;
}

TEST(Accelerator, ReadsModifiersAndOneKeyWithoutRegardToCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+S", "control s"},
      {"commandorcontrol+shift+s", "shift control s"},
      {"Ctrl+Alt+Delete", "control alt Delete"},
      {"Super+F12", "super F12"},
      {"Cmd+Q", "super q"},
      {"Option+Up", "alt Up"},
      {"Control+Plus", "control plus"},
      {"Shift+,", "shift comma"},
      {"F24", "F24"},
      {"Win+ArrowLeft", "super Left"},
      {"Ctrl+Esc", "control Escape"},
      {"7", "7"},
      {"Ctrl+PageDown", "control Page_Down"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << text;
}

TEST(Accelerator, RefusesWhatItCannotRead) {
  // Position decides what a part is: in "S+Ctrl" the S stands before the last part, so it is
  // refused as a modifier. F keys end at F24 and take no leading zero, and a lone '+' cannot be
  // the key, which is written Plus.
  const std::pair<const char*, const char*> cases[] = {
      {"", "error: it is empty"},
      {"Ctrl+", "error: a part between two '+' is empty"},
      {"Ctrl++", "error: a part between two '+' is empty"},
      {"Ctrl+Shift", "error: it names modifiers but no key"},
      {"Hyper+S", "error: the modifier Hyper is unknown"},
      {"Ctrl+F25", "error: the key F25 is unknown"},
      {"Ctrl+F0", "error: the key F0 is unknown"},
      {"Ctrl+F01", "error: the key F01 is unknown"},
      {"Ctrl+SS", "error: the key SS is unknown"},
      {"S+Ctrl", "error: the modifier S is unknown"},
      {"Ctrl+\xC3\xA9", "error: the key \xC3\xA9 is unknown"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << text;
}

}  // namespace
}  // namespace velloquin::framework::web
