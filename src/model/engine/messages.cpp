/*
 * Builds the texts of the engine's read errors. The describe_ functions word what was found, the
 * _expected functions word what was wanted, and invalid_type, invalid_value and invalid_length
 * join such halves into a message. The field and variant errors stand alone and use name_list for
 * the accepted names. The functions keep no state and return new strings.
 */
#include "model/engine/messages.hpp"

#include <fmt/format.h>

#include "json/float_format.hpp"

namespace velloquin::model::engine {

// One name gives `a`, two give `a` or `b`, and three give "one of `a`, `b`, `c`". An empty span
// would leave a bare "one of ", so unknown_field and unknown_variant deal with that case before
// calling.
std::string name_list(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}

std::string invalid_length(std::uint64_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) {
  return fmt::format("missing field `{}`", key);
}

std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> keys) {
  if (keys.empty()) return fmt::format("unknown field `{}`, there are no fields", key);
  return fmt::format("unknown field `{}`, expected {}", key, name_list(keys));
}

std::string unknown_field_bare(std::string_view key) {
  return fmt::format("unknown field `{}`", key);
}

std::string unknown_variant(std::string_view text, std::span<const std::string_view> variants) {
  if (variants.empty()) return fmt::format("unknown variant `{}`, there are no variants", text);
  return fmt::format("unknown variant `{}`, expected {}", text, name_list(variants));
}

std::string describe_bool(bool value) {
  return value ? "boolean `true`" : "boolean `false`";
}

std::string describe_unsigned(std::uint64_t value) {
  return fmt::format("integer `{}`", value);
}

std::string describe_signed(std::int64_t value) {
  return fmt::format("integer `{}`", value);
}

// Takes text because the integer may be too large for the 64-bit overloads; the digits are copied
// without a check.
std::string describe_integer_text(std::string_view digits) {
  return fmt::format("integer `{}`", digits);
}

// Uses the json formatter so that a whole float reads as `3.0` and cannot be mistaken for an
// integer.
std::string describe_float(double value) {
  return fmt::format("floating point `{}`", json::format_float_for_message(value));
}

// Quotes the text and escapes quotes, backslashes and ASCII control characters, so the message
// stays on one line. Bytes from 0x80 up are copied as they are, which keeps UTF-8 sequences whole.
std::string describe_string(std::string_view value) {
  std::string out = "string \"";
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the `< 0x20` test below
    // without this cast.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string struct_expected(std::string_view name) {
  return fmt::format("struct {}", name);
}

// Ten members of FrameBoundsPlan give "struct FrameBoundsPlan with 10 elements"; only a count of 1
// drops the plural s, so 0 reads "0 elements".
std::string struct_length_expected(std::string_view name, std::size_t members) {
  return fmt::format("struct {} with {} element{}", name, members, members == 1 ? "" : "s");
}

std::string sequence_length_expected(std::size_t members) {
  return fmt::format("{} element{} in sequence", members, members == 1 ? "" : "s");
}

}  // namespace velloquin::model::engine
