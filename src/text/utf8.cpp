#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace velloquin::text {
namespace {

// What the sequence at a position is: its scalar when well-formed, else how many bytes one replacement
// stands for.
struct Step {
  char32_t scalar;
  std::size_t length;
  bool well_formed;
};

Step step_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t scalar = 0;
  // The range the second byte must fall in: it rules out overlong forms, surrogates and values above
  // U+10FFFF, so the scalar needs no check afterwards.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    scalar = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    scalar = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {kReplacementCharacter, i, false};
    const std::uint8_t next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
      return {kReplacementCharacter, i, false};
    scalar = (scalar << 6) | (next & 0x3F);
  }
  return {scalar, length, true};
}

}  // namespace

std::optional<Decoded> decode_utf8_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const Step step = step_at(text, at);
  if (!step.well_formed) return std::nullopt;
  return Decoded{step.scalar, step.length};
}

Decoded decode_utf8_lossy_at(std::string_view text, std::size_t at) {
  const Step step = step_at(text, at);
  return {step.scalar, step.length};
}

bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Runs of ASCII, the common case in everything this system reads, go eight bytes at a time.
    if (text.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    const Step step = step_at(text, at);
    if (!step.well_formed) return false;
    at += step.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

}  // namespace velloquin::text
