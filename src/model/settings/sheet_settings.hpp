#pragma once

#include <cstdint>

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

}  // namespace velloquin::model
