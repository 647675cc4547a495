#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/reader.hpp"
#include "json/reader_error.hpp"
#include "model/engine/describe_value.hpp"
#include "model/engine/descriptor.hpp"
#include "model/engine/integer_rules.hpp"
#include "model/engine/messages.hpp"
#include "model/engine/missing_members.hpp"

namespace velloquin::model::engine {

// Reading records straight from JSON text, in one forward pass and without a tree. Only whole
// texts (files, a tool's report) are read so, never a command's arguments, so integers are
// judged as written (LargeIntegers). Every failure carries the position where the reader
// stands: just past a refused scalar, just before a refused array or object, just after a
// refused key, just past the closing brace for a missing member.

template <class T>
json::ReadStatus read_from_text(json::Reader& r, T& out);

namespace text_detail {

// The invalid-type error for the value at the reading position.
inline std::unexpected<json::ReaderError> type_error(json::Reader& r, std::string_view expected) {
  auto found = r.read_unexpected();
  if (!found) return std::unexpected(std::move(found.error()));
  return std::unexpected(
      r.error_here(invalid_type(describe_value(*found, LargeIntegers::as_written), expected)));
}

template <Record T>
json::ReadStatus read_object(json::Reader& r, T& out) {
  static_assert(field_count<T>() <= 64);
  if (auto s = r.begin_object(); !s) return s;
  std::bitset<64> seen;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    const std::string_view name = **key;
    const std::size_t index = field_index<T>(name);
    if (index == field_count<T>()) {
      if constexpr (is_strict<T>()) {
        constexpr auto keys = field_keys<T>();
        return std::unexpected(r.error_here(unknown_field(name, keys)));
      }
      if (auto s = r.skip_value(); !s) return s;
      continue;
    }
    if (seen.test(index)) return std::unexpected(r.error_here(duplicate_field(name)));
    seen.set(index);
    json::ReadStatus status;
    with_field<T>(index, [&](const auto& f) { status = read_from_text(r, out.*(f.pointer)); });
    if (!status) return status;
  }
  if (auto s = finish_missing_members(seen, out); !s)
    return std::unexpected(r.error_here(std::move(s.error())));
  return {};
}

// `name` is the record's in the invalid-length text: its own, unless one record serves
// under several names.
template <Record T>
json::ReadStatus read_array(json::Reader& r, T& out, std::string_view name = RecordTraits<T>::name) {
  constexpr std::size_t count = field_count<T>();
  if (auto s = r.begin_array(); !s) return s;
  std::size_t index = 0;
  bool closed = false;
  json::ReadStatus status;
  for_each_field<T>([&](const auto& f) {
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    if (!closed) {
      auto more = r.has_next_element();
      if (!more) {
        status = std::unexpected(std::move(more.error()));
        return false;
      }
      closed = !*more;
    }
    if (closed) {
      if (f.defaulted()) {
        out.*(f.pointer) = M{};
        ++index;
        return true;
      }
      status = std::unexpected(r.error_here(invalid_length(index, struct_length_expected(name, count))));
      return false;
    }
    status = read_from_text(r, out.*(f.pointer));
    ++index;
    return status.has_value();
  });
  if (!status) return status;
  // Surplus elements are a syntax error of the text: "trailing characters".
  if (!closed) return r.end_fixed_array();
  return {};
}

}  // namespace text_detail

template <class T>
json::ReadStatus read_from_text(json::Reader& r, T& out) {
  using text_detail::type_error;
  auto kind = r.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if constexpr (std::is_same_v<T, std::string>) {
    if (*kind != json::ValueKind::string) return type_error(r, "a string");
    auto text = r.read_string();
    if (!text) return std::unexpected(std::move(text.error()));
    out.assign(*text);
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (*kind != json::ValueKind::boolean) return type_error(r, "a boolean");
    auto b = r.read_bool();
    if (!b) return std::unexpected(std::move(b.error()));
    out = *b;
    return {};
  } else if constexpr (IntegerMember<T> || std::is_same_v<T, double>) {
    constexpr std::string_view expected = [] {
      if constexpr (std::is_same_v<T, double>) {
        return std::string_view("f64");
      } else {
        return integer_expected<T>();
      }
    }();
    if (*kind != json::ValueKind::number) return type_error(r, expected);
    auto n = r.read_number();
    if (!n) return std::unexpected(std::move(n.error()));
    if constexpr (std::is_same_v<T, double>) {
      switch (n->cls) {
        case json::NumberClass::unsigned_integer:
          out = static_cast<double>(n->u);
          break;
        case json::NumberClass::signed_integer:
          out = static_cast<double>(n->i);
          break;
        case json::NumberClass::floating:
          out = n->f;
          break;
      }
      return {};
    } else {
      if (auto reason = integer_from_number(*n, out, LargeIntegers::as_written))
        return std::unexpected(r.error_here(std::move(*reason)));
      return {};
    }
  } else if constexpr (kIsOptional<T>) {
    if (*kind == json::ValueKind::null) {
      out.reset();
      return r.read_null();
    }
    typename T::value_type inner{};
    if (auto s = read_from_text(r, inner); !s) return s;
    out = std::move(inner);
    return {};
  } else if constexpr (kIsVector<T>) {
    if (*kind != json::ValueKind::array) return type_error(r, "a sequence");
    if (auto s = r.begin_array(); !s) return s;
    out.clear();  // the length is not known while reading: no room reserved ahead
    for (;;) {
      auto more = r.has_next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return {};
      typename T::value_type item{};
      if (auto s = read_from_text(r, item); !s) return s;
      out.push_back(std::move(item));
    }
  } else if constexpr (Enumeration<T>) {
    if (*kind != json::ValueKind::string) return type_error(r, "a string");
    auto text = r.read_string();
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto e = variant_of<T>(*text)) {
      out = *e;
      return {};
    }
    constexpr auto names = variant_texts<T>();
    return std::unexpected(r.error_here(unknown_variant(*text, names)));
  } else if constexpr (Record<T>) {
    if (*kind == json::ValueKind::object) return text_detail::read_object(r, out);
    if constexpr (has_positional_form<T>()) {
      if (*kind == json::ValueKind::array) return text_detail::read_array(r, out);
    }
    return type_error(r, struct_expected(RecordTraits<T>::name));
  } else {
    static_assert(sizeof(T) == 0, "no reading rule for this member type");
  }
}

// A whole document holding one T and nothing after it but whitespace.
template <class T>
json::ReadResult<T> from_json_text(std::string_view text) {
  json::Reader r(text);
  T out{};
  if (auto s = read_from_text(r, out); !s) return std::unexpected(std::move(s.error()));
  if (auto s = r.finish(); !s) return std::unexpected(std::move(s.error()));
  return out;
}

}  // namespace velloquin::model::engine
