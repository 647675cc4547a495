/*
 * Checks the model records and enum text tables, mostly while compiling. The static assertions
 * hold that the listed records are aggregates and that each listed text table follows its enum's
 * numeric order, so a break in either stops the build before a test can run. The run-time tests
 * cover what is left: how strictly text is matched to an enumerator, how an import result's kind
 * follows the alternative it holds, and that equality notices a change in a single member.
 */
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

#include "model/bounds/bounds_analysis_result.hpp"
#include "model/bounds/bounds_warning_code.hpp"
#include "model/bounds/frame_bounds_plan.hpp"
#include "model/enum_text.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/geometry/int_rect.hpp"
#include "model/geometry/sheet_layout.hpp"
#include "model/geometry/source_dimensions.hpp"
#include "model/metadata/export_metadata.hpp"
#include "model/probe/probe_result.hpp"
#include "model/requests/bounds_analysis_request.hpp"
#include "model/requests/export_request.hpp"
#include "model/requests/extraction_request.hpp"
#include "model/requests/import_request.hpp"
#include "model/requests/pixel_sample_request.hpp"
#include "model/requests/preview_processing_request.hpp"
#include "model/requests/project_stamp.hpp"
#include "model/results/export_result.hpp"
#include "model/results/extraction_result.hpp"
#include "model/results/health_report.hpp"
#include "model/results/import_result.hpp"
#include "model/results/pixel_sample.hpp"
#include "model/results/preview_result.hpp"
#include "model/results/progress_event.hpp"
#include "model/results/tool_status.hpp"
#include "model/results/video_info.hpp"
#include "model/settings/bounds_settings.hpp"
#include "model/settings/canvas_settings.hpp"
#include "model/settings/processing_settings.hpp"
#include "model/settings/rgb_color.hpp"
#include "model/settings/sheet_settings.hpp"

namespace velloquin::model {
namespace {

// The JSON engine builds records member by member in declaration order, so every record must stay a plain
// aggregate.
template <class... T>
constexpr bool all_aggregates = (std::is_aggregate_v<T> && ...);

// The fold joins the types with &&, so one type that gains a constructor, a private member or a
// virtual function makes the whole assertion false. The failure does not say which type it was;
// splitting the list is a quick way to find it.
static_assert(
    all_aggregates<IntRect, IntPoint, RgbColor, SourceDimensions, FrameInfo, CanvasSettings, SheetSettings,
                   ProcessingSettings, BoundsSettings, SheetLayout, FrameBoundsPlan, BoundsAnalysisResult,
                   PixelSampleRequest, ImportRequest, ExtractionRequest, BoundsAnalysisRequest,
                   PreviewProcessingRequest, ExportRequest, ProjectStamp, VideoInfo, ToolStatus, HealthReport,
                   ImportedImageSequence, ImportedVideo, ImportResult, ExportResult, ProgressEvent,
                   ExtractionResult, PreviewResult, PixelSample, ExportProcessingSettings,
                   ExportBoundsSettings, ExportFrameBounds, ExportMetadataFrame, ExportMetadataDocument,
                   ProbeStream, ProbeFormat, ProbeResult>);

// Each switch names every enumerator, so the compiler's exhaustiveness warning fires when one is added
// without its text; the table check then fails until the table lists it in order.
template <class E>
constexpr bool table_matches(std::initializer_list<std::string_view> texts) {
  // Sizes are compared first so that the index used in the loop cannot run past the end of the
  // table.
  if (EnumTraits<E>::texts.size() != texts.size()) return false;
  std::size_t i = 0;
  for (std::string_view text : texts) {
    // An entry's value must equal its position. For HorizontalAlign, "center" is the second text,
    // so its entry must hold the value 1.
    if (static_cast<std::size_t>(EnumTraits<E>::texts[i].value) != i ||
        EnumTraits<E>::texts[i].text != text) {
      return false;
    }
    // Checks the lookups as well as the table, in both directions. Text that is not found gives an
    // empty result, which compares unequal to the enumerator and so fails too.
    if (enum_text(static_cast<E>(i)) != text || enum_from_text<E>(text) != static_cast<E>(i)) return false;
    ++i;
  }
  return true;
}

static_assert(table_matches<HorizontalAlign>({"left", "center", "right"}));
static_assert(table_matches<VerticalAlign>({"top", "center", "bottom"}));
static_assert(table_matches<MotionMode>({"preserveSourceMotion", "stabilizeBottomCenter",
                                         "stabilizeCenter"}));
static_assert(table_matches<BoundsWarningCode>({"empty", "touches_edge", "size_outlier", "anchor_outlier",
                                                "dominates_union", "would_clip"}));
static_assert(table_matches<ImportedSourceKind>({"image_sequence", "video"}));

constexpr int last_index(HorizontalAlign v) {
  switch (v) {
    case HorizontalAlign::left:
    case HorizontalAlign::center:
    case HorizontalAlign::right:
      return 2;
  }
  // Reached only by a value outside the named enumerators. With 1 added, as the assertions below
  // do, it gives 0 and cannot match a filled table.
  return -1;
}
constexpr int last_index(VerticalAlign v) {
  switch (v) {
    case VerticalAlign::top:
    case VerticalAlign::center:
    case VerticalAlign::bottom:
      return 2;
  }
  return -1;
}
constexpr int last_index(MotionMode v) {
  switch (v) {
    case MotionMode::preserveSourceMotion:
    case MotionMode::stabilizeBottomCenter:
    case MotionMode::stabilizeCenter:
      return 2;
  }
  return -1;
}
constexpr int last_index(BoundsWarningCode v) {
  switch (v) {
    case BoundsWarningCode::empty:
    case BoundsWarningCode::touches_edge:
    case BoundsWarningCode::size_outlier:
    case BoundsWarningCode::anchor_outlier:
    case BoundsWarningCode::dominates_union:
    case BoundsWarningCode::would_clip:
      return 5;
  }
  return -1;
}
// The argument is only a zero value to select the overload, since all the cases return the same
// last index. Here 2 + 1 must equal the table's 3 entries.
static_assert(last_index(HorizontalAlign{}) + 1 == kHorizontalAlignTexts.size());
static_assert(last_index(VerticalAlign{}) + 1 == kVerticalAlignTexts.size());
static_assert(last_index(MotionMode{}) + 1 == kMotionModeTexts.size());
// The last index is 5, so the table must hold 6 entries.
static_assert(last_index(BoundsWarningCode{}) + 1 == kBoundsWarningCodeTexts.size());

TEST(EnumText, MatchingIsExactAndCaseSensitive) {
  EXPECT_EQ(enum_from_text<HorizontalAlign>("center"), HorizontalAlign::center);
  EXPECT_FALSE(enum_from_text<HorizontalAlign>("Center"));
  EXPECT_FALSE(enum_from_text<HorizontalAlign>("center "));
  // The table's text is "would_clip"; a hyphen is not taken for the underscore.
  EXPECT_FALSE(enum_from_text<BoundsWarningCode>("would-clip"));
  EXPECT_FALSE(enum_from_text<MotionMode>(""));
  EXPECT_EQ(EnumTraits<MotionMode>::type_name, "MotionMode");
}

TEST(ImportedSource, KindFollowsTheAlternative) {
  ImportResult sequence{"/w", ImportedImageSequence{"frames", {"/a.png"}, {}}};
  ImportResult video{"/w", ImportedVideo{"/v.mp4", "v.mp4", VideoInfo{}}};
  EXPECT_EQ(imported_source_kind(sequence.source), ImportedSourceKind::image_sequence);
  EXPECT_EQ(imported_source_kind(video.source), ImportedSourceKind::video);
  // Both results share the workspace "/w", so the difference has to come from the source.
  EXPECT_NE(sequence, video);
}

TEST(Records, CompareMemberByMember) {
  FrameBoundsPlan plan{.frameIndex = 3, .empty = true, .warnings = {BoundsWarningCode::empty}};
  FrameBoundsPlan same = plan;
  EXPECT_EQ(plan, same);
  // Only this one member differs from the copy, which is enough to make the plans unequal.
  same.contentBounds = IntRect{0, 0, 1, 1};
  EXPECT_NE(plan, same);

  ProjectStamp stamp{.size = 0, .modifiedMillis = kUInt128Max, .contentHash = "cbf29ce484222325"};
  ProjectStamp other = stamp;
  // The maximum has all 128 bits set, so taking 1 away clears just the lowest bit. A comparison
  // that went through a double, or looked only at the upper half, would call the stamps equal.
  other.modifiedMillis -= 1;
  EXPECT_NE(stamp, other);
}

}  // namespace
}  // namespace velloquin::model
