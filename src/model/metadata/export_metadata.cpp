/*
 * Converts settings and bounds plans into the records that an export's metadata stores. The
 * functions keep no state: each builds a fresh value from its input, and only the processing
 * conversion calls another, to spell the key colour as text. Whether the shared bounds members are
 * filled depends on the plan pointer the caller passes.
 */
#include "model/metadata/export_metadata.hpp"

namespace velloquin::model {

std::string rgb_hex_text(const RgbColor& color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (std::uint8_t channel : {color.r, color.g, color.b}) {
    // High nibble first, then low, so a channel of 10 gives "0A" with its zero; 255, 128, 0 gives
    // "#FF8000".
    out.push_back(kDigits[channel >> 4]);
    out.push_back(kDigits[channel & 0x0F]);
  }
  return out;
}

ExportProcessingSettings export_processing_settings(const ProcessingSettings& settings) {
  return ExportProcessingSettings{
      .enabled = settings.enabled,
      .algorithmVersion = kBoundsAlgorithmVersion,
      .target = settings.target,
      .targetHex = rgb_hex_text(settings.target),
      .tolerance = settings.tolerance,
      .edgeSoftness = settings.edgeSoftness,
      .spillSuppression = settings.spillSuppression,
  };
}

ExportBoundsSettings export_bounds_settings(const BoundsSettings& settings,
                                            const BoundsAnalysisResult* plan) {
  ExportBoundsSettings out{
      .enabled = settings.enabled,
      .algorithmVersion = kBoundsAlgorithmVersion,
      .alphaThreshold = settings.alphaThreshold,
      .sharedTrim = settings.sharedTrim,
      .padding = settings.padding,
      .motionMode = settings.motionMode,
  };
  // The pointer alone decides, not settings.enabled: with a null plan the three members stay empty
  // even if enabled is true.
  if (plan != nullptr) {
    out.unionBounds = plan->unionBounds;
    out.sharedCrop = plan->sharedCrop;
    out.sharedTargetAnchor = plan->sharedTargetAnchor;
  }
  return out;
}

ExportFrameBounds export_frame_bounds(const FrameBoundsPlan& plan) {
  return ExportFrameBounds{
      .empty = plan.empty,
      .qualifyingPixelCount = plan.qualifyingPixelCount,
      .contentBoundsSource = plan.contentBounds,
      .frameAnchorSource = plan.frameAnchor,
      .translationSource = plan.translation,
      .transformedBounds = plan.transformedBounds,
      .transformedAnchor = plan.transformedAnchor,
      .warnings = plan.warnings,
      .clipping = plan.wouldClip,
  };
}

}  // namespace velloquin::model
