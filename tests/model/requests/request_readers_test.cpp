/*
 * Tests how command arguments are read from JSON into request records, and the exact wording of
 * each refusal. Most requests are kept as two texts, an object with named members and an array in
 * declaration order, built from shared macros for the nested records. A case wraps such a text in
 * a payload, parses it, runs the reader for its command and turns the outcome into one string: the
 * record written back compactly, or the error. The later tests call the readers directly, for
 * payloads without the argument, plain text arguments, project stamps with 128-bit times, and the
 * agreement of the array and object readers.
 */
#include "model/requests/request_readers.hpp"

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "model/engine/record_writer.hpp"
#include "model/engine/text_reader.hpp"
#include "model/engine/tree_reader.hpp"
#include "model/record_checks.hpp"

namespace velloquin::model {
namespace {

using test::parse;

// Nested records, each in its object form and its positional form.
#define FRAME_OBJECT                                                                    \
  R"({"index":1,"path":"/w/frames/0002.png","thumbnailPath":"/w/thumbnails/0002.png",)" \
  R"("timestampSeconds":0.04,"included":true,"width":64,"height":48})"
// Positional elements follow declaration order: index, path, thumbnailPath, timestampSeconds,
// included, width, height. These are macros rather than constants so that neighbouring literals
// join into one larger text at compile time, and so that the same piece can be the search text for
// a replacement.
#define FRAME_ARRAY R"([1,"/w/frames/0002.png","/w/thumbnails/0002.png",0.04,true,64,48])"
#define PROCESSING_OBJECT \
  R"({"enabled":true,"target":{"r":255,"g":0,"b":255},"tolerance":40,"edgeSoftness":10,"spillSuppression":50})"
#define PROCESSING_ARRAY "[true,[255,0,255],40,10,50]"
#define BOUNDS_OBJECT \
  R"({"enabled":true,"alphaThreshold":1,"sharedTrim":true,"padding":2,"motionMode":"stabilizeBottomCenter"})"
#define BOUNDS_ARRAY R"([true,1,true,2,"stabilizeBottomCenter"])"
#define CANVAS_OBJECT R"({"width":128,"height":64,"horizontalAlign":"center","verticalAlign":"bottom"})"
#define CANVAS_ARRAY R"([128,64,"center","bottom"])"
#define SHEET_OBJECT R"({"columns":4,"padding":2,"margin":0})"
#define SHEET_ARRAY "[4,2,0]"
// Ten elements: frame 1, not empty, 12 qualifying pixels, content bounds at (1,2) sized 3 by 4,
// anchor (2,6), no translation, the same bounds and anchor after the transform, one warning, and
// false for wouldClip.
#define PLAN_ARRAY R"([1,false,12,[1,2,3,4],[2,6],[0,0],[1,2,3,4],[2,6],["touches_edge"],false])"
// Mixes the two forms inside one record: unionBounds and the anchor are arrays while sharedCrop is
// an object, so the form has to be chosen afresh at each nested record.
#define ANALYSIS_OBJECT                                                                                        \
  R"({"generationId":5,"sourceRevision":3,"algorithmVersion":1,"sourceWidth":64,"sourceHeight":48,)"           \
  R"("unionBounds":[1,2,3,4],"sharedCrop":{"x":0,"y":0,"width":64,"height":48},"sharedTargetAnchor":[32,48],)" \
  R"("frames":[)" PLAN_ARRAY R"(],"cacheHit":true})"

// The "version" key belongs to no member and is dropped without an error. The array form has no
// such freedom, because an extra element is refused.
constexpr std::string_view kPixelObject = R"({"framePath":"/w/frames/0002.png","x":1,"y":2,"version":3})";
constexpr std::string_view kPixelArray = R"(["/w/frames/0002.png",1,2])";
constexpr std::string_view kImportObject = R"({"paths":["/m/a.png","/m/b.png"]})";
// The outer array is the request and the inner one is its single member, the list of paths.
constexpr std::string_view kImportArray = R"([["/m/a.png","/m/b.png"]])";
// endSeconds and sourceFps are written as whole numbers although their members are floating point.
// They are accepted, and come back as 2.0 and 25.0.
constexpr std::string_view kExtractionObject =
    R"({"jobId":"job-1","sourcePath":"/m/clip.mp4","workspacePath":"/w","startSeconds":0.5,"endSeconds":2,)"
    R"("everyNth":1,"targetFps":12.5,"sourceFps":25})";
constexpr std::string_view kExtractionArray = R"(["job-1","/m/clip.mp4","/w",0.5,2,1,12.5,25])";
// The two frames use different forms within one list. The positional text below has them the other
// way round, so each form is read both first and second.
constexpr std::string_view kAnalysisRequestObject =
    R"({"generationId":7,"sourceRevision":3,"frames":[)" FRAME_OBJECT "," FRAME_ARRAY
    R"(],"processing":)" PROCESSING_OBJECT R"(,"bounds":)" BOUNDS_OBJECT "}";
constexpr std::string_view kAnalysisRequestArray =
    "[7,3,[" FRAME_ARRAY "," FRAME_OBJECT "]," PROCESSING_ARRAY "," BOUNDS_ARRAY "]";
constexpr std::string_view kPreviewObject =
    R"({"generationId":8,"sourceRevision":3,"frame":)" FRAME_OBJECT R"(,"processing":)" PROCESSING_OBJECT
    R"(,"bounds":)" BOUNDS_OBJECT R"(,"analysis":)" ANALYSIS_OBJECT "}";
// The analysis stays an object inside the positional request, so an array on the outside does not
// force arrays further in.
constexpr std::string_view kPreviewArray =
    "[8,3," FRAME_ARRAY "," PROCESSING_ARRAY "," BOUNDS_ARRAY "," ANALYSIS_OBJECT "]";
constexpr std::string_view kExportObject =
    R"({"jobId":"export-1","destinationPath":"/out","baseName":"hero run","sourceName":"clip.mp4","frames":[)" FRAME_ARRAY
    R"(],"canvas":)" CANVAS_OBJECT R"(,"sheet":)" SHEET_OBJECT R"(,"processing":)" PROCESSING_OBJECT
    R"(,"bounds":)" BOUNDS_OBJECT
    R"(,"exportSequence":true,"exportSheet":false,"previewFps":12,"exportFps":24.5,)"
    R"("overwrite":false})";
// Fourteen elements: nine up to the bounds, then the five plain values at the end. Adding one
// gives the "invalid length 15" case further down.
constexpr std::string_view kExportArray =
    R"(["export-1","/out","hero run","clip.mp4",[)" FRAME_OBJECT "]," CANVAS_ARRAY "," SHEET_ARRAY
    "," PROCESSING_ARRAY "," BOUNDS_ARRAY ",true,false,12,24.5,false]";
constexpr std::string_view kStampObject =
    R"({"size":1024,"modifiedMillis":1700000000000,"contentHash":"cbf29ce484222325"})";
constexpr std::string_view kStampArray = R"([1024,1700000000000,"cbf29ce484222325"])";

TEST(RequestReaders, EveryMemberRequiredAndPositionalLengths) {
  test::expect_members_required<PixelSampleRequest>(kPixelObject);
  test::expect_positional_lengths<PixelSampleRequest>(kPixelArray);
  test::expect_members_required<ImportRequest>(kImportObject);
  test::expect_positional_lengths<ImportRequest>(kImportArray);
  // targetFps here, and analysis in the preview check below, are named separately. They are the
  // two request members that RefusedArguments also shows being read from null.
  test::expect_members_required<ExtractionRequest>(kExtractionObject, {"targetFps"});
  test::expect_positional_lengths<ExtractionRequest>(kExtractionArray);
  test::expect_members_required<BoundsAnalysisRequest>(kAnalysisRequestObject);
  test::expect_positional_lengths<BoundsAnalysisRequest>(kAnalysisRequestArray);
  test::expect_members_required<PreviewProcessingRequest>(kPreviewObject, {"analysis"});
  test::expect_positional_lengths<PreviewProcessingRequest>(kPreviewArray);
  test::expect_members_required<ExportRequest>(kExportObject);
  test::expect_positional_lengths<ExportRequest>(kExportArray);
  test::expect_members_required<ProjectStamp>(kStampObject);
  test::expect_positional_lengths<ProjectStamp>(kStampArray);
}

// The record an argument reads as, written compact (the writer keeps declaration order), or the whole reply.
using Bind = std::string (*)(std::string_view command, const json::Value* payload);

// Taking the reader as a template argument turns each one into a plain function with the Bind
// signature. Readers that return different record types can then share one table of cases.
template <auto Read>
std::string bound(std::string_view command, const json::Value* payload) {
  auto r = Read(command, payload);
  // Success and failure both end up as a string, so a single comparison covers either. A written
  // record starts with a brace, which is how expected() tells the two apart.
  return r ? to_compact_json(*r) : r.error();
}

// The extra "other" key makes the reader find its argument by name. The request is pasted in as
// raw JSON, so it may be any value: "null" gives {"other":1,"request":null}.
std::string payload_with(std::string_view request) {
  return std::string(R"({"other":1,"request":)") + std::string(request) + "}";
}

struct BindCase {
  Bind bind;
  std::string_view command;
  // Owned rather than a view, because many cases build this text with replaced(), whose result is
  // a temporary.
  std::string request;  // the value under "request"
  std::string outcome;  // the record written compact, or the reason after the invalid-args prefix
};

std::string run(const BindCase& c) {
  // The reader gets only a pointer, so the parsed payload has to stay alive until the call
  // returns. What comes back is an independent string.
  const json::Value payload = parse(payload_with(c.request));
  return c.bind(c.command, &payload);
}

std::string expected(const BindCase& c) {
  // An outcome that starts with a brace is a record and is compared as it stands. Anything else is
  // taken as a reason and gets the prefix, so a reason must not begin with a brace.
  if (c.outcome.starts_with('{')) return c.outcome;
  return "invalid args `request` for command `" + std::string(c.command) + "`: " + c.outcome;
}

// These are function pointers fixed at compile time, so a test can also call them directly, as
// PayloadsWithoutTheArgument does.
constexpr auto kPixel = bound<read_sample_frame_pixel_request>;
constexpr auto kImport = bound<read_import_media_request>;
constexpr auto kExtract = bound<read_extract_frames_request>;
constexpr auto kAnalyze = bound<read_analyze_bounds_request>;
constexpr auto kPreview = bound<read_render_processed_preview_request>;
constexpr auto kExport = bound<read_export_frames_request>;

const std::string kFrameCompact =
    R"({"index":1,"path":"/w/frames/0002.png","thumbnailPath":"/w/thumbnails/0002.png",)"
    R"("timestampSeconds":0.04,"included":true,"width":64,"height":48})";
// The object form of these settings is already compact, in declaration order and free of
// floating-point members, so the input text serves as the expected output too. It is a std::string
// here so that it can be joined with + to other pieces.
const std::string kProcessingCompact = PROCESSING_OBJECT;
const std::string kBoundsCompact = BOUNDS_OBJECT;

TEST(RequestReaders, BothFormsReadTheSameRecord) {
  // No "version" here: the writer puts out only the record's own members.
  const std::string pixel = R"({"framePath":"/w/frames/0002.png","x":1,"y":2})";
  const std::string import = R"({"paths":["/m/a.png","/m/b.png"]})";
  // Floating-point members are written with a fraction even when whole, so the 2 and 25 of the
  // input are expected as 2.0 and 25.0.
  const std::string extraction =
      R"({"jobId":"job-1","sourcePath":"/m/clip.mp4","workspacePath":"/w","startSeconds":0.5,"endSeconds":2.0,)"
      R"("everyNth":1,"targetFps":12.5,"sourceFps":25.0})";
  // One input frame is an object and the other an array, yet both must come out as the same text.
  const std::string analysis = R"({"generationId":7,"sourceRevision":3,"frames":[)" + kFrameCompact + "," +
                               kFrameCompact + R"(],"processing":)" + kProcessingCompact + R"(,"bounds":)" +
                               kBoundsCompact + "}";
  // The writer always names members, so every nested array of the input turns into an object here:
  // the anchor [2,6] becomes {"x":2,"y":6}, and the ten-element plan gets its ten names.
  const std::string analysis_result =
      R"({"generationId":5,"sourceRevision":3,"algorithmVersion":1,"sourceWidth":64,"sourceHeight":48,)"
      R"("unionBounds":{"x":1,"y":2,"width":3,"height":4},"sharedCrop":{"x":0,"y":0,"width":64,"height":48},)"
      R"("sharedTargetAnchor":{"x":32,"y":48},"frames":[{"frameIndex":1,"empty":false,"qualifyingPixelCount":12,)"
      R"("contentBounds":{"x":1,"y":2,"width":3,"height":4},"frameAnchor":{"x":2,"y":6},"translation":{"x":0,"y":0},)"
      R"("transformedBounds":{"x":1,"y":2,"width":3,"height":4},"transformedAnchor":{"x":2,"y":6},)"
      R"("warnings":["touches_edge"],"wouldClip":false}],"cacheHit":true})";
  const std::string preview = R"({"generationId":8,"sourceRevision":3,"frame":)" + kFrameCompact +
                              R"(,"processing":)" + kProcessingCompact + R"(,"bounds":)" + kBoundsCompact +
                              R"(,"analysis":)" + analysis_result + "}";
  // previewFps goes in as 12 and comes out as 12.0, while the whole numbers inside the canvas and
  // sheet stay as they were because those members are integers.
  const std::string exported =
      R"({"jobId":"export-1","destinationPath":"/out","baseName":"hero run","sourceName":"clip.mp4","frames":[)" +
      kFrameCompact + R"(],"canvas":)" CANVAS_OBJECT R"(,"sheet":)" SHEET_OBJECT R"(,"processing":)" +
      kProcessingCompact + R"(,"bounds":)" + kBoundsCompact +
      R"(,"exportSequence":true,"exportSheet":false,"previewFps":12.0,"exportFps":24.5,"overwrite":false})";
  // Each pair shares one expected text, so the object and array forms are held to the same record
  // and not merely to being accepted.
  const BindCase cases[] = {
      {kPixel, "sample_frame_pixel", std::string(kPixelObject), pixel},
      {kPixel, "sample_frame_pixel", std::string(kPixelArray), pixel},
      {kImport, "import_media", std::string(kImportObject), import},
      {kImport, "import_media", std::string(kImportArray), import},
      {kExtract, "extract_frames", std::string(kExtractionObject), extraction},
      {kExtract, "extract_frames", std::string(kExtractionArray), extraction},
      {kAnalyze, "analyze_bounds", std::string(kAnalysisRequestObject), analysis},
      {kAnalyze, "analyze_bounds", std::string(kAnalysisRequestArray), analysis},
      {kPreview, "render_processed_preview", std::string(kPreviewObject), preview},
      {kPreview, "render_processed_preview", std::string(kPreviewArray), preview},
      {kExport, "export_frames", std::string(kExportObject), exported},
      {kExport, "export_frames", std::string(kExportArray), exported},
  };
  for (const BindCase& c : cases) EXPECT_EQ(run(c), expected(c)) << c.request;
}

// `text` with its first `from` replaced.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  const std::size_t at = out.find(from);
  // A search text that no longer occurs fails the test instead of silently leaving the input
  // unchanged. EXPECT is used because the fatal ASSERT forms need a function that returns void.
  EXPECT_NE(at, std::string::npos) << from;
  // Without this guard, replace() would throw for a position past the end. Only the first match
  // changes, so callers include the member's name or a bracket in the search text where the bare
  // value could also occur earlier.
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

// Type and range are refused in different words. For a u32, 1.0 and "5" have the wrong type, while
// -1 and 4294967296, one past the largest u32, are integers with an invalid value. Some rows are
// edge cases that succeed, marked by an outcome that starts with a brace: an empty path list, a
// repeated key where the last value wins, and null for targetFps or analysis.
TEST(RequestReaders, RefusedArguments) {
  // Only the last element, wouldClip, is left out. The bounds and anchors are null, which those
  // members accept, so reading gets through all nine elements and the length is what is refused.
  const std::string nine_element_plan = R"([1,false,12,null,null,[0,0],null,null,[]])";
  // When several things are wrong, the order of checks decides the message. A bad value wins over
  // a missing member: with jobId removed and frames set to 1, the 1 is reported. Of two missing
  // members the one declared first is named, so everyNth comes before sourceFps. In arrays a bad
  // element wins over the length: [5] complains about the 5, not about having one element instead
  // of three. An object given for an enum is looked into: {"center":1} is refused for its 1, and
  // {} for not having a single key.
  const BindCase cases[] = {
      // sample_frame_pixel
      {kPixel, "sample_frame_pixel", R"({"framePath":"/f","x":1})", "missing field `y`"},
      {kPixel, "sample_frame_pixel", R"({"framePath":"/f","x":1.0,"y":2})",
       "invalid type: floating point `1.0`, expected u32"},
      {kPixel, "sample_frame_pixel", R"({"framePath":"/f","x":-1,"y":2})",
       "invalid value: integer `-1`, expected u32"},
      {kPixel, "sample_frame_pixel", R"({"framePath":"/f","x":4294967296,"y":2})",
       "invalid value: integer `4294967296`, expected u32"},
      {kPixel, "sample_frame_pixel", R"({"framePath":"/f","x":"5","y":2})",
       "invalid type: string \"5\", expected u32"},
      // Of two bad values the smaller key is reported, whatever the order of the message.
      {kPixel, "sample_frame_pixel", R"({"y":"b","x":"a","framePath":"/f"})",
       "invalid type: string \"a\", expected u32"},
      {kPixel, "sample_frame_pixel", R"({"framePath":"/f","x":1,"y":2,"x":3})",
       R"({"framePath":"/f","x":3,"y":2})"},
      {kPixel, "sample_frame_pixel", R"(["/f",1,2,3])", "invalid length 4, expected fewer elements in array"},
      {kPixel, "sample_frame_pixel", R"(["/f",1])",
       "invalid length 2, expected struct PixelSampleRequest with 3 elements"},
      {kPixel, "sample_frame_pixel", "[5]", "invalid type: integer `5`, expected a string"},
      {kPixel, "sample_frame_pixel", R"("x")",
       "invalid type: string \"x\", expected struct PixelSampleRequest"},
      // import_media
      {kImport, "import_media", R"({"paths":[]})", R"({"paths":[]})"},
      {kImport, "import_media", "{}", "missing field `paths`"},
      {kImport, "import_media", R"({"paths":"/m/a.png"})",
       "invalid type: string \"/m/a.png\", expected a sequence"},
      {kImport, "import_media", R"({"paths":["/m/a.png",1]})",
       "invalid type: integer `1`, expected a string"},
      {kImport, "import_media", "[]", "invalid length 0, expected struct ImportRequest with 1 element"},
      {kImport, "import_media", "[[],[]]", "invalid length 2, expected fewer elements in array"},
      // extract_frames
      {kExtract, "extract_frames",
       replaced(replaced(kExtractionObject, R"("everyNth":1,)", ""), R"(,"sourceFps":25)", ""),
       "missing field `everyNth`"},
      {kExtract, "extract_frames",
       replaced(replaced(kExtractionObject, R"("jobId":"job-1",)", ""), R"(,"sourceFps":25)", ""),
       "missing field `jobId`"},
      {kExtract, "extract_frames", replaced(kExtractionObject, "12.5", "null"),
       R"({"jobId":"job-1","sourcePath":"/m/clip.mp4","workspacePath":"/w","startSeconds":0.5,"endSeconds":2.0,)"
       R"("everyNth":1,"targetFps":null,"sourceFps":25.0})"},
      {kExtract, "extract_frames", replaced(kExtractionObject, "12.5", R"("30")"),
       "invalid type: string \"30\", expected f64"},
      {kExtract, "extract_frames", replaced(kExtractionObject, R"("everyNth":1)", R"("everyNth":1.5)"),
       "invalid type: floating point `1.5`, expected u32"},
      {kExtract, "extract_frames", replaced(kExtractionObject, R"("everyNth":1)", R"("everyNth":-2)"),
       "invalid value: integer `-2`, expected u32"},
      {kExtract, "extract_frames", R"(["job-1","/m/clip.mp4","/w",0.5,2,1,null])",
       "invalid length 7, expected struct ExtractionRequest with 8 elements"},
      {kExtract, "extract_frames", R"(["job-1","/m/clip.mp4","/w",0.5,2,1,null,25])",
       R"({"jobId":"job-1","sourcePath":"/m/clip.mp4","workspacePath":"/w","startSeconds":0.5,"endSeconds":2.0,)"
       R"("everyNth":1,"targetFps":null,"sourceFps":25.0})"},
      // analyze_bounds
      {kAnalyze, "analyze_bounds",
       replaced(kAnalysisRequestObject, R"("generationId":7)", R"("generationId":-1)"),
       "invalid value: integer `-1`, expected u64"},
      {kAnalyze, "analyze_bounds",
       replaced(kAnalysisRequestObject, R"("generationId":7)", R"("generationId":3.0)"),
       "invalid type: floating point `3.0`, expected u64"},
      {kAnalyze, "analyze_bounds", replaced(kAnalysisRequestObject, "stabilizeBottomCenter", "stabilize"),
       "unknown variant `stabilize`, expected one of `preserveSourceMotion`, `stabilizeBottomCenter`, "
       "`stabilizeCenter`"},
      {kAnalyze, "analyze_bounds", replaced(kAnalysisRequestObject, "[" FRAME_OBJECT, R"(["frame")"),
       "invalid type: string \"frame\", expected struct FrameInfo"},
      {kAnalyze, "analyze_bounds", replaced(kAnalysisRequestObject, R"({"r":255,"g":0,"b":255})", "true"),
       "invalid type: boolean `true`, expected struct RgbColor"},
      {kAnalyze, "analyze_bounds",
       replaced(kAnalysisRequestObject, R"("tolerance":40)", R"("tolerance":256)"),
       "invalid value: integer `256`, expected u8"},
      {kAnalyze, "analyze_bounds", replaced(kAnalysisRequestArray, BOUNDS_ARRAY, BOUNDS_ARRAY ",0"),
       "invalid length 6, expected fewer elements in array"},
      {kAnalyze, "analyze_bounds", replaced(kAnalysisRequestArray, BOUNDS_ARRAY, "[true,1,true,2]"),
       "invalid length 4, expected struct BoundsSettings with 5 elements"},
      // render_processed_preview
      {kPreview, "render_processed_preview", replaced(kPreviewObject, R"(["touches_edge"])", R"(["Empty"])"),
       "unknown variant `Empty`, expected one of `empty`, `touches_edge`, `size_outlier`, `anchor_outlier`, "
       "`dominates_union`, `would_clip`"},
      {kPreview, "render_processed_preview", replaced(kPreviewObject, "[" PLAN_ARRAY "]", R"(["plan"])"),
       "invalid type: string \"plan\", expected struct FrameBoundsPlan"},
      {kPreview, "render_processed_preview", replaced(kPreviewArray, "]," ANALYSIS_OBJECT "]", "],null]"),
       R"({"generationId":8,"sourceRevision":3,"frame":)" + kFrameCompact + R"(,"processing":)" +
           kProcessingCompact + R"(,"bounds":)" + kBoundsCompact + R"(,"analysis":null})"},
      {kPreview, "render_processed_preview", replaced(kPreviewObject, PLAN_ARRAY, nine_element_plan),
       "invalid length 9, expected struct FrameBoundsPlan with 10 elements"},
      {kPreview, "render_processed_preview", replaced(kPreviewObject, R"(,"cacheHit":true)", ""),
       "missing field `cacheHit`"},
      {kPreview, "render_processed_preview",
       replaced(kPreviewObject, R"("sharedTargetAnchor":[32,48])", R"("sharedTargetAnchor":null)"),
       "invalid type: null, expected struct IntPoint"},
      {kPreview, "render_processed_preview",
       replaced(kPreviewObject, R"("analysis":)" ANALYSIS_OBJECT, R"("analysis":"none")"),
       "invalid type: string \"none\", expected struct BoundsAnalysisResult"},
      {kPreview, "render_processed_preview", replaced(kPreviewArray, "[8,3,", "[8,3,7,"),
       "invalid type: integer `7`, expected struct FrameInfo"},
      // export_frames
      {kExport, "export_frames", replaced(kExportObject, "[" FRAME_ARRAY "]", "{}"),
       "invalid type: map, expected a sequence"},
      {kExport, "export_frames",
       replaced(replaced(kExportObject, R"("jobId":"export-1",)", ""), "[" FRAME_ARRAY "]", "1"),
       "invalid type: integer `1`, expected a sequence"},
      {kExport, "export_frames",
       replaced(kExportObject, R"("horizontalAlign":"center")", R"("horizontalAlign":"Center")"),
       "unknown variant `Center`, expected one of `left`, `center`, `right`"},
      {kExport, "export_frames",
       replaced(kExportObject, R"("horizontalAlign":"center")", R"("horizontalAlign":{"center":1})"),
       "invalid type: integer `1`, expected unit"},
      {kExport, "export_frames",
       replaced(kExportObject, R"("horizontalAlign":"center")", R"("horizontalAlign":{})"),
       "invalid value: map, expected map with a single key"},
      {kExport, "export_frames",
       replaced(kExportObject, R"("horizontalAlign":"center")", R"("horizontalAlign":1)"),
       "invalid type: integer `1`, expected string or map"},
      {kExport, "export_frames", replaced(kExportObject, R"("columns":4)", R"("columns":2.0)"),
       "invalid type: floating point `2.0`, expected u32"},
      {kExport, "export_frames", replaced(kExportObject, CANVAS_OBJECT, R"([128,64,"center","bottom",0])"),
       "invalid length 5, expected fewer elements in array"},
      {kExport, "export_frames", replaced(kExportArray, ",false]", ",false,true]"),
       "invalid length 15, expected fewer elements in array"},
      {kExport, "export_frames", replaced(kExportObject, R"(,"overwrite":false)", ""),
       "missing field `overwrite`"},
      {kExport, "export_frames", "null", "invalid type: null, expected struct ExportRequest"},
      {kExport, "export_frames", R"("go")", "invalid type: string \"go\", expected struct ExportRequest"},
  };
  // The command is printed with the request because short texts such as "null" or "[]" do not show
  // which reader was running.
  for (const BindCase& c : cases) EXPECT_EQ(run(c), expected(c)) << c.command << " " << c.request;
}

TEST(RequestReaders, PayloadsWithoutTheArgument) {
  const json::Value empty = parse("{}");
  const json::Value not_object = parse(R"(["request"])");
  EXPECT_EQ(kExport("export_frames", &empty),
            "invalid args `request` for command `export_frames`: command export_frames missing required key "
            "request");
  // An array payload has no keys, so it gets the same message as an object without the key, even
  // though the array contains the text "request".
  EXPECT_EQ(
      kPixel("sample_frame_pixel", &not_object),
      "invalid args `request` for command `sample_frame_pixel`: command sample_frame_pixel missing required "
      "key request");
  // A null pointer stands for a call that carried bytes instead of JSON, and is answered with its
  // own message before any key is looked for.
  EXPECT_EQ(
      kImport("import_media", nullptr),
      "invalid args `request` for command `import_media`: command import_media expected a value for key "
      "request but the IPC call used a bytes payload");
}

TEST(RequestReaders, TextArguments) {
  // In the raw literal each pair of backslashes is a JSON escape, so the parsed path holds single
  // ones. The expected C++ literal below is escaped for its own reasons and means the same text.
  const json::Value payload = parse(R"({"path":"C:\\work\\a.mp4","jobId":"job-7","n":1})");
  EXPECT_EQ(read_path_argument("inspect_video", &payload), "C:\\work\\a.mp4");
  EXPECT_EQ(read_job_id_argument("cancel_job", &payload), "job-7");
  // This reader takes the key from the caller, and the key appears in the error. The path and job
  // id readers have theirs built in.
  EXPECT_EQ(read_text_argument("load_batch", "n", &payload).error(),
            "invalid args `n` for command `load_batch`: invalid type: integer `1`, expected a string");
  // Both values are bad, but each reader looks only at its own key, so the path error says nothing
  // about jobId.
  const json::Value wrong = parse(R"({"path":null,"jobId":["a"]})");
  EXPECT_EQ(read_path_argument("cleanup_workspace", &wrong).error(),
            "invalid args `path` for command `cleanup_workspace`: invalid type: null, expected a string");
  EXPECT_EQ(read_job_id_argument("cancel_job", &wrong).error(),
            "invalid args `jobId` for command `cancel_job`: invalid type: sequence, expected a string");
  EXPECT_EQ(read_path_argument("load_project", nullptr).error(),
            "invalid args `path` for command `load_project`: command load_project expected a value for key "
            "path but "
            "the IPC call used a bytes payload");
}

TEST(RequestReaders, StampsAndStringLists) {
  // Called directly on the value, without a command around it, so the errors in this test carry no
  // "invalid args" prefix.
  auto stamp = deserialize_project_stamp(parse(kStampObject));
  ASSERT_TRUE(stamp) << stamp.error();
  EXPECT_EQ(stamp->modifiedMillis, UInt128{1700000000000});
  // The parsed temporary lives until the end of the full expression, which keeps the array valid
  // while it is being read.
  EXPECT_EQ(deserialize_project_stamp_seq(parse(kStampArray).as_array()), stamp);
  // 1.5e12 is a whole number, but its fraction and exponent make it floating point in JSON, and
  // that is refused. The message prints it in plain decimal form.
  EXPECT_EQ(
      deserialize_project_stamp(parse(R"({"size":1,"modifiedMillis":1.5e12,"contentHash":"x"})")).error(),
      "invalid type: floating point `1500000000000.0`, expected u128");
  // The largest unsigned 64-bit value, 2^64 - 1, is kept exactly; a double would have rounded it
  // up to 2^64.
  EXPECT_EQ(deserialize_project_stamp(
                parse(R"({"size":1,"modifiedMillis":18446744073709551615,"contentHash":"x"})"))
                ->modifiedMillis,
            UInt128{18446744073709551615u});
  // A small negative number still counts as an integer, so it is refused for its value and not for
  // its type.
  EXPECT_EQ(deserialize_project_stamp(parse(R"({"size":1,"modifiedMillis":-1,"contentHash":"x"})")).error(),
            "invalid value: integer `-1`, expected u128");

  // Empty strings are kept as elements, so the list has as many entries as the array.
  EXPECT_EQ(deserialize_string_list(parse(R"(["a","",  "c"])").as_array()),
            (std::vector<std::string>{"a", "", "c"}));
  // Null is not taken as an empty string, and one bad element refuses the whole list.
  EXPECT_EQ(deserialize_string_list(parse(R"(["a",null])").as_array()).error(),
            "invalid type: null, expected a string");
}

// A stamp's time is written as the unsigned 128-bit number it is, so it must read back as one,
// from a command's arguments and from any other input alike.
TEST(RequestReaders, AStampsTimeTakesEveryUnsigned128BitInteger) {
  // 2^64 is the first value that needs more than 64 bits, 2^100 has its only set bit in the upper
  // half, and the maximum sets every bit. Losing or swapping a half would change at least one of
  // them.
  const UInt128 cases[] = {UInt128{1} << 64, UInt128{1} << 100, kUInt128Max};
  for (const UInt128 millis : cases) {
    const ProjectStamp stamp{.size = 7, .modifiedMillis = millis, .contentHash = "cbf29ce484222325"};
    // The written text goes through three routes, the parsed tree, the text reader and the
    // buffered value, and each has to give back the same stamp.
    const std::string text = to_compact_json(stamp);
    EXPECT_EQ(deserialize_project_stamp(parse(text)), stamp) << text;
    EXPECT_EQ(engine::from_json_text<ProjectStamp>(text), stamp) << text;
    auto buffered = json::parse_buffered(text);
    // Stops the test here on failure, because the next line dereferences the result.
    ASSERT_TRUE(buffered);
    EXPECT_EQ(engine::from_buffered<ProjectStamp>(*buffered), stamp) << text;
  }
  // This is 2^128, one more than the largest value the member can hold.
  const std::string beyond =
      R"({"size":1,"modifiedMillis":340282366920938463463374607431768211456,"contentHash":"x"})";
  EXPECT_EQ(deserialize_project_stamp(parse(beyond)).error(), "number out of range");
  // The text reader knows where it is and adds the position. The text before the number takes 27
  // characters and the number has 39 digits, so column 66 is its last digit.
  EXPECT_EQ(engine::from_json_text<ProjectStamp>(beyond).error().text(),
            "number out of range at line 1 column 66");
  // The number is 2^100, so the array form is shown to take wide values as well.
  EXPECT_EQ(deserialize_project_stamp_seq(parse("[1,1267650600228229401496703205376,\"x\"]").as_array())
                ->modifiedMillis,
            UInt128{1} << 100);
  // Only whole numbers without a sign are integers; and a 64-bit member still takes no more.
  for (const char* millis : {"1267650600228229401496703205376.0", "1.2676506002282294e30"}) {
    EXPECT_EQ(deserialize_project_stamp(
                  parse(std::string(R"({"size":1,"modifiedMillis":)") + millis + R"(,"contentHash":"x"})"))
                  .error(),
              "invalid type: floating point `1.2676506002282294e30`, expected u128")
        << millis;
  }
  // -2^64 is too low for a signed 64-bit integer and is treated as floating point. The refusal
  // therefore names the type, unlike the one for -1 above.
  EXPECT_EQ(deserialize_project_stamp(
                parse(R"({"size":1,"modifiedMillis":-18446744073709551616,"contentHash":"x"})"))
                .error(),
            "invalid type: floating point `-1.8446744073709552e19`, expected u128");
  // The same 2^64 that modifiedMillis accepts is refused for size, a u64 member, and is reported
  // as a floating point value.
  EXPECT_EQ(deserialize_project_stamp(
                parse(R"({"size":18446744073709551616,"modifiedMillis":1,"contentHash":"x"})"))
                .error(),
            "invalid type: floating point `1.8446744073709552e19`, expected u64");
}

TEST(RequestReaders, SeqTwinsAndKeyMatchers) {
  // The object text has the extra "version" key and the array does not, so the records are equal
  // only because that key is ignored.
  EXPECT_EQ(deserialize_pixel_sample_request_seq(parse(kPixelArray).as_array()),
            deserialize_pixel_sample_request(parse(kPixelObject)));
  EXPECT_EQ(deserialize_import_request_seq(parse(kImportArray).as_array()),
            deserialize_import_request(parse(kImportObject)));
  EXPECT_EQ(deserialize_extraction_request_seq(parse(kExtractionArray).as_array()),
            deserialize_extraction_request(parse(kExtractionObject)));
  // The frames appear in opposite forms in the two texts, so equality here also covers the nested
  // readers.
  EXPECT_EQ(deserialize_bounds_analysis_request_seq(parse(kAnalysisRequestArray).as_array()),
            deserialize_bounds_analysis_request(parse(kAnalysisRequestObject)));
  EXPECT_EQ(deserialize_preview_processing_request_seq(parse(kPreviewArray).as_array()),
            deserialize_preview_processing_request(parse(kPreviewObject)));
  EXPECT_EQ(deserialize_export_request_seq(parse(kExportArray).as_array()),
            deserialize_export_request(parse(kExportObject)));

  // A matcher returns the member's position in declaration order, counted from zero: generationId
  // is 0, sourceRevision 1 and frames 2.
  EXPECT_EQ(bounds_analysis_request_field("frames"), 2u);
  // "analysis" is a member of the preview request only. Each record matches against its own names,
  // and an unknown one gives an empty result.
  EXPECT_EQ(bounds_analysis_request_field("analysis"), std::nullopt);
  // The last of six members, after generationId, sourceRevision, frame, processing and bounds.
  EXPECT_EQ(preview_processing_request_field("analysis"), 5u);
  // Keys are case-sensitive: "Frame" does not match the member "frame".
  EXPECT_EQ(preview_processing_request_field("Frame"), std::nullopt);
}

}  // namespace
}  // namespace velloquin::model
