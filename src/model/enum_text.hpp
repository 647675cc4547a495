#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace velloquin::model {

// One variant of an enumeration and the text that stands for it in JSON.
template <class E>
struct EnumText {
  E value{};
  std::string_view text{};
};

// Specialised beside every enumeration of the records:
//   static constexpr std::string_view type_name;          the enumeration's name
//   static constexpr std::span<const EnumText<E>> texts;  every variant, in declaration order
// The declaration order matters: the reader lists the texts in that order when it refuses one.
template <class E>
struct EnumTraits;

// True when the table names the enumerators 0, 1, 2, ... in order, each with its own non-empty text.
template <class E, std::size_t N>
constexpr bool lists_variants_in_order(const std::array<EnumText<E>, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(table[i].value) != i || table[i].text.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (table[j].text == table[i].text) return false;
    }
  }
  return true;
}

template <class E>
constexpr std::string_view enum_text(E value) {
  for (const EnumText<E>& entry : EnumTraits<E>::texts) {
    if (entry.value == value) return entry.text;
  }
  return {};
}

// Exact, case-sensitive match; no aliases.
template <class E>
constexpr std::optional<E> enum_from_text(std::string_view text) {
  for (const EnumText<E>& entry : EnumTraits<E>::texts) {
    if (entry.text == text) return entry.value;
  }
  return std::nullopt;
}

}  // namespace velloquin::model
