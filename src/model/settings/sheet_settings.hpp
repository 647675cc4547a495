#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// The requested grid of the sprite sheet; the layout that follows from it is SheetLayout.
struct SheetSettings {
  std::uint32_t columns{};
  // Pixels between neighbouring cells.
  std::uint32_t padding{};
  // Pixels between the outer cells and the sheet's border.
  std::uint32_t margin{};

  friend bool operator==(const SheetSettings&, const SheetSettings&) = default;
};

template <>
struct RecordTraits<SheetSettings> {
  static constexpr std::string_view name = "SheetSettings";
  static constexpr auto fields = std::make_tuple(engine::field("columns", &SheetSettings::columns),
                                                 engine::field("padding", &SheetSettings::padding),
                                                 engine::field("margin", &SheetSettings::margin));
};

}  // namespace velloquin::model
