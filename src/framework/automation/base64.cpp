/*
 * Turns base64 text into bytes and gives nothing at the first departure from the strict form. A
 * 256-entry table, built at compile time, maps each character to its six-bit digit; the decoder
 * packs four digits into 24 bits and writes one to three bytes for them.
 */
#include "framework/automation/base64.hpp"

#include <array>

namespace velloquin::framework::automation {
namespace {

// Real digits run from 0 to 63, so this mark cannot be mistaken for one.
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_alphabet() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < digits.size(); ++i)
    table[static_cast<unsigned char>(digits[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr std::array<std::uint8_t, 256> kAlphabet = make_alphabet();

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    // Only the last group may be padded; an '=' anywhere else fails the table lookup below.
    const bool last = at + 4 == text.size();
    std::size_t padding = 0;
    if (last) {
      if (text[at + 3] == '=') ++padding;
      if (padding == 1 && text[at + 2] == '=') ++padding;
    }
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint8_t digit = 0;
      if (i < 4 - padding) {
        digit = kAlphabet[static_cast<unsigned char>(text[at + i])];
        if (digit == kInvalid) return std::nullopt;
      }
      // A padded place shifts in six zero bits, so the bytes keep their positions: "TQ==" has the
      // digits 19 and 16, which gives 0x4D0000 and the single byte 0x4D.
      group = (group << 6) | digit;
    }
    // The bits that padding leaves over must be zero, or two texts would mean one byte string.
    if ((padding == 1 && (group & 0xff) != 0) || (padding == 2 && (group & 0xffff) != 0)) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

}  // namespace velloquin::framework::automation
