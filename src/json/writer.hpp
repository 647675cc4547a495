#pragma once

#include <cassert>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/float_format.hpp"
#include "json/int128.hpp"
#include "json/value.hpp"

namespace velloquin::json {

// Compact text goes to the web interface (no blank or line feed anywhere);
// pretty text goes to files (two-space indent, one member or element a line).
enum class Style : std::uint8_t { compact, pretty };

// Appends a text as a JSON string: quote, backslash and control characters
// escaped (\b \t \n \f \r, the rest as \u00xx in lower case), every other byte,
// '/' and U+007F and all non-ASCII included, unchanged.
void write_json_string(std::string& out, std::string_view text);

// Integers as the writer takes them: every standard width, signed or unsigned,
// and the 128-bit ones; not bool and not character types.
template <class T>
concept JsonInteger = (std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                       !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                       !std::same_as<T, char32_t>) ||
                      kIsInt128<T>;

class Writer;

// A type with a function `void write_json_value(Writer&, const T&)` found by
// argument-dependent lookup (a record, an enumeration) can be written wherever a
// value goes: as a member, inside a list or an optional.
template <class T>
concept JsonWritable = requires(Writer& w, const T& v) {
  write_json_value(w, v);
};

// Writes JSON text straight into one growing buffer, in one pass.
//
// A record writer opens an object, writes each member with member() (or key()
// followed by any value call, or by begin_object()/begin_array() for a nested
// record or list), and closes it. Elements of an open array are written with
// the value calls alone. Separators, line feeds and indents follow from these
// calls; the caller never writes them. Writing cannot fail.
class Writer {
 public:
  explicit Writer(Style style = Style::compact) : style_(style) { out_.reserve(kInitialCapacity); }

  Style style() const { return style_; }
  bool pretty() const { return style_ == Style::pretty; }
  // Open objects and arrays; 0 again once the outermost value is finished.
  std::size_t depth() const { return depth_; }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

  void begin_object() {
    before_value();
    out_.push_back('{');
    open();
  }
  void end_object() { close('}'); }
  void begin_array() {
    before_value();
    out_.push_back('[');
    open();
  }
  void end_array() { close(']'); }

  // Starts a member of the open object; the next value call writes its value.
  void key(std::string_view name);

  // Values: an array element, a member's value after key(), or the whole text.
  void null() {
    before_value();
    out_.append("null");
  }
  void value(std::nullptr_t) { null(); }
  void value(bool b) {
    before_value();
    if (b) {
      out_.append("true");
    } else {
      out_.append("false");
    }
  }
  template <JsonInteger T>
  void value(T n) {
    before_value();
    if constexpr (kIsInt128<T>) {
      append_decimal(out_, n);
    } else {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, n);
      out_.append(buf, r.ptr);
    }
  }
  // A non-finite float is written as null.
  void value(double f) {
    before_value();
    append_json_float(out_, f);
  }
  void value(std::string_view s) {
    before_value();
    write_json_string(out_, s);
  }
  void value(const std::string& s) { value(std::string_view(s)); }
  void value(const char* s) { value(std::string_view(s)); }
  // A value tree: objects in their stored (sorted) key order.
  void value(const Value& v);
  void value(const Number& n);

  template <class T>
  void value(const std::optional<T>& v) {
    if (v) {
      value(*v);
    } else {
      null();
    }
  }
  template <class T>
  void value(const std::vector<T>& list) {
    begin_array();
    for (const auto& element : list) value(element);
    end_array();
  }
  // A map from text: an object whose keys come in the map's order.
  template <class T, class Compare>
  void value(const std::map<std::string, T, Compare>& map) {
    begin_object();
    for (const auto& [name, element] : map) member(name, element);
    end_object();
  }
  template <JsonWritable T>
  void value(const T& v) {
    write_json_value(*this, v);
  }

  // One member: its key, then its value by the value calls above.
  template <class T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }
  void member(std::string_view name, const char* s) {
    key(name);
    value(std::string_view(s));
  }
  void null_member(std::string_view name) {
    key(name);
    null();
  }

  // Text already written as JSON by another writer of the same style, taken as one value.
  void raw_value(std::string_view json) {
    before_value();
    out_.append(json);
  }

 private:
  static constexpr std::size_t kInitialCapacity = 128;

  void before_value() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ != 0) separate();
  }
  // Before a member or an array element: a comma unless it is the first, and
  // in pretty text a line feed and the indent of the current depth.
  void separate() {
    if (!first_) out_.push_back(',');
    first_ = false;
    if (style_ == Style::pretty) {
      out_.push_back('\n');
      out_.append(depth_ * 2, ' ');
    }
  }
  void open() {
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    assert(depth_ > 0 && !after_key_);
    --depth_;
    if (style_ == Style::pretty && !first_) {
      out_.push_back('\n');
      out_.append(depth_ * 2, ' ');
    }
    out_.push_back(bracket);
    // The container just closed was itself a member or element of its parent.
    first_ = false;
  }

  std::string out_;
  std::size_t depth_ = 0;
  Style style_;
  // Whether the innermost open object or array has had nothing written yet; the
  // flag of an enclosing one need not be kept, as it is always false by then.
  bool first_ = true;
  bool after_key_ = false;
};

// The text of one value (a tree, a record with write_json_value, any writable value).
template <class T>
std::string to_compact_json(const T& v) {
  Writer w(Style::compact);
  w.value(v);
  return w.take();
}

template <class T>
std::string to_pretty_json(const T& v) {
  Writer w(Style::pretty);
  w.value(v);
  return w.take();
}

}  // namespace velloquin::json
