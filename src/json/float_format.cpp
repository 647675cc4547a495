#include "json/float_format.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace velloquin::json {
namespace {

enum class ExponentSign { always, negative_only };

// Longest text: "-0.0000" and 17 digits in plain form, or
// "-d.dddddddddddddddde-324" in exponent form; both well below this.
constexpr std::size_t kFloatBuffer = 40;

// Lays out a finite double into buf and returns the end.
char* layout_finite(char* buf, double value, ExponentSign sign_policy) {
  char* p = buf;
  if (std::signbit(value)) {
    *p++ = '-';
    value = -value;
  }
  if (value == 0.0) {
    *p++ = '0';
    *p++ = '.';
    *p++ = '0';
    return p;
  }

  // The standard's shortest round-trip form in scientific notation gives exactly
  // the digits and the exponent; the layout is ours.
  char sci[32];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* const sci_end = res.ptr;

  char digits[20];
  int n = 0;
  const char* s = sci;
  digits[n++] = *s++;
  if (*s == '.') {
    ++s;
    while (*s != 'e') digits[n++] = *s++;
  }
  ++s;                 // 'e'
  if (*s == '+') ++s;  // from_chars reads a minus sign, not a plus
  int exponent = 0;
  std::from_chars(s, sci_end, exponent);

  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < -exponent - 1; ++i) *p++ = '0';
      for (int i = 0; i < n; ++i) *p++ = digits[i];
    } else if (n <= exponent + 1) {
      for (int i = 0; i < n; ++i) *p++ = digits[i];
      for (int i = 0; i < exponent + 1 - n; ++i) *p++ = '0';
      *p++ = '.';
      *p++ = '0';
    } else {
      for (int i = 0; i <= exponent; ++i) *p++ = digits[i];
      *p++ = '.';
      for (int i = exponent + 1; i < n; ++i) *p++ = digits[i];
    }
    return p;
  }

  *p++ = digits[0];
  if (n > 1) {
    *p++ = '.';
    for (int i = 1; i < n; ++i) *p++ = digits[i];
  }
  *p++ = 'e';
  if (exponent < 0) {
    *p++ = '-';
  } else if (sign_policy == ExponentSign::always) {
    *p++ = '+';
  }
  const int magnitude = exponent < 0 ? -exponent : exponent;
  return std::to_chars(p, buf + kFloatBuffer, magnitude).ptr;
}

}  // namespace

void append_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[kFloatBuffer];
  const char* end = layout_finite(buf, value, ExponentSign::always);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

std::string json_float_text(double value) {
  std::string out;
  append_json_float(out, value);
  return out;
}

void append_message_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-inf" : "inf");
    return;
  }
  char buf[kFloatBuffer];
  const char* end = layout_finite(buf, value, ExponentSign::negative_only);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

std::string format_float_for_message(double value) {
  std::string out;
  append_message_float(out, value);
  return out;
}

}  // namespace velloquin::json
