/*
 * Reads decimal numbers strictly, accepting a text only when all of it fits the grammar.
 * parse_decimal_float takes off the sign, settles the named values, scans the digits itself and
 * then hands a rebuilt spelling to std::from_chars, which ignores the locale; the sign is applied
 * last. parse_decimal_u64 leaves the scan to from_chars and checks that it reached the end.
 */
#include "media/decimal_number.hpp"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>

#include "text/ascii.hpp"
#include "text/decimal_magnitude.hpp"

namespace velloquin::media {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t digit_run(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - at;
}

}  // namespace

std::optional<double> parse_decimal_float(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (text::equals_ignoring_ascii_case(text, "inf") || text::equals_ignoring_ascii_case(text, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (text::equals_ignoring_ascii_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();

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
  // Refuses a lone "." or an empty text, while "5." and ".5" each have digits on one side and go
  // on.
  if (integer.empty() && fraction.empty()) return std::nullopt;
  std::string_view exponent;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    // Marked before the optional sign so that the sign is kept: "1e-3" gives the exponent text
    // "-3".
    const std::size_t start = ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_digits = digit_run(text, at);
    if (exponent_digits == 0) return std::nullopt;
    at += exponent_digits;
    exponent = text.substr(start, at - start);
  }
  // Anything left over spoils the number: "12.5x" stops at 4 of 5 characters.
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
  // from_chars reports both directions with the same code and leaves `value` alone, so the
  // magnitude has to tell 1e400 from 1e-400.
  if (ec == std::errc::result_out_of_range) {
    // Too large reads as an infinity, too small as zero.
    value = text::decimal_magnitude(canonical) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != canonical.data() + canonical.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  // from_chars takes no leading "+", so one is removed here; a second one, or a "-", makes the
  // parse fail.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace velloquin::media
