#include "json/int128.hpp"

#include <charconv>
#include <cstdint>

namespace velloquin::json {
namespace {

constexpr std::uint64_t kTen19 = 10'000'000'000'000'000'000ULL;

}  // namespace

void append_decimal(std::string& out, UInt128 value) {
  // At most 39 digits: split into 19-digit chunks that std::to_chars can write.
  if (value <= UINT64_MAX) {
    char buf[20];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(value));
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
    return;
  }
  std::uint64_t low = static_cast<std::uint64_t>(value % kTen19);
  UInt128 rest = value / kTen19;
  append_decimal(out, rest);
  char buf[19];
  auto r = std::to_chars(buf, buf + sizeof buf, low);
  const auto written = static_cast<std::size_t>(r.ptr - buf);
  out.append(19 - written, '0');
  out.append(buf, written);
}

void append_decimal(std::string& out, Int128 value) {
  if (value < 0) {
    out.push_back('-');
    // Negate in unsigned arithmetic so the smallest value does not overflow.
    append_decimal(out, UInt128{0} - static_cast<UInt128>(value));
    return;
  }
  append_decimal(out, static_cast<UInt128>(value));
}

}  // namespace velloquin::json
