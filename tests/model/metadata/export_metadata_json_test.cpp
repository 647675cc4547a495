/*
 * Builds a complete metadata document in two variants, with and without bounds data, and compares
 * the serialized text character by character. document() assembles the records from fixed settings
 * and plans, while kHead and frame_text() supply the expected text that both variants share. A
 * change in key names, order, indentation or number format therefore fails here. The last test
 * covers constants, empty lists and colour text.
 */
#include "model/metadata/export_metadata_json.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "model/metadata/export_metadata.hpp"

namespace velloquin::model {
namespace {

// The numbers fit together: 64 by 48 scaled by 50/48 gives a height of 50 and a width of 66.67,
// kept as 66. Centring 66 in a width of 100 leaves (100 - 66) / 2 = 17 on the left, hence x + 17.
ExportMetadataFrame frame_at(std::uint64_t order, std::uint32_t x, std::uint32_t y) {
  return ExportMetadataFrame{.order = order,
                             .sourceTimestampSeconds = 0.04 * static_cast<double>(order),
                             .sourcePath = "000" + std::to_string(order + 1) + ".png",
                             .x = x,
                             .y = y,
                             .width = 100,
                             .height = 50,
                             .sourceWidth = 64,
                             .sourceHeight = 48,
                             .contentX = x + 17,
                             .contentY = y,
                             .contentWidth = 66,
                             .contentHeight = 50,
                             .scaleNumerator = 50,
                             .scaleDenominator = 48};
}

// Only the bounds data depends on the flag. Everything before it stays the same, so both expected
// texts can start with kHead.
ExportMetadataDocument document(bool bounds_on) {
  const ProcessingSettings processing{true, RgbColor{255, 128, 0}, 40, 10, 50};
  const BoundsSettings bounds{bounds_on, 1, true, 3, MotionMode::stabilizeBottomCenter};
  // The anchor is the bottom centre of the union: x = 2 + 40 / 2 = 22 and y = 3 + 30 = 33. The
  // crop starts at -1, so a negative coordinate is written too.
  const BoundsAnalysisResult plan{.unionBounds = IntRect{2, 3, 40, 30},
                                  .sharedCrop = IntRect{-1, 0, 46, 33},
                                  .sharedTargetAnchor = IntPoint{22, 33}};
  ExportMetadataDocument doc;
  // The quotes in the name check that strings are escaped on output.
  doc.originalSourceName = "clip \"take 2\".mp4";
  doc.canvasWidth = 100;
  doc.canvasHeight = 50;
  doc.rows = 1;
  doc.columns = 2;
  doc.padding = 2;
  doc.margin = 4;
  doc.previewFps = 12.0;
  // Infinity has no JSON form, so kHead expects null for exportFps while previewFps stays 12.0.
  doc.exportFps = std::numeric_limits<double>::infinity();
  doc.processing = export_processing_settings(processing);
  // Without a plan the union, crop and anchor are written as null, but the settings themselves
  // still appear.
  doc.bounds = export_bounds_settings(bounds, bounds_on ? &plan : nullptr);
  // The first frame starts at the margin, 4. The second starts after one frame width and the
  // padding: 4 + 100 + 2 = 106.
  doc.frames = {frame_at(0, 4, 4), frame_at(1, 106, 4)};
  if (bounds_on) {
    // The frame index 9 appears nowhere in the expected text, where order identifies a frame. The
    // transformed values are the source plus the translation minus the crop origin: x = 2 + 0 + 1
    // = 3, and the anchor moves from 22 to 23.
    doc.frames[0].bounds = export_frame_bounds(FrameBoundsPlan{.frameIndex = 9,
                                                               .empty = false,
                                                               .qualifyingPixelCount = 1200,
                                                               .contentBounds = IntRect{2, 3, 40, 30},
                                                               .frameAnchor = IntPoint{22, 33},
                                                               .translation = IntPoint{0, 0},
                                                               .transformedBounds = IntRect{3, 3, 40, 30},
                                                               .transformedAnchor = IntPoint{23, 33},
                                                               .warnings = {},
                                                               .wouldClip = false});
    // Members left out keep their defaults, which the expected text shows as a pixel count of 0
    // and null for the bounds and anchors. Designated initialisers must follow declaration order,
    // so a new member has to be added in its place.
    doc.frames[1].bounds = export_frame_bounds(
        FrameBoundsPlan{.frameIndex = 10,
                        .empty = true,
                        .translation = IntPoint{1, -2},
                        .warnings = {BoundsWarningCode::empty, BoundsWarningCode::would_clip},
                        .wouldClip = true});
  }
  return doc;
}

// Everything up to the bounds block, which both documents share.
constexpr std::string_view kHead =
    "{\n"
    "  \"schemaVersion\": 4,\n"
    "  \"application\": \"Velloquin\",\n"
    "  \"applicationVersion\": \"0.1.0\",\n"
    "  \"originalSourceName\": \"clip \\\"take 2\\\".mp4\",\n"
    "  \"canvasWidth\": 100,\n"
    "  \"canvasHeight\": 50,\n"
    "  \"rows\": 1,\n"
    "  \"columns\": 2,\n"
    "  \"padding\": 2,\n"
    "  \"margin\": 4,\n"
    "  \"previewFps\": 12.0,\n"
    "  \"exportFps\": null,\n"
    "  \"processing\": {\n"
    "    \"enabled\": true,\n"
    "    \"algorithmVersion\": 1,\n"
    "    \"target\": {\n"
    "      \"r\": 255,\n"
    "      \"g\": 128,\n"
    "      \"b\": 0\n"
    "    },\n"
    "    \"targetHex\": \"#FF8000\",\n"
    "    \"tolerance\": 40,\n"
    "    \"edgeSoftness\": 10,\n"
    "    \"spillSuppression\": 50\n"
    "  },\n";

// Returns one frame block without a trailing comma or newline, so the caller joins the blocks. The
// bounds text is inserted as it stands: either null, or an object whose inner lines already carry
// their full indentation.
std::string frame_text(std::string_view order, std::string_view timestamp, std::string_view name,
                       std::string_view x, std::string_view content_x, std::string_view bounds) {
  // The first piece is made a std::string because two string literals cannot be added with +.
  return std::string("    {\n") + "      \"order\": " + std::string(order) + ",\n" +
         "      \"sourceTimestampSeconds\": " + std::string(timestamp) + ",\n" + "      \"sourcePath\": \"" +
         std::string(name) + "\",\n" + "      \"x\": " + std::string(x) + ",\n" + "      \"y\": 4,\n" +
         "      \"width\": 100,\n" + "      \"height\": 50,\n" + "      \"sourceWidth\": 64,\n" +
         "      \"sourceHeight\": 48,\n" + "      \"contentX\": " + std::string(content_x) + ",\n" +
         "      \"contentY\": 4,\n" + "      \"contentWidth\": 66,\n" + "      \"contentHeight\": 50,\n" +
         "      \"scaleNumerator\": 50,\n" + "      \"scaleDenominator\": 48,\n" +
         "      \"bounds\": " + std::string(bounds) + "\n" + "    }";
}

TEST(ExportMetadataJson, BoundsOffWritesNullPlans) {
  // The settings are written in full even when bounds are disabled; only the three values taken
  // from the plan, and the bounds of each frame, become null.
  const std::string expected = std::string(kHead) +
                               "  \"bounds\": {\n"
                               "    \"enabled\": false,\n"
                               "    \"algorithmVersion\": 1,\n"
                               "    \"alphaThreshold\": 1,\n"
                               "    \"sharedTrim\": true,\n"
                               "    \"padding\": 3,\n"
                               "    \"motionMode\": \"stabilizeBottomCenter\",\n"
                               "    \"unionBounds\": null,\n"
                               "    \"sharedCrop\": null,\n"
                               "    \"sharedTargetAnchor\": null\n"
                               "  },\n"
                               "  \"frames\": [\n" +
                               frame_text("0", "0.0", "0001.png", "4", "21", "null") + ",\n" +
                               frame_text("1", "0.04", "0002.png", "106", "123", "null") +
                               "\n"
                               "  ]\n"
                               "}";
  const std::string written = serialize_export_metadata(document(false));
  EXPECT_EQ(written, expected);
  // States separately that the text ends at the brace, with no newline after it.
  EXPECT_EQ(written.back(), '}');
}

TEST(ExportMetadataJson, BoundsOnWritesThePlanUnderItsOwnKeys) {
  // Several keys differ from the member names: contentBounds, frameAnchor and translation gain the
  // suffix Source, and wouldClip becomes clipping. The first brace has no indentation because it
  // follows the key on the same line.
  const std::string first_bounds =
      "{\n"
      "        \"empty\": false,\n"
      "        \"qualifyingPixelCount\": 1200,\n"
      "        \"contentBoundsSource\": {\n"
      "          \"x\": 2,\n"
      "          \"y\": 3,\n"
      "          \"width\": 40,\n"
      "          \"height\": 30\n"
      "        },\n"
      "        \"frameAnchorSource\": {\n"
      "          \"x\": 22,\n"
      "          \"y\": 33\n"
      "        },\n"
      "        \"translationSource\": {\n"
      "          \"x\": 0,\n"
      "          \"y\": 0\n"
      "        },\n"
      "        \"transformedBounds\": {\n"
      "          \"x\": 3,\n"
      "          \"y\": 3,\n"
      "          \"width\": 40,\n"
      "          \"height\": 30\n"
      "        },\n"
      "        \"transformedAnchor\": {\n"
      "          \"x\": 23,\n"
      "          \"y\": 33\n"
      "        },\n"
      "        \"warnings\": [],\n"
      "        \"clipping\": false\n"
      "      }";
  // An empty frame still writes its translation, while its bounds and anchors are null. Warnings
  // are written as text codes in their stored order, one per line; the empty list of the first
  // frame stays on one line as [].
  const std::string second_bounds =
      "{\n"
      "        \"empty\": true,\n"
      "        \"qualifyingPixelCount\": 0,\n"
      "        \"contentBoundsSource\": null,\n"
      "        \"frameAnchorSource\": null,\n"
      "        \"translationSource\": {\n"
      "          \"x\": 1,\n"
      "          \"y\": -2\n"
      "        },\n"
      "        \"transformedBounds\": null,\n"
      "        \"transformedAnchor\": null,\n"
      "        \"warnings\": [\n"
      "          \"empty\",\n"
      "          \"would_clip\"\n"
      "        ],\n"
      "        \"clipping\": true\n"
      "      }";
  const std::string expected = std::string(kHead) +
                               "  \"bounds\": {\n"
                               "    \"enabled\": true,\n"
                               "    \"algorithmVersion\": 1,\n"
                               "    \"alphaThreshold\": 1,\n"
                               "    \"sharedTrim\": true,\n"
                               "    \"padding\": 3,\n"
                               "    \"motionMode\": \"stabilizeBottomCenter\",\n"
                               "    \"unionBounds\": {\n"
                               "      \"x\": 2,\n"
                               "      \"y\": 3,\n"
                               "      \"width\": 40,\n"
                               "      \"height\": 30\n"
                               "    },\n"
                               "    \"sharedCrop\": {\n"
                               "      \"x\": -1,\n"
                               "      \"y\": 0,\n"
                               "      \"width\": 46,\n"
                               "      \"height\": 33\n"
                               "    },\n"
                               "    \"sharedTargetAnchor\": {\n"
                               "      \"x\": 22,\n"
                               "      \"y\": 33\n"
                               "    }\n"
                               "  },\n"
                               "  \"frames\": [\n" +
                               frame_text("0", "0.0", "0001.png", "4", "21", first_bounds) + ",\n" +
                               frame_text("1", "0.04", "0002.png", "106", "123", second_bounds) +
                               "\n"
                               "  ]\n"
                               "}";
  EXPECT_EQ(serialize_export_metadata(document(true)), expected);
}

TEST(ExportMetadataJson, ConstantsAndKeyColourText) {
  // A document with nothing set must still carry the schema version, application name and version,
  // so callers need not fill them in.
  const ExportMetadataDocument empty;
  EXPECT_TRUE(
      serialize_export_metadata(empty).starts_with("{\n  \"schemaVersion\": 4,\n  \"application\": "
                                                   "\"Velloquin\",\n  \"applicationVersion\": \"0.1.0\",\n"));
  // The search text includes the closing brace, which proves that frames is the last key and that
  // an empty list takes no extra lines.
  EXPECT_NE(serialize_export_metadata(empty).find("  \"frames\": []\n}"), std::string::npos);
  // Each channel becomes two upper-case hex digits. Small values need the leading zero: 10 gives
  // 0A and 11 gives 0B, and without it the text would be shorter than six digits.
  EXPECT_EQ(rgb_hex_text(RgbColor{255, 128, 0}), "#FF8000");
  EXPECT_EQ(rgb_hex_text(RgbColor{0, 10, 11}), "#000A0B");
  EXPECT_EQ(rgb_hex_text(RgbColor{171, 205, 239}), "#ABCDEF");
  // The processing block must carry the same version number as the bounds constant, so a change to
  // that constant has to show in both blocks.
  EXPECT_EQ(export_processing_settings(ProcessingSettings{}).algorithmVersion, kBoundsAlgorithmVersion);
}

}  // namespace
}  // namespace velloquin::model
