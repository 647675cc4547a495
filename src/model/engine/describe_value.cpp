/*
 * Words a JSON value for the "unexpected" half of an error message. Both overloads share one
 * template, because Value and Buffered offer the same accessors; they differ in how an integer
 * beyond 64 bits is shown, which a Buffered value always gives as written.
 */
#include "model/engine/describe_value.hpp"

#include "model/engine/messages.hpp"

namespace velloquin::model::engine {
namespace {

template <class Tree>
std::string describe_tree(const Tree& v, LargeIntegers large) {
  if (v.is_null()) return std::string(kDescribeNull);
  if (v.is_bool()) return describe_bool(v.as_bool());
  if (v.is_string()) return describe_string(v.as_string());
  if (v.is_array()) return std::string(kDescribeSequence);
  if (v.is_object()) return std::string(kDescribeMap);
  // Every other kind has returned by now, so the value must be a number; a new kind has to be
  // tested above this.
  const json::Number& n = v.as_number();
  switch (n.cls) {
    case json::NumberClass::unsigned_integer:
      return describe_unsigned(n.u);
    case json::NumberClass::signed_integer:
      return describe_signed(n.i);
    case json::NumberClass::floating:
      break;
  }
  // For 18446744073709551616, one past the 64-bit maximum, as_written gives the digits as an
  // integer, while as_floats falls through to the float wording.
  if (large == LargeIntegers::as_written && n.integer_text) return describe_integer_text(*n.integer_text);
  return describe_float(n.f);
}

}  // namespace

std::string describe_value(const json::Value& v, LargeIntegers large) {
  return describe_tree(v, large);
}

std::string describe_value(const json::Buffered& v) {
  return describe_tree(v, LargeIntegers::as_written);
}

}  // namespace velloquin::model::engine
