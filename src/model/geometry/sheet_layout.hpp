#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// The computed grid of a sprite sheet (built by limits::validate_sheet_layout). It lives with the records
// because the export result carries it.
struct SheetLayout {
  std::uint32_t rows{};
  // The columns actually used: the smaller of the frame count and the requested columns.
  std::uint32_t columns{};
  std::uint32_t width{};
  std::uint32_t height{};
  bool exceedsCommonTextureLimit{};

  friend bool operator==(const SheetLayout&, const SheetLayout&) = default;
};

template <>
struct RecordTraits<SheetLayout> {
  static constexpr std::string_view name = "SheetLayout";
  static constexpr auto fields = std::make_tuple(
      engine::field("rows", &SheetLayout::rows), engine::field("columns", &SheetLayout::columns),
      engine::field("width", &SheetLayout::width), engine::field("height", &SheetLayout::height),
      engine::field("exceedsCommonTextureLimit", &SheetLayout::exceedsCommonTextureLimit));
};

}  // namespace velloquin::model
