#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/engine/descriptor.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/settings/bounds_settings.hpp"
#include "model/settings/canvas_settings.hpp"
#include "model/settings/processing_settings.hpp"
#include "model/settings/sheet_settings.hpp"

namespace velloquin::model {

// The argument of export_frames.
struct ExportRequest {
  // Registered for cancellation and named in progress events.
  std::string jobId{};
  // The destination folder.
  std::string destinationPath{};
  // The export name, before validation and sanitising.
  std::string baseName{};
  // The name of the source media, written into the metadata.
  std::string sourceName{};
  // The included ones are exported.
  std::vector<FrameInfo> frames{};
  CanvasSettings canvas{};
  SheetSettings sheet{};
  ProcessingSettings processing{};
  BoundsSettings bounds{};
  // Write the frame PNGs.
  bool exportSequence{};
  // Write the sprite sheet.
  bool exportSheet{};
  double previewFps{};
  double exportFps{};
  // Existing outputs may be replaced.
  bool overwrite{};

  friend bool operator==(const ExportRequest&, const ExportRequest&) = default;
};

template <>
struct RecordTraits<ExportRequest> {
  static constexpr std::string_view name = "ExportRequest";
  static constexpr auto fields = std::make_tuple(
      engine::field("jobId", &ExportRequest::jobId),
      engine::field("destinationPath", &ExportRequest::destinationPath),
      engine::field("baseName", &ExportRequest::baseName),
      engine::field("sourceName", &ExportRequest::sourceName),
      engine::field("frames", &ExportRequest::frames), engine::field("canvas", &ExportRequest::canvas),
      engine::field("sheet", &ExportRequest::sheet), engine::field("processing", &ExportRequest::processing),
      engine::field("bounds", &ExportRequest::bounds),
      engine::field("exportSequence", &ExportRequest::exportSequence),
      engine::field("exportSheet", &ExportRequest::exportSheet),
      engine::field("previewFps", &ExportRequest::previewFps),
      engine::field("exportFps", &ExportRequest::exportFps),
      engine::field("overwrite", &ExportRequest::overwrite));
};

}  // namespace velloquin::model
