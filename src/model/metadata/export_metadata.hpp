#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/bounds/bounds_warning_code.hpp"
#include "model/geometry/int_rect.hpp"
#include "model/settings/bounds_settings.hpp"
#include "model/settings/rgb_color.hpp"

namespace velloquin::model {

// The constants every metadata document carries.
inline constexpr std::uint32_t kExportMetadataSchemaVersion = 4;
inline constexpr std::string_view kExportMetadataApplication = "Velloquin";
inline constexpr std::string_view kExportMetadataApplicationVersion = "0.1.0";

// The export's colour-key settings with the algorithm version and the key colour as text added.
struct ExportProcessingSettings {
  bool enabled{};
  // Always kBoundsAlgorithmVersion.
  std::uint32_t algorithmVersion{};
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
  // Always kBoundsAlgorithmVersion.
  std::uint32_t algorithmVersion{};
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
  // Always kExportMetadataSchemaVersion.
  std::uint32_t schemaVersion{};
  // Always kExportMetadataApplication.
  std::string application{};
  // Always kExportMetadataApplicationVersion.
  std::string applicationVersion{};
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

}  // namespace velloquin::model
