#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/int128.hpp"

namespace velloquin::json {

// How a number was read: an integer without a minus sign that fits 64 bits
// unsigned, an integer with a minus sign that fits 64 bits signed, or otherwise
// (fraction, exponent, too large) a 64-bit float.
enum class NumberClass : std::uint8_t { unsigned_integer, signed_integer, floating };

// For a float that was written as an integer without a minus sign, too large for 64 bits:
// whether its exact value fits 128 bits unsigned. Only an unsigned 128-bit member reads
// it so; for everything else it is the float it was classed as.
enum class WideInteger : std::uint8_t { none, exact, beyond };

struct Number {
  NumberClass cls = NumberClass::unsigned_integer;
  WideInteger wide = WideInteger::none;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  // The exact value when `wide` is exact, in two halves so that no value tree needs the
  // alignment of a 128-bit integer.
  std::uint64_t wide_high = 0;
  std::uint64_t wide_low = 0;
  // For a number written as an integer (no fraction, no exponent) that fits neither 64-bit
  // class, of either sign: the text as written, so that a reader that judges it as the integer
  // it is can name it. Shared by copies; absent for every other number.
  std::shared_ptr<const std::string> integer_text;

  static Number of_unsigned(std::uint64_t v) {
    Number n;
    n.u = v;
    return n;
  }
  static Number of_signed(std::int64_t v) {
    Number n;
    n.cls = NumberClass::signed_integer;
    n.i = v;
    return n;
  }
  static Number of_float(double v) {
    Number n;
    n.cls = NumberClass::floating;
    n.f = v;
    return n;
  }
  // An integer above 64 bits: the float it reads as, and its exact value.
  static Number of_wide_integer(double v, UInt128 exact) {
    Number n = of_float(v);
    n.wide = WideInteger::exact;
    n.wide_high = static_cast<std::uint64_t>(exact >> 64);
    n.wide_low = static_cast<std::uint64_t>(exact);
    return n;
  }
  // An integer above 128 bits, as the float it reads as.
  static Number of_integer_beyond_128_bits(double v) {
    Number n = of_float(v);
    n.wide = WideInteger::beyond;
    return n;
  }

  UInt128 wide_value() const { return (UInt128{wide_high} << 64) | wide_low; }

  // Equal as classed: the exact value and the text of an integer beyond 64 bits are readings
  // that some members have of the float, not a value of their own.
  friend bool operator==(const Number& a, const Number& b) {
    return a.cls == b.cls && a.u == b.u && a.i == b.i && a.f == b.f;
  }
};

class Value;

// Objects of the argument tree hold each key once and are visited in ascending
// byte order of their keys (std::string compares bytes as unsigned char).
using Object = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;

// The argument tree: a command's parsed payload, or any JSON value the system builds.
class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, Number, std::string, Array, Object>;

  Value() : storage_(nullptr) {}
  Value(std::nullptr_t) : storage_(nullptr) {}
  Value(bool b) : storage_(b) {}
  Value(Number n) : storage_(n) {}
  Value(std::string s) : storage_(std::move(s)) {}
  Value(const char* s) : storage_(std::string(s)) {}
  Value(Array a) : storage_(std::move(a)) {}
  Value(Object o) : storage_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
  bool is_bool() const { return std::holds_alternative<bool>(storage_); }
  bool is_number() const { return std::holds_alternative<Number>(storage_); }
  bool is_string() const { return std::holds_alternative<std::string>(storage_); }
  bool is_array() const { return std::holds_alternative<Array>(storage_); }
  bool is_object() const { return std::holds_alternative<Object>(storage_); }

  bool as_bool() const { return std::get<bool>(storage_); }
  const Number& as_number() const { return std::get<Number>(storage_); }
  const std::string& as_string() const { return std::get<std::string>(storage_); }
  const Array& as_array() const { return std::get<Array>(storage_); }
  const Object& as_object() const { return std::get<Object>(storage_); }
  Array& as_array() { return std::get<Array>(storage_); }
  Object& as_object() { return std::get<Object>(storage_); }

  const Storage& storage() const { return storage_; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage storage_;
};

}  // namespace velloquin::json
