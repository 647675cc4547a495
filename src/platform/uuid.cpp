/*
 * Turns 16 bytes into UUID text; random_uuid_v4 fills them first and passes a failed fill on
 * instead of formatting.
 */
#include "platform/uuid.hpp"

#include "platform/random_bytes.hpp"

namespace velloquin::platform {

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
  // The low nibble survives, so 0xAB becomes 0x4B; in byte 8 the low six bits do, so 0xFF becomes
  // 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

IoResult<std::string> random_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = fill_random_bytes(bytes); !filled) return io_fail(std::move(filled.error()));
  return format_uuid_v4(bytes);
}

}  // namespace velloquin::platform
