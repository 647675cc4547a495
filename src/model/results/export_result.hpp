#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"
#include "model/geometry/sheet_layout.hpp"

namespace velloquin::model {

// The result of export_frames and the output of a completed batch job.
struct ExportResult {
  // The installed sprite sheet; absent when no sheet was exported.
  std::optional<std::string> sheetPath{};
  // The installed folder of frame images; absent when no frame sequence was exported.
  std::optional<std::string> framesDirectory{};
  std::string metadataPath{};
  SheetLayout layout{};
  // Frames exported.
  std::uint64_t frameCount{};

  friend bool operator==(const ExportResult&, const ExportResult&) = default;
};

template <>
struct RecordTraits<ExportResult> {
  static constexpr std::string_view name = "ExportResult";
  static constexpr auto fields = std::make_tuple(
      engine::field("sheetPath", &ExportResult::sheetPath),
      engine::field("framesDirectory", &ExportResult::framesDirectory),
      engine::field("metadataPath", &ExportResult::metadataPath),
      engine::field("layout", &ExportResult::layout), engine::field("frameCount", &ExportResult::frameCount));
};

}  // namespace velloquin::model
