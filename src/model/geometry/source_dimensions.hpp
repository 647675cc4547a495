#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// The pixel size of one source file as a project stores it (one entry per source path).
struct SourceDimensions {
  std::uint32_t width{};
  std::uint32_t height{};

  friend bool operator==(const SourceDimensions&, const SourceDimensions&) = default;
};

template <>
struct RecordTraits<SourceDimensions> {
  static constexpr std::string_view name = "SourceDimensions";
  // Unknown keys are refused, in command arguments and in project files alike.
  static constexpr bool strict = true;
  static constexpr auto fields = std::make_tuple(engine::field("width", &SourceDimensions::width),
                                                 engine::field("height", &SourceDimensions::height));
};

}  // namespace velloquin::model
