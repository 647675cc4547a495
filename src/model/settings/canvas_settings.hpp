/*
 * Defines the canvas size and the placement of a frame on it, with the texts that stand for the
 * alignments in JSON. Each enumeration has a table of texts that EnumTraits exposes, and the
 * record's descriptor then names the members that use them.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"
#include "model/enum_text.hpp"

namespace velloquin::model {

// The enumerators and the table below must stay in the same order; a new alignment needs a row at
// the matching place.
enum class HorizontalAlign : std::uint8_t { left, center, right };

inline constexpr std::array<EnumText<HorizontalAlign>, 3> kHorizontalAlignTexts{{
    {HorizontalAlign::left, "left"},
    {HorizontalAlign::center, "center"},
    {HorizontalAlign::right, "right"},
}};

template <>
struct EnumTraits<HorizontalAlign> {
  static constexpr std::string_view type_name = "HorizontalAlign";
  static constexpr std::span<const EnumText<HorizontalAlign>> texts = kHorizontalAlignTexts;
};

enum class VerticalAlign : std::uint8_t { top, center, bottom };

inline constexpr std::array<EnumText<VerticalAlign>, 3> kVerticalAlignTexts{{
    {VerticalAlign::top, "top"},
    {VerticalAlign::center, "center"},
    {VerticalAlign::bottom, "bottom"},
}};

template <>
struct EnumTraits<VerticalAlign> {
  static constexpr std::string_view type_name = "VerticalAlign";
  static constexpr std::span<const EnumText<VerticalAlign>> texts = kVerticalAlignTexts;
};

// Stops the build when a table and its enumeration drift apart in order, for instance after an
// enumerator is inserted without its row.
static_assert(lists_variants_in_order(kHorizontalAlignTexts));
static_assert(lists_variants_in_order(kVerticalAlignTexts));

// The canvas that every exported frame is placed on. The readers take any u32; the 1 to 4,096 range is
// enforced by limits::validate_canvas.
struct CanvasSettings {
  // A default-constructed canvas is 0 by 0, which lies outside the range that validate_canvas
  // accepts, so both sizes must be set before use.
  std::uint32_t width{};
  std::uint32_t height{};
  HorizontalAlign horizontalAlign{};
  VerticalAlign verticalAlign{};

  friend bool operator==(const CanvasSettings&, const CanvasSettings&) = default;
};

template <>
struct RecordTraits<CanvasSettings> {
  static constexpr std::string_view name = "CanvasSettings";
  // This order also fixes the positional form: an array beginning 256, 128 gives width 256 and
  // height 128.
  static constexpr auto fields = std::make_tuple(
      engine::field("width", &CanvasSettings::width), engine::field("height", &CanvasSettings::height),
      engine::field("horizontalAlign", &CanvasSettings::horizontalAlign),
      engine::field("verticalAlign", &CanvasSettings::verticalAlign));
};

}  // namespace velloquin::model
