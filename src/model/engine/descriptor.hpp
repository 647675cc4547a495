#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/enum_text.hpp"

namespace velloquin::model::engine {}  // namespace velloquin::model::engine

namespace velloquin::model {

// A record is a plain struct plus one specialisation of RecordTraits:
//
//   template <> struct RecordTraits<IntRect> {
//     static constexpr std::string_view name = "IntRect";
//     static constexpr bool strict = false;        // optional; unknown keys refused when true
//     static constexpr bool positional = true;     // optional; false for records read only from objects
//     static constexpr auto fields = std::make_tuple(field("x", &IntRect::x), ...);
//   };
//
// The order of `fields` is the declaration order: the element order of the
// positional form, the order in which missing members are looked for, and the
// order in which the writers emit the keys. Enumerations use EnumTraits.
template <class T>
struct RecordTraits;

}  // namespace velloquin::model

namespace velloquin::model::engine {

using model::EnumText;
using model::EnumTraits;
using model::RecordTraits;

template <class T>
concept Record = requires {
  { RecordTraits<T>::name } -> std::convertible_to<std::string_view>;
  RecordTraits<T>::fields;
};

template <class T>
concept Enumeration = std::is_enum_v<T> && requires {
  EnumTraits<T>::texts;
};

// Flags of one member beyond what its type says.
enum class FieldFlag : std::uint8_t {
  none = 0,
  // Missing from an object or left out at the end of an array: the member's
  // value-initialised default takes its place.
  defaulted = 1,
};

template <class Owner, class Member>
struct Field {
  using owner_type = Owner;
  using member_type = Member;
  std::string_view key;
  Member Owner::*pointer;
  FieldFlag flag = FieldFlag::none;

  constexpr bool defaulted() const { return flag == FieldFlag::defaulted; }
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*pointer,
                                     FieldFlag flag = FieldFlag::none) {
  return Field<Owner, Member>{key, pointer, flag};
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool kIsOptional = IsOptional<T>::value;

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
inline constexpr bool kIsVector = IsVector<T>::value;

template <Record T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<T>::fields)>>;
}

// Whether a record is read with "strict" rules (unknown keys refused).
template <Record T>
constexpr bool is_strict() {
  if constexpr (requires { RecordTraits<T>::strict; }) {
    return RecordTraits<T>::strict;
  } else {
    return false;
  }
}

// Whether a record has a positional (array) form. Records into which another is
// flattened have none.
template <Record T>
constexpr bool has_positional_form() {
  if constexpr (requires { RecordTraits<T>::positional; }) {
    return RecordTraits<T>::positional;
  } else {
    return true;
  }
}

template <Record T>
constexpr std::array<std::string_view, field_count<T>()> field_keys() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    RecordTraits<T>::fields);
}

template <Enumeration E>
constexpr auto variant_texts() {
  constexpr std::size_t n = EnumTraits<E>::texts.size();
  std::array<std::string_view, n> out{};
  for (std::size_t i = 0; i < n; ++i) out[i] = EnumTraits<E>::texts[i].text;
  return out;
}

template <Enumeration E>
constexpr std::optional<E> variant_of(std::string_view text) {
  return enum_from_text<E>(text);
}

template <Enumeration E>
constexpr std::string_view variant_text(E value) {
  return enum_text(value);
}

// Index of the field whose key equals `key` byte for byte, or the field count.
template <Record T>
constexpr std::size_t field_index(std::string_view key) {
  constexpr auto keys = field_keys<T>();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  return keys.size();
}

// Calls fn(field) for the field at a runtime index.
template <Record T, class Fn>
constexpr decltype(auto) with_field(std::size_t index, Fn&& fn) {
  using Result = decltype(fn(std::get<0>(RecordTraits<T>::fields)));
  return [&]<std::size_t... I>(std::index_sequence<I...>)->Result {
    if constexpr (std::is_void_v<Result>) {
      (void)((index == I ? (fn(std::get<I>(RecordTraits<T>::fields)), true) : false) || ...);
    } else {
      Result result{};
      (void)((index == I ? (result = fn(std::get<I>(RecordTraits<T>::fields)), true) : false) || ...);
      return result;
    }
  }
  (std::make_index_sequence<field_count<T>()>{});
}

// Calls fn(field) for every field in declaration order; stops when fn returns false.
template <Record T, class Fn>
constexpr bool for_each_field(Fn&& fn) {
  return std::apply([&](const auto&... f) { return (fn(f) && ...); }, RecordTraits<T>::fields);
}

}  // namespace velloquin::model::engine
