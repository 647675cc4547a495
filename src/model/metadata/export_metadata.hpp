#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/identity.hpp"
#include "model/bounds/bounds_analysis_result.hpp"
#include "model/bounds/bounds_warning_code.hpp"
#include "model/bounds/frame_bounds_plan.hpp"
#include "model/engine/descriptor.hpp"
#include "model/geometry/int_rect.hpp"
#include "model/settings/bounds_settings.hpp"
#include "model/settings/processing_settings.hpp"
#include "model/settings/rgb_color.hpp"

namespace velloquin::model {

// The constants every metadata document carries.
inline constexpr std::uint32_t kExportMetadataSchemaVersion = 4;
inline constexpr std::string_view kExportMetadataApplication = "Velloquin";

// The export's colour-key settings with the algorithm version and the key colour as text added.
struct ExportProcessingSettings {
  bool enabled{};
  std::uint32_t algorithmVersion{kBoundsAlgorithmVersion};
  RgbColor target{};
  // "#RRGGBB", upper-case hexadecimal.
  std::string targetHex{};
  std::uint8_t tolerance{};
  std::uint8_t edgeSoftness{};
  std::uint8_t spillSuppression{};

  friend bool operator==(const ExportProcessingSettings&, const ExportProcessingSettings&) = default;
};

// The export's bounds settings with the algorithm version and the shared plan added. The three plan members
// are all present when bounds are on and all absent when off.
struct ExportBoundsSettings {
  bool enabled{};
  std::uint32_t algorithmVersion{kBoundsAlgorithmVersion};
  std::uint8_t alphaThreshold{};
  bool sharedTrim{};
  std::uint32_t padding{};
  MotionMode motionMode{};
  std::optional<IntRect> unionBounds{};
  std::optional<IntRect> sharedCrop{};
  std::optional<IntPoint> sharedTargetAnchor{};

  friend bool operator==(const ExportBoundsSettings&, const ExportBoundsSettings&) = default;
};

// A frame's bounds plan as the metadata records it: the plan without frameIndex, four members under keys of
// their own (contentBoundsSource, frameAnchorSource, translationSource, clipping).
struct ExportFrameBounds {
  bool empty{};
  std::uint64_t qualifyingPixelCount{};
  std::optional<IntRect> contentBoundsSource{};
  std::optional<IntPoint> frameAnchorSource{};
  IntPoint translationSource{};
  std::optional<IntRect> transformedBounds{};
  std::optional<IntPoint> transformedAnchor{};
  std::vector<BoundsWarningCode> warnings{};
  bool clipping{};

  friend bool operator==(const ExportFrameBounds&, const ExportFrameBounds&) = default;
};

// One exported frame: its cell on the sheet, where its fitted content sits and at which scale.
struct ExportMetadataFrame {
  // Position in the export from 0; the sequence's file name carries order + 1.
  std::uint64_t order{};
  double sourceTimestampSeconds{};
  // The last component of the frame's verified path ("frame.png" when that name is not valid Unicode).
  std::string sourcePath{};
  // The cell: x = margin + (order mod columns) × (canvasWidth + padding), y likewise by rows.
  std::uint32_t x{};
  std::uint32_t y{};
  std::uint32_t width{};
  std::uint32_t height{};
  std::uint32_t sourceWidth{};
  std::uint32_t sourceHeight{};
  std::uint32_t contentX{};
  std::uint32_t contentY{};
  std::uint32_t contentWidth{};
  std::uint32_t contentHeight{};
  // The fitting scale is scaleNumerator / scaleDenominator.
  std::uint32_t scaleNumerator{};
  std::uint32_t scaleDenominator{};
  // Absent when bounds are off.
  std::optional<ExportFrameBounds> bounds{};

  friend bool operator==(const ExportMetadataFrame&, const ExportMetadataFrame&) = default;
};

// The "<name>.json" document written beside every export. Written only, never read back.
struct ExportMetadataDocument {
  // The constants start out set, so a document built member by member cannot leave them empty.
  std::uint32_t schemaVersion{kExportMetadataSchemaVersion};
  std::string application{kExportMetadataApplication};
  std::string applicationVersion{config::kVersion};
  std::string originalSourceName{};
  std::uint32_t canvasWidth{};
  std::uint32_t canvasHeight{};
  std::uint32_t rows{};
  // The columns actually used, not the columns requested.
  std::uint32_t columns{};
  std::uint32_t padding{};
  std::uint32_t margin{};
  double previewFps{};
  double exportFps{};
  ExportProcessingSettings processing{};
  ExportBoundsSettings bounds{};
  // In export order.
  std::vector<ExportMetadataFrame> frames{};

  friend bool operator==(const ExportMetadataDocument&, const ExportMetadataDocument&) = default;
};

// "#RRGGBB": two upper-case hexadecimal digits each for r, g and b, zero-padded.
std::string rgb_hex_text(const RgbColor& color);

// The request's colour-key settings as the metadata records them.
ExportProcessingSettings export_processing_settings(const ProcessingSettings& settings);

// The request's bounds settings as the metadata records them. `plan` is the export's own bounds plan when
// bounds were applied, and null otherwise: the three shared members are then all absent.
ExportBoundsSettings export_bounds_settings(const BoundsSettings& settings, const BoundsAnalysisResult* plan);

// A frame's plan as the metadata records it: without frameIndex, four members renamed.
ExportFrameBounds export_frame_bounds(const FrameBoundsPlan& plan);

// Written only, in the indented style; the system never reads the document back.
template <>
struct RecordTraits<ExportProcessingSettings> {
  static constexpr std::string_view name = "ExportProcessingSettings";
  static constexpr auto fields =
      std::make_tuple(engine::field("enabled", &ExportProcessingSettings::enabled),
                      engine::field("algorithmVersion", &ExportProcessingSettings::algorithmVersion),
                      engine::field("target", &ExportProcessingSettings::target),
                      engine::field("targetHex", &ExportProcessingSettings::targetHex),
                      engine::field("tolerance", &ExportProcessingSettings::tolerance),
                      engine::field("edgeSoftness", &ExportProcessingSettings::edgeSoftness),
                      engine::field("spillSuppression", &ExportProcessingSettings::spillSuppression));
};

template <>
struct RecordTraits<ExportBoundsSettings> {
  static constexpr std::string_view name = "ExportBoundsSettings";
  static constexpr auto fields =
      std::make_tuple(engine::field("enabled", &ExportBoundsSettings::enabled),
                      engine::field("algorithmVersion", &ExportBoundsSettings::algorithmVersion),
                      engine::field("alphaThreshold", &ExportBoundsSettings::alphaThreshold),
                      engine::field("sharedTrim", &ExportBoundsSettings::sharedTrim),
                      engine::field("padding", &ExportBoundsSettings::padding),
                      engine::field("motionMode", &ExportBoundsSettings::motionMode),
                      engine::field("unionBounds", &ExportBoundsSettings::unionBounds),
                      engine::field("sharedCrop", &ExportBoundsSettings::sharedCrop),
                      engine::field("sharedTargetAnchor", &ExportBoundsSettings::sharedTargetAnchor));
};

template <>
struct RecordTraits<ExportFrameBounds> {
  static constexpr std::string_view name = "ExportFrameBounds";
  static constexpr auto fields =
      std::make_tuple(engine::field("empty", &ExportFrameBounds::empty),
                      engine::field("qualifyingPixelCount", &ExportFrameBounds::qualifyingPixelCount),
                      engine::field("contentBoundsSource", &ExportFrameBounds::contentBoundsSource),
                      engine::field("frameAnchorSource", &ExportFrameBounds::frameAnchorSource),
                      engine::field("translationSource", &ExportFrameBounds::translationSource),
                      engine::field("transformedBounds", &ExportFrameBounds::transformedBounds),
                      engine::field("transformedAnchor", &ExportFrameBounds::transformedAnchor),
                      engine::field("warnings", &ExportFrameBounds::warnings),
                      engine::field("clipping", &ExportFrameBounds::clipping));
};

template <>
struct RecordTraits<ExportMetadataFrame> {
  static constexpr std::string_view name = "ExportMetadataFrame";
  static constexpr auto fields = std::make_tuple(
      engine::field("order", &ExportMetadataFrame::order),
      engine::field("sourceTimestampSeconds", &ExportMetadataFrame::sourceTimestampSeconds),
      engine::field("sourcePath", &ExportMetadataFrame::sourcePath),
      engine::field("x", &ExportMetadataFrame::x), engine::field("y", &ExportMetadataFrame::y),
      engine::field("width", &ExportMetadataFrame::width),
      engine::field("height", &ExportMetadataFrame::height),
      engine::field("sourceWidth", &ExportMetadataFrame::sourceWidth),
      engine::field("sourceHeight", &ExportMetadataFrame::sourceHeight),
      engine::field("contentX", &ExportMetadataFrame::contentX),
      engine::field("contentY", &ExportMetadataFrame::contentY),
      engine::field("contentWidth", &ExportMetadataFrame::contentWidth),
      engine::field("contentHeight", &ExportMetadataFrame::contentHeight),
      engine::field("scaleNumerator", &ExportMetadataFrame::scaleNumerator),
      engine::field("scaleDenominator", &ExportMetadataFrame::scaleDenominator),
      engine::field("bounds", &ExportMetadataFrame::bounds));
};

template <>
struct RecordTraits<ExportMetadataDocument> {
  static constexpr std::string_view name = "ExportMetadataDocument";
  static constexpr auto fields =
      std::make_tuple(engine::field("schemaVersion", &ExportMetadataDocument::schemaVersion),
                      engine::field("application", &ExportMetadataDocument::application),
                      engine::field("applicationVersion", &ExportMetadataDocument::applicationVersion),
                      engine::field("originalSourceName", &ExportMetadataDocument::originalSourceName),
                      engine::field("canvasWidth", &ExportMetadataDocument::canvasWidth),
                      engine::field("canvasHeight", &ExportMetadataDocument::canvasHeight),
                      engine::field("rows", &ExportMetadataDocument::rows),
                      engine::field("columns", &ExportMetadataDocument::columns),
                      engine::field("padding", &ExportMetadataDocument::padding),
                      engine::field("margin", &ExportMetadataDocument::margin),
                      engine::field("previewFps", &ExportMetadataDocument::previewFps),
                      engine::field("exportFps", &ExportMetadataDocument::exportFps),
                      engine::field("processing", &ExportMetadataDocument::processing),
                      engine::field("bounds", &ExportMetadataDocument::bounds),
                      engine::field("frames", &ExportMetadataDocument::frames));
};

}  // namespace velloquin::model
