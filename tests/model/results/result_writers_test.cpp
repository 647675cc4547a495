/*
 * Pins the JSON text of the result records byte for byte, so member order, number spelling, null
 * and escaping are all part of what is checked. Most cases hand one record to a function that
 * returns its text; the last one passes a single json::Writer through several record writers to
 * check how they nest. The shared frame and video records each have a matching text that is
 * spliced into larger expected replies, so a record and its text have to change together.
 */
#include "model/results/result_writers.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace velloquin::model {
namespace {

// Initialised by position, so the order of these values must follow the field order of FrameInfo.
// The same order shows up as the key order in the text below.
const FrameInfo kFrame{1, "/w/frames/0002.png", "/w/thumbnails/0002.png", 0.04, true, 64, 48};
constexpr std::string_view kFrameJson =
    R"({"index":1,"path":"/w/frames/0002.png","thumbnailPath":"/w/thumbnails/0002.png",)"
    R"("timestampSeconds":0.04,"included":true,"width":64,"height":48})";
// The quotient 30000 / 1001 is written as 29.97002997002997, while the label keeps the exact ratio
// as a string. A whole double such as 10.0 keeps its ".0"; the integer members have none.
const VideoInfo kVideo{10.0, 1920, 1080, 30000.0 / 1001.0, "30000/1001", "h264", 300};
constexpr std::string_view kVideoJson =
    R"({"durationSeconds":10.0,"width":1920,"height":1080,"frameRate":29.97002997002997,)"
    R"("frameRateLabel":"30000/1001","codec":"h264","estimatedFrameCount":300})";

// An absent optional is written as null and its key stays, so both tool objects have the same four
// keys whether or not the tool was found.
TEST(ResultWriters, RepliesInDeclarationOrderWithAbsentAsNull) {
  // The raw string holds single backslashes. The expected text is raw too, so its doubled
  // backslashes are what the writer must really emit.
  const HealthReport health{ToolStatus{true, "ffmpeg", "ffmpeg version 5.1.9-0+deb12u1", std::nullopt},
                            ToolStatus{false, std::nullopt, std::nullopt,
                                       "FFprobe was not found. Install FFmpeg and restart Velloquin."},
                            R"(C:\Users\ana\AppData\Local\com.dorva.velloquin\workspaces)", "0.1.0"};
  EXPECT_EQ(
      health_report_to_json(health),
      R"({"ffmpeg":{"available":true,"path":"ffmpeg","version":"ffmpeg version 5.1.9-0+deb12u1","error":null},)"
      R"("ffprobe":{"available":false,"path":null,"version":null,)"
      R"("error":"FFprobe was not found. Install FFmpeg and restart Velloquin."},)"
      R"("workspaceRoot":"C:\\Users\\ana\\AppData\\Local\\com.dorva.velloquin\\workspaces","appVersion":"0.1.0"})");

  EXPECT_EQ(video_info_to_json(kVideo), kVideoJson);
  // A copy, because kVideo is shared and const. Only the optional count is cleared, so any other
  // difference in the text would be a mistake of the writer.
  VideoInfo unknown_count = kVideo;
  unknown_count.estimatedFrameCount.reset();
  EXPECT_EQ(video_info_to_json(unknown_count),
            R"({"durationSeconds":10.0,"width":1920,"height":1080,"frameRate":29.97002997002997,)"
            R"("frameRateLabel":"30000/1001","codec":"h264","estimatedFrameCount":null})");

  // The largest 128-bit value must come out as a bare number with all 39 digits; passing through a
  // double or a 64-bit integer would lose some. The frame text is turned into a std::string first,
  // because a literal and a string_view cannot be joined with +.
  EXPECT_EQ(
      extraction_result_to_json(ExtractionResult{{kFrame}, kUInt128Max}),
      "{\"frames\":[" + std::string(kFrameJson) + "],\"elapsedMs\":340282366920938463463374607431768211455}");
  EXPECT_EQ(extraction_result_to_json(ExtractionResult{}), R"({"frames":[],"elapsedMs":0})");

  EXPECT_EQ(
      preview_result_to_json(PreviewResult{4, "/w/processed-previews/p.png", 64, 48, true}),
      R"({"generationId":4,"path":"/w/processed-previews/p.png","width":64,"height":48,"cacheHit":true})");
  // The channels must appear as decimal numbers, not as characters with those codes.
  EXPECT_EQ(pixel_sample_to_json(PixelSample{255, 0, 0, 255}), R"({"r":255,"g":0,"b":0,"a":255})");
}

TEST(ResultWriters, ImportedSourceWritesItsKindFirst) {
  // The type held in the second member decides the "kind" tag and the keys that follow it: a
  // sequence has a list of paths and its frames, a video has one path and its info.
  const ImportResult sequence{"/w",
                              ImportedImageSequence{"run", {"/m/run_01.png", "/m/run_02.png"}, {kFrame}}};
  EXPECT_EQ(import_result_to_json(sequence),
            R"({"workspacePath":"/w","source":{"kind":"image_sequence","sourceName":"run",)"
            R"("sourcePaths":["/m/run_01.png","/m/run_02.png"],"frames":[)" +
                std::string(kFrameJson) + "]}}");
  const ImportResult video{"/w", ImportedVideo{"/m/clip.mp4", "clip.mp4", kVideo}};
  EXPECT_EQ(
      import_result_to_json(video),
      R"({"workspacePath":"/w","source":{"kind":"video","sourcePath":"/m/clip.mp4","sourceName":"clip.mp4",)"
      R"("info":)" +
          std::string(kVideoJson) + "}}");
  // Empty is not absent: an empty name is written as "" and empty lists as [], never as null.
  const ImportResult empty{"/w", ImportedImageSequence{}};
  EXPECT_EQ(
      import_result_to_json(empty),
      R"({"workspacePath":"/w","source":{"kind":"image_sequence","sourceName":"","sourcePaths":[],"frames":[]}})");
}

TEST(ResultWriters, ExportResultOfEitherOutput) {
  // Three rows of four columns give 12 cells for 10 frames, so the frame count cannot be worked
  // out from the layout and is written separately.
  const SheetLayout layout{3, 4, 412, 158, false};
  EXPECT_EQ(
      export_result_to_json(ExportResult{std::nullopt, "/out/hero_frames", "/out/hero.json", layout, 10}),
      R"({"sheetPath":null,"framesDirectory":"/out/hero_frames","metadataPath":"/out/hero.json",)"
      R"("layout":{"rows":3,"columns":4,"width":412,"height":158,"exceedsCommonTextureLimit":false},)"
      R"("frameCount":10})");
  // The opposite case to the one above: a sheet and no frames directory. Both keys are still
  // present, with null marking the output that was not made.
  EXPECT_EQ(export_result_to_json(ExportResult{"/out/hero.png", std::nullopt, "/out/hero.json",
                                               SheetLayout{1, 1, 9000, 10, true}, 1}),
            R"({"sheetPath":"/out/hero.png","framesDirectory":null,"metadataPath":"/out/hero.json",)"
            R"("layout":{"rows":1,"columns":1,"width":9000,"height":10,"exceedsCommonTextureLimit":true},)"
            R"("frameCount":1})");
}

TEST(ResultWriters, ProgressPayloadEscapesAndWritesNonFiniteAsNull) {
  EXPECT_EQ(
      progress_event_to_json(ProgressEvent{"job-1", "extract", 3, 10, 30.0, "Extracting frame 3 of 10."}),
      R"({"jobId":"job-1","phase":"extract","completed":3,"total":10,"percent":30.0,)"
      R"("message":"Extracting frame 3 of 10."})");
  EXPECT_EQ(
      progress_event_to_json(ProgressEvent{"j\"1", "export", 0, 0, std::numeric_limits<double>::quiet_NaN(),
                                           "a\\b\t\x1b\xc3\xa9"}),
      R"({"jobId":"j\"1","phase":"export","completed":0,"total":0,"percent":null,"message":"a\\b\t\u001b)"
      "\xc3\xa9\"}");
  // 100 / 3 is written with as many digits as are needed to read the same double back, which is
  // why it ends in 6.
  EXPECT_EQ(
      progress_event_to_json(ProgressEvent{"j", "export", 1, 3, 100.0 / 3.0, ""}),
      R"({"jobId":"j","phase":"export","completed":1,"total":3,"percent":33.333333333333336,"message":""})");
}

TEST(ResultWriters, BoundsAnalysisReply) {
  // The fields left out here keep their defaults, so the bounds and anchors come out as null and
  // wouldClip as false. The translation is given, so a zero shift is still written as an object.
  const FrameBoundsPlan empty_plan{.frameIndex = 3,
                                   .empty = true,
                                   .qualifyingPixelCount = 0,
                                   .translation = IntPoint{0, 0},
                                   .warnings = {BoundsWarningCode::empty}};
  // With no content found, the union is a zero-sized rectangle while the crop is the full 64 by 48
  // source. The anchor (32, 48) is the middle of that crop's bottom edge.
  const BoundsAnalysisResult result{
      7, 2, 1, 64, 48, IntRect{0, 0, 0, 0}, IntRect{0, 0, 64, 48}, IntPoint{32, 48}, {empty_plan}, false};
  EXPECT_EQ(
      bounds_analysis_result_to_json(result),
      R"({"generationId":7,"sourceRevision":2,"algorithmVersion":1,"sourceWidth":64,"sourceHeight":48,)"
      R"("unionBounds":{"x":0,"y":0,"width":0,"height":0},"sharedCrop":{"x":0,"y":0,"width":64,"height":48},)"
      R"("sharedTargetAnchor":{"x":32,"y":48},"frames":[{"frameIndex":3,"empty":true,"qualifyingPixelCount":0,)"
      R"("contentBounds":null,"frameAnchor":null,"translation":{"x":0,"y":0},"transformedBounds":null,)"
      R"("transformedAnchor":null,"warnings":["empty"],"wouldClip":false}],"cacheHit":false})");
}

// The records' own writers append at the writer's position, so records that hold them can nest them.
TEST(ResultWriters, RecordWritersCompose) {
  // The calls add neither commas nor brackets by hand: the writer separates the values of the open
  // array, and the text is read only after the array is closed.
  json::Writer w;
  w.begin_array();
  // Default-constructed records also pin the default values: false, zero, empty string, and null
  // for optionals.
  serialize_tool_status(w, ToolStatus{});
  serialize_video_info(w, VideoInfo{});
  serialize_imported_source(w, ImportedVideo{"v", "n", VideoInfo{}});
  serialize_import_result(w, ImportResult{"/w", ImportedImageSequence{}});
  serialize_export_result(w, ExportResult{});
  serialize_progress_event(w, ProgressEvent{});
  w.end_array();
  EXPECT_EQ(
      w.text(),
      R"([{"available":false,"path":null,"version":null,"error":null},)"
      R"({"durationSeconds":0.0,"width":0,"height":0,"frameRate":0.0,"frameRateLabel":"","codec":"",)"
      R"("estimatedFrameCount":null},)"
      R"({"kind":"video","sourcePath":"v","sourceName":"n","info":{"durationSeconds":0.0,"width":0,"height":0,)"
      R"("frameRate":0.0,"frameRateLabel":"","codec":"","estimatedFrameCount":null}},)"
      R"({"workspacePath":"/w","source":{"kind":"image_sequence","sourceName":"","sourcePaths":[],"frames":[]}},)"
      R"({"sheetPath":null,"framesDirectory":null,"metadataPath":"","layout":{"rows":0,"columns":0,"width":0,)"
      R"("height":0,"exceedsCommonTextureLimit":false},"frameCount":0},)"
      R"({"jobId":"","phase":"","completed":0,"total":0,"percent":0.0,"message":""}])");
}

}  // namespace
}  // namespace velloquin::model
