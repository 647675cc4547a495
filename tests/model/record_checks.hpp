#pragma once

// Test support: checks that every record must pass, driven by its descriptor, so that one table row per
// record covers the key of every member, which members are required, and the lengths of the positional
// form in all three inputs.

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "model/engine/descriptor.hpp"
#include "model/engine/text_reader.hpp"
#include "model/engine/tree_reader.hpp"

namespace velloquin::model::test {

inline json::Value parse(std::string_view text) {
  auto v = json::parse_value(text);
  EXPECT_TRUE(v) << text << ": " << v.error().text();
  return v ? std::move(*v) : json::Value();
}

inline json::Buffered parse_buffered(std::string_view text) {
  auto v = json::parse_buffered(text);
  EXPECT_TRUE(v) << text << ": " << v.error().text();
  return v ? std::move(*v) : json::Buffered();
}

// "ok" or the reading error, for tables.
template <class T>
std::string value_outcome(std::string_view text) {
  auto r = engine::from_value<T>(parse(text));
  return r ? std::string("ok") : r.error();
}

// `object` holds every member. Leaving out one member at a time must name exactly that member, unless it is
// optional; leaving out all of them must name the first required one.
template <engine::Record T>
void expect_members_required(std::string_view object, const std::set<std::string_view>& optional = {}) {
  const std::string_view name = RecordTraits<T>::name;
  const json::Value full = parse(object);
  ASSERT_TRUE(full.is_object()) << name;
  ASSERT_TRUE(engine::from_value<T>(full)) << name << ": " << engine::from_value<T>(full).error();
  std::string first_required;
  for (std::string_view key : engine::field_keys<T>()) {
    json::Value without = full;
    ASSERT_EQ(without.as_object().erase(std::string(key)), 1u) << name << " lacks " << key;
    auto r = engine::from_value<T>(without);
    if (optional.contains(key)) {
      EXPECT_TRUE(r) << name << " without " << key << ": " << r.error();
    } else {
      EXPECT_EQ(r ? std::string("ok") : r.error(), "missing field `" + std::string(key) + "`") << name;
      if (first_required.empty()) first_required = key;
    }
  }
  EXPECT_EQ(value_outcome<T>("{}"), "missing field `" + first_required + "`") << name;
}

// `array` is the whole positional form on one line. Every shorter prefix fails with the record's length
// text; one element more fails with the surplus text of each input.
template <engine::Record T>
void expect_positional_lengths(std::string_view array) {
  const std::string_view name = RecordTraits<T>::name;
  constexpr std::size_t count = engine::field_count<T>();
  const json::Value full = parse(array);
  ASSERT_TRUE(full.is_array()) << name;
  ASSERT_EQ(full.as_array().size(), count) << name;
  ASSERT_TRUE(engine::from_value<T>(full)) << name << ": " << engine::from_value<T>(full).error();
  const std::string with_n = count == 1 ? " with 1 element" : " with " + std::to_string(count) + " elements";
  for (std::size_t n = 0; n < count; ++n) {
    json::Array prefix(full.as_array().begin(), full.as_array().begin() + static_cast<std::ptrdiff_t>(n));
    auto r = engine::from_value<T>(json::Value(std::move(prefix)));
    EXPECT_EQ(r ? std::string("ok") : r.error(),
              "invalid length " + std::to_string(n) + ", expected struct " + std::string(name) + with_n)
        << name;
  }

  const std::size_t close = array.rfind(']');
  const std::string surplus = std::string(array.substr(0, close)) + ",null]";
  const std::string longer = std::to_string(count + 1);
  auto value = engine::from_value<T>(parse(surplus));
  EXPECT_EQ(value ? std::string("ok") : value.error(),
            "invalid length " + longer + ", expected fewer elements in array")
      << name;
  auto buffered = engine::from_buffered<T>(parse_buffered(surplus));
  EXPECT_EQ(buffered ? std::string("ok") : buffered.error(),
            "invalid length " + longer + ", expected " + std::to_string(count) +
                (count == 1 ? " element in sequence" : " elements in sequence"))
      << name;
  auto text = engine::from_json_text<T>(surplus);
  EXPECT_EQ(text ? std::string("ok") : text.error().text(),
            "trailing characters at line 1 column " + std::to_string(close + 2))
      << name;
}

}  // namespace velloquin::model::test
