#pragma once

#include <algorithm>
#include <bitset>
#include <concepts>
#include <expected>
#include <string>
#include <type_traits>

#include "json/buffered.hpp"
#include "json/value.hpp"
#include "model/engine/describe_value.hpp"
#include "model/engine/descriptor.hpp"
#include "model/engine/integer_rules.hpp"
#include "model/engine/messages.hpp"
#include "model/engine/missing_members.hpp"

namespace velloquin::model::engine {

// Reading records from a tree: value input (a command's parsed arguments, objects
// with unique keys in ascending byte order) and buffered input (members set aside
// from a text in document order, repeats kept). The two differ only in what the
// Tree traits below say.

using ReadStatus = std::expected<void, std::string>;

template <class T>
using ReadResult = std::expected<T, std::string>;

// Lists reserve room for at most 1 MiB of elements up front, however long the array claims to be.
inline constexpr std::size_t kListReserveBytes = 1'048'576;

template <class T>
std::size_t capped_reserve(std::size_t length) {
  return std::min(length, std::max<std::size_t>(1, kListReserveBytes / sizeof(T)));
}

// What differs between the two trees.
template <class Tree>
struct TreeTraits;

template <>
struct TreeTraits<json::Value> {
  static constexpr bool buffered = false;
  static const std::string& key(const json::Object::value_type& m) { return m.first; }
  static const json::Value& value(const json::Object::value_type& m) { return m.second; }
};

template <>
struct TreeTraits<json::Buffered> {
  static constexpr bool buffered = true;
  static const std::string& key(const json::BufferedMember& m) { return m.key; }
  static const json::Buffered& value(const json::BufferedMember& m) { return m.value; }
};

template <class Tree>
concept ReadableTree = requires {
  TreeTraits<Tree>::buffered;
};

template <ReadableTree Tree, class T>
ReadStatus read_from_tree(const Tree& v, T& out);

// A type whose JSON form the engine cannot derive from a member list (a record into
// which another one is flattened) reads itself: a function
// `ReadStatus read_json_value(const Tree&, T&)` declared beside it, for each tree it
// arrives in, is found by argument-dependent lookup and used wherever a T is read.
template <class Tree, class T>
concept ReadsItself = requires(const Tree& v, T& out) {
  { read_json_value(v, out) } -> std::same_as<ReadStatus>;
};

namespace value_detail {

template <class Tree>
std::unexpected<std::string> type_error(const Tree& v, std::string_view expected) {
  return std::unexpected(invalid_type(describe_value(v), expected));
}

template <Enumeration E>
ReadStatus read_variant_name(std::string_view text, E& out) {
  if (auto e = variant_of<E>(text)) {
    out = *e;
    return {};
  }
  constexpr auto names = variant_texts<E>();
  return std::unexpected(unknown_variant(text, names));
}

}  // namespace value_detail

template <Record T, ReadableTree Tree, class Object>
ReadStatus read_record_object(const Object& object, T& out);

template <Record T, class Array>
ReadStatus read_record_array(const Array& array, T& out);

template <ReadableTree Tree, class T>
ReadStatus read_from_tree(const Tree& v, T& out) {
  using value_detail::type_error;
  if constexpr (ReadsItself<Tree, T>) {
    return read_json_value(v, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return type_error(v, "a string");
    out = v.as_string();
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_bool()) return type_error(v, "a boolean");
    out = v.as_bool();
    return {};
  } else if constexpr (IntegerMember<T>) {
    constexpr std::string_view expected = integer_expected<T>();
    if (!v.is_number()) return type_error(v, expected);
    // What was set aside from a file judges its integers as written; a command's arguments do not.
    constexpr LargeIntegers large =
        TreeTraits<Tree>::buffered ? LargeIntegers::as_written : LargeIntegers::as_floats;
    if (auto reason = integer_from_number(v.as_number(), out, large))
      return std::unexpected(std::move(*reason));
    return {};
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) return type_error(v, "f64");
    const json::Number& n = v.as_number();
    switch (n.cls) {
      case json::NumberClass::unsigned_integer:
        out = static_cast<double>(n.u);
        break;
      case json::NumberClass::signed_integer:
        out = static_cast<double>(n.i);
        break;
      case json::NumberClass::floating:
        out = n.f;
        break;
    }
    return {};
  } else if constexpr (kIsOptional<T>) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    if (auto s = read_from_tree(v, inner); !s) return s;
    out = std::move(inner);
    return {};
  } else if constexpr (kIsVector<T>) {
    if (!v.is_array()) return type_error(v, "a sequence");
    const auto& array = v.as_array();
    out.clear();
    out.reserve(capped_reserve<typename T::value_type>(array.size()));
    for (const Tree& element : array) {
      typename T::value_type item{};
      if (auto s = read_from_tree(element, item); !s) return s;
      out.push_back(std::move(item));
    }
    return {};
  } else if constexpr (Enumeration<T>) {
    if (v.is_string()) return value_detail::read_variant_name(v.as_string(), out);
    if (v.is_object()) {
      const auto& object = v.as_object();
      if (object.size() != 1) return std::unexpected(invalid_value(kDescribeMap, "map with a single key"));
      const auto& member = *object.begin();
      if (auto s = value_detail::read_variant_name(TreeTraits<Tree>::key(member), out); !s) return s;
      const Tree& payload = TreeTraits<Tree>::value(member);
      if (payload.is_null()) return {};
      // A unit variant set aside from a text may also come as an empty object.
      if (TreeTraits<Tree>::buffered && payload.is_object() && payload.as_object().empty()) return {};
      return type_error(payload, "unit");
    }
    return type_error(v, "string or map");
  } else if constexpr (Record<T>) {
    if (v.is_object()) return read_record_object<T, Tree>(v.as_object(), out);
    if constexpr (has_positional_form<T>()) {
      if (v.is_array()) return read_record_array<T>(v.as_array(), out);
    }
    return type_error(v, struct_expected(RecordTraits<T>::name));
  } else {
    static_assert(sizeof(T) == 0, "no reading rule for this member type");
  }
}

template <Record T, ReadableTree Tree, class Object>
ReadStatus read_record_object(const Object& object, T& out) {
  static_assert(field_count<T>() <= 64);
  std::bitset<64> seen;
  for (const auto& member : object) {
    const std::string& key = TreeTraits<Tree>::key(member);
    const Tree& value = TreeTraits<Tree>::value(member);
    const std::size_t index = field_index<T>(key);
    if (index == field_count<T>()) {
      if constexpr (is_strict<T>()) {
        constexpr auto keys = field_keys<T>();
        return std::unexpected(unknown_field(key, keys));
      }
      continue;
    }
    // Value input holds each key once; a buffer keeps what the text repeated.
    if (seen.test(index)) return std::unexpected(duplicate_field(key));
    ReadStatus status;
    with_field<T>(index, [&](const auto& f) { status = read_from_tree(value, out.*(f.pointer)); });
    if (!status) return status;
    seen.set(index);
  }
  return finish_missing_members(seen, out);
}

template <Record T, class Array>
ReadStatus read_record_array(const Array& array, T& out) {
  using Tree = typename Array::value_type;
  constexpr std::size_t count = field_count<T>();
  std::size_t index = 0;
  std::string failure;
  for_each_field<T>([&](const auto& f) {
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    if (index >= array.size()) {
      if (f.defaulted()) {
        out.*(f.pointer) = M{};
        ++index;
        return true;
      }
      failure = invalid_length(array.size(), struct_length_expected(RecordTraits<T>::name, count));
      return false;
    }
    if (auto s = read_from_tree(array[index], out.*(f.pointer)); !s) {
      failure = std::move(s.error());
      return false;
    }
    ++index;
    return true;
  });
  if (!failure.empty()) return std::unexpected(std::move(failure));
  if (array.size() > count) {
    if constexpr (TreeTraits<Tree>::buffered) {
      return std::unexpected(invalid_length(array.size(), sequence_length_expected(count)));
    } else {
      return std::unexpected(invalid_length(array.size(), kFewerElements));
    }
  }
  return {};
}

// The whole value as a T, or the reason it cannot be one.
template <class T>
ReadResult<T> from_value(const json::Value& v) {
  T out{};
  if (auto s = read_from_tree(v, out); !s) return std::unexpected(std::move(s.error()));
  return out;
}

// The same for a value set aside in a buffer. Where the buffer was filled from
// a text, the caller places the reason at the end of the object that held it.
template <class T>
ReadResult<T> from_buffered(const json::Buffered& v) {
  T out{};
  if (auto s = read_from_tree(v, out); !s) return std::unexpected(std::move(s.error()));
  return out;
}

}  // namespace velloquin::model::engine
