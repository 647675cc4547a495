/*
 * Takes a version text apart from the outside in: the build text after the first '+', then the
 * pre-release after the first '-', then the three numbers that remain. Each piece is checked as it
 * is cut off, and the first bad one ends the parse with its reason. The small helpers are strict
 * ASCII tests, so the locale has no influence.
 */
#include "config/semantic_version.hpp"

#include <charconv>
#include <optional>
#include <vector>

namespace velloquin::config {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Gives nothing for an empty text, a non-digit or a leading zero: "0" reads as 0, "01" is refused.
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (text.empty() || !all_digits(text)) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only digits reach this point, so what can still fail is a number above 64 bits, such as
  // 18446744073709551616.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers; numeric ones are checked for leading zeros when asked.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    // Only a wholly numeric identifier is held to this: "01" is refused, while "0" and "0a" pass.
    if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part.front() == '0')
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  // The build text goes first because it may hold a '-': in "1.0.0+a-b" the '-' would otherwise be
  // taken for the start of a pre-release.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return std::unexpected("invalid build metadata");
    core = core.substr(0, plus);
  }
  if (const std::size_t minus = core.find('-'); minus != std::string_view::npos) {
    version.pre_release = std::string(core.substr(minus + 1));
    if (!valid_identifiers(version.pre_release, true)) return std::unexpected("invalid pre-release");
    core = core.substr(0, minus);
  }

  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.', start);
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::unexpected("expected MAJOR.MINOR.PATCH");
    const auto number = read_number(core.substr(start, last ? std::string_view::npos : dot - start));
    if (!number) return std::unexpected("invalid version number");
    *fields[i] = *number;
    start = dot + 1;
  }
  return version;
}

}  // namespace velloquin::config
