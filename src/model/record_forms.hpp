#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "json/buffered.hpp"
#include "json/value.hpp"
#include "model/engine/descriptor.hpp"
#include "model/engine/tree_reader.hpp"
#include "model/read_result.hpp"

// The few shapes in which the named readers of the records take their input, each one engine step: a
// record from the elements of an array, a list from the elements of an array, a list from any value.
namespace velloquin::model::forms {

// The positional form alone, from an array's elements (value or buffered input).
template <engine::Record T, class Array>
ReadResult<T> record_from_elements(const Array& elements) {
  T out{};
  if (auto s = engine::read_record_array<T>(elements, out); !s) return std::unexpected(std::move(s.error()));
  return out;
}

// Every element read as a T, in order; the first failing element ends the read with its own error.
template <class T, class Array>
ReadResult<std::vector<T>> list_from_elements(const Array& elements) {
  std::vector<T> out;
  out.reserve(engine::capped_reserve<T>(elements.size()));
  for (const auto& element : elements) {
    T item{};
    if (auto s = engine::read_from_tree(element, item); !s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(item));
  }
  return out;
}

// The member number, in declaration order, that a key names; none for a key the record does not declare.
template <engine::Record T>
constexpr std::optional<std::size_t> member_number(std::string_view key) {
  const std::size_t index = engine::field_index<T>(key);
  if (index == engine::field_count<T>()) return std::nullopt;
  return index;
}

}  // namespace velloquin::model::forms
