#pragma once

#include <cstdint>

namespace velloquin::model {

// The pixel size of one source file as a project stores it (one entry per source path).
struct SourceDimensions {
  std::uint32_t width{};
  std::uint32_t height{};

  friend bool operator==(const SourceDimensions&, const SourceDimensions&) = default;
};

}  // namespace velloquin::model
