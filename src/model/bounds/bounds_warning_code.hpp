/*
 * Defines the warning codes that a frame's bounds plan can carry and pairs each with its JSON
 * text. The engine finds the table through EnumTraits, for reading and for writing.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/enum_text.hpp"

namespace velloquin::model {

enum class BoundsWarningCode : std::uint8_t {
  empty,
  touches_edge,
  size_outlier,
  anchor_outlier,
  dominates_union,
  would_clip,
};

// A new code needs a row here, at its enumerator's position, and a larger array size;
// variant_texts copies the texts in this order.
inline constexpr std::array<EnumText<BoundsWarningCode>, 6> kBoundsWarningCodeTexts{{
    {BoundsWarningCode::empty, "empty"},
    {BoundsWarningCode::touches_edge, "touches_edge"},
    {BoundsWarningCode::size_outlier, "size_outlier"},
    {BoundsWarningCode::anchor_outlier, "anchor_outlier"},
    {BoundsWarningCode::dominates_union, "dominates_union"},
    {BoundsWarningCode::would_clip, "would_clip"},
}};

template <>
struct EnumTraits<BoundsWarningCode> {
  static constexpr std::string_view type_name = "BoundsWarningCode";
  static constexpr std::span<const EnumText<BoundsWarningCode>> texts = kBoundsWarningCodeTexts;
};

static_assert(lists_variants_in_order(kBoundsWarningCodeTexts));

}  // namespace velloquin::model
