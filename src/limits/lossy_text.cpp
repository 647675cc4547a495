#include "limits/lossy_text.hpp"

#include <cstddef>
#include <cstdint>

namespace velloquin::limits {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many bytes the sequence led by `lead` has, and the range its second byte must fall in (the
// ranges that rule out overlong forms, surrogates and values above U+10FFFF); 0 for a byte that
// cannot lead.
struct LeadRule {
  std::size_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
};

LeadRule rule_of(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  std::size_t clean_from = 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  while (at < bytes.size()) {
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const LeadRule rule = rule_of(lead);
    std::size_t taken = 1;
    if (rule.length > 0) {
      while (taken < rule.length && at + taken < bytes.size()) {
        const std::uint8_t next = byte(at + taken);
        const bool allowed = taken == 1 ? (next >= rule.second_low && next <= rule.second_high)
                                        : (next >= 0x80 && next <= 0xBF);
        if (!allowed) break;
        ++taken;
      }
      if (taken == rule.length) {
        at += taken;
        continue;
      }
    }
    out.append(bytes.substr(clean_from, at - clean_from));
    out.append(kReplacement);
    at += taken;
    clean_from = at;
  }
  out.append(bytes.substr(clean_from));
  return out;
}

std::string lossy_path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

}  // namespace velloquin::limits
