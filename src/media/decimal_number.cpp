#include "media/decimal_number.hpp"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>

namespace velloquin::media {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::size_t digit_run(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - at;
}

// Whether a number that from_chars found out of range is too large (rather than too small): the
// power of ten of its first significant digit decides, and out-of-range values sit hundreds of
// powers away from 0 on one side or the other.
bool is_huge(std::string_view integer, std::string_view fraction, std::string_view exponent) {
  std::int64_t power = 0;
  const std::size_t first = integer.find_first_not_of('0');
  if (first != std::string_view::npos) {
    power = static_cast<std::int64_t>(integer.size() - first);
  } else {
    const std::size_t nonzero = fraction.find_first_not_of('0');
    power = -static_cast<std::int64_t>(nonzero == std::string_view::npos ? fraction.size() : nonzero);
  }
  bool negative = false;
  std::size_t at = 0;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    at = 1;
  }
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  std::int64_t value = 0;
  for (; at < exponent.size(); ++at) {
    if (value < kCap) value = value * 10 + (exponent[at] - '0');
  }
  return power + (negative ? -value : value) > 0;
}

}  // namespace

std::optional<double> parse_decimal_float(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::size_t at = 0;
  const std::size_t integer_length = digit_run(text, at);
  const std::string_view integer = text.substr(at, integer_length);
  at += integer_length;
  std::string_view fraction;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t fraction_length = digit_run(text, at);
    fraction = text.substr(at, fraction_length);
    at += fraction_length;
  }
  if (integer.empty() && fraction.empty()) return std::nullopt;
  std::string_view exponent;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const std::size_t start = ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_digits = digit_run(text, at);
    if (exponent_digits == 0) return std::nullopt;
    at += exponent_digits;
    exponent = text.substr(start, at - start);
  }
  if (at != text.size()) return std::nullopt;

  // One spelling that from_chars takes whatever its own view of bare points: "5." and ".5" alike.
  std::string canonical(integer.empty() ? std::string_view("0") : integer);
  if (!fraction.empty()) {
    canonical.push_back('.');
    canonical.append(fraction);
  }
  if (!exponent.empty()) {
    canonical.push_back('e');
    canonical.append(exponent);
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = is_huge(integer, fraction, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != canonical.data() + canonical.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace velloquin::media
