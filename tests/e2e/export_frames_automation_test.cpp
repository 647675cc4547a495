// export_frames end to end: requests sent to the automation host as the interface sends them, over
// workspaces that import_media and extract_frames made, with the events, replies and files the host leaves.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/export_test_support.hpp"
#include "json/parse.hpp"
#include "model/engine/record_writer.hpp"
#include "model/geometry/geometry_json.hpp"
#include "support/automation_host.hpp"
#include "support/automation_session.hpp"
#include "support/failing_writes.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;
namespace ti = test_images;
using export_::testing::sprite_frame;
using export_::testing::tree;
using velloquin::testing::read_text;
using velloquin::testing::write_text;

// The metadata of the two-frame export below, as the file holds it: indented, no line feed at the end.
// Both documents share everything before the bounds block.
constexpr std::string_view kMetadataHead = R"({
  "schemaVersion": 4,
  "application": "Velloquin",
  "applicationVersion": "0.1.0",
  "originalSourceName": "walk.mp4",
  "canvasWidth": 4,
  "canvasHeight": 4,
  "rows": 1,
  "columns": 2,
  "padding": 0,
  "margin": 0,
  "previewFps": 12.0,
  "exportFps": 24.0,
  "processing": {
    "enabled": true,
    "algorithmVersion": 1,
    "target": {
      "r": 0,
      "g": 255,
      "b": 0
    },
    "targetHex": "#00FF00",
    "tolerance": 40,
    "edgeSoftness": 0,
    "spillSuppression": 0
  },
  "bounds": {
)";

// Bounds off: the whole 8 × 8 source is scaled to the 4 × 4 canvas, hence 4/8, and every bounds
// result is null. The contentX values count from the sheet's left edge, so the second frame has 4
// and not 0. sourcePath counts from 0, while the exported files count from 1.
constexpr std::string_view kMetadataBoundsOffTail = R"(    "enabled": false,
    "algorithmVersion": 1,
    "alphaThreshold": 16,
    "sharedTrim": true,
    "padding": 0,
    "motionMode": "stabilizeBottomCenter",
    "unionBounds": null,
    "sharedCrop": null,
    "sharedTargetAnchor": null
  },
  "frames": [
    {
      "order": 0,
      "sourceTimestampSeconds": 0.0,
      "sourcePath": "frame_000000.png",
      "x": 0,
      "y": 0,
      "width": 4,
      "height": 4,
      "sourceWidth": 8,
      "sourceHeight": 8,
      "contentX": 0,
      "contentY": 0,
      "contentWidth": 4,
      "contentHeight": 4,
      "scaleNumerator": 4,
      "scaleDenominator": 8,
      "bounds": null
    },
    {
      "order": 1,
      "sourceTimestampSeconds": 0.08333333333333333,
      "sourcePath": "frame_000001.png",
      "x": 4,
      "y": 0,
      "width": 4,
      "height": 4,
      "sourceWidth": 8,
      "sourceHeight": 8,
      "contentX": 4,
      "contentY": 0,
      "contentWidth": 4,
      "contentHeight": 4,
      "scaleNumerator": 4,
      "scaleDenominator": 8,
      "bounds": null
    }
  ]
})";

// Bounds on, worked from the blocks at (1, 1) and (3, 3), each 2 × 2. Their union runs from 1 to 5
// on both axes, so it is 4 × 4. The second frame's anchor (3, 4) moves by (-2, -2) onto the shared
// (1, 2); less the crop's origin (1, 1), that gives (0, 1), the same as in the first frame. The 2
// × 2 crop fills the 4 × 4 canvas, hence the scale 4/2.
constexpr std::string_view kMetadataBoundsOnTail = R"(    "enabled": true,
    "algorithmVersion": 1,
    "alphaThreshold": 16,
    "sharedTrim": true,
    "padding": 0,
    "motionMode": "stabilizeBottomCenter",
    "unionBounds": {
      "x": 1,
      "y": 1,
      "width": 4,
      "height": 4
    },
    "sharedCrop": {
      "x": 1,
      "y": 1,
      "width": 2,
      "height": 2
    },
    "sharedTargetAnchor": {
      "x": 1,
      "y": 2
    }
  },
  "frames": [
    {
      "order": 0,
      "sourceTimestampSeconds": 0.0,
      "sourcePath": "frame_000000.png",
      "x": 0,
      "y": 0,
      "width": 4,
      "height": 4,
      "sourceWidth": 8,
      "sourceHeight": 8,
      "contentX": 0,
      "contentY": 0,
      "contentWidth": 4,
      "contentHeight": 4,
      "scaleNumerator": 4,
      "scaleDenominator": 2,
      "bounds": {
        "empty": false,
        "qualifyingPixelCount": 4,
        "contentBoundsSource": {
          "x": 1,
          "y": 1,
          "width": 2,
          "height": 2
        },
        "frameAnchorSource": {
          "x": 1,
          "y": 2
        },
        "translationSource": {
          "x": 0,
          "y": 0
        },
        "transformedBounds": {
          "x": 0,
          "y": 0,
          "width": 2,
          "height": 2
        },
        "transformedAnchor": {
          "x": 0,
          "y": 1
        },
        "warnings": [],
        "clipping": false
      }
    },
    {
      "order": 1,
      "sourceTimestampSeconds": 0.08333333333333333,
      "sourcePath": "frame_000001.png",
      "x": 4,
      "y": 0,
      "width": 4,
      "height": 4,
      "sourceWidth": 8,
      "sourceHeight": 8,
      "contentX": 4,
      "contentY": 0,
      "contentWidth": 4,
      "contentHeight": 4,
      "scaleNumerator": 4,
      "scaleDenominator": 2,
      "bounds": {
        "empty": false,
        "qualifyingPixelCount": 4,
        "contentBoundsSource": {
          "x": 3,
          "y": 3,
          "width": 2,
          "height": 2
        },
        "frameAnchorSource": {
          "x": 3,
          "y": 4
        },
        "translationSource": {
          "x": -2,
          "y": -2
        },
        "transformedBounds": {
          "x": 0,
          "y": 0,
          "width": 2,
          "height": 2
        },
        "transformedAnchor": {
          "x": 0,
          "y": 1
        },
        "warnings": [],
        "clipping": false
      }
    }
  ]
})";

// One call as a line of JSON, without its line feed: host_lines adds that itself.
std::string export_line(int id, const model::ExportRequest& request) {
  return "{\"id\":" + std::to_string(id) +
         ",\"cmd\":\"export_frames\",\"args\":{\"request\":" + model::to_compact_json(request) + "}}";
}

// The job id goes between the quotes as it is, so it must hold nothing that JSON would need
// escaped.
std::string cancel_line(int id, std::string_view job) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"cancel_job\",\"args\":{\"jobId\":\"" +
         std::string(job) + "\"}}";
}

// The whole error reply, to be compared as text: the order of the keys, code, detail, message, is
// part of what the tests hold fixed. Message and detail are not escaped here.
std::string error_line(int id, std::string_view code, std::string_view message,
                       std::optional<std::string_view> detail = std::nullopt) {
  // A missing detail is the bare word null; a present one, even an empty one, is a quoted string.
  const std::string detail_text = detail ? "\"" + std::string(*detail) + "\"" : "null";
  return "{\"id\":" + std::to_string(id) + ",\"err\":{\"code\":\"" + std::string(code) +
         "\",\"detail\":" + detail_text + ",\"message\":\"" + std::string(message) + "\"}}";
}

// The percentage is passed as text because its spelling is compared too: half way is "50.0", not
// "50". The completed count appears twice, as a number and within the message.
std::string progress_line(std::string_view job, int completed, int total, std::string_view percent) {
  return "{\"event\":\"velloquin://progress\",\"payload\":{\"jobId\":\"" + std::string(job) +
         "\",\"phase\":\"export\",\"completed\":" + std::to_string(completed) +
         ",\"total\":" + std::to_string(total) + ",\"percent\":" + std::string(percent) +
         ",\"message\":\"Composed frame " + std::to_string(completed) + " of " + std::to_string(total) +
         ".\"}}";
}

// Relies on the host writing "event" as the first key; replies start with "id" instead.
bool is_event(const std::string& line) {
  return line.starts_with("{\"event\":");
}
// The comma after the number keeps id 1 from matching the reply to id 12.
bool is_reply_to(const std::string& line, int id) {
  return line.starts_with("{\"id\":" + std::to_string(id) + ",");
}

// Every line the host wrote, replies and events, in order.
std::vector<std::string> host_lines(const fs::path& folder, const std::vector<std::string>& input) {
  // The folder must exist already, and each call with the same folder writes over the input of the
  // one before.
  const auto in = folder / "input.jsonl";
  {
    // The inner block closes the stream, so that all lines are in the file before the host starts
    // reading it.
    std::ofstream out(in);
    for (const std::string& line : input) out << line << '\n';
  }
  const auto run = velloquin::testing::run_program({velloquin::testing::automation_program()}, in.string());
  // An expectation and not an assertion, since the fatal kind cannot be used in a function that
  // returns a value. The lines are still returned, so the caller's own checks also report.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < run.out.size()) {
    // With "a\nb\n" this gives "a" and "b", and no empty third line. For a last line without a
    // line feed, end is npos; end - start is then still far larger than the text, so substr takes
    // all that remains.
    const std::size_t end = run.out.find('\n', start);
    lines.push_back(run.out.substr(start, end - start));
    start = end == std::string::npos ? run.out.size() : end + 1;
  }
  return lines;
}

// The reply to call `id` among the host's lines.
std::string reply_to(const std::vector<std::string>& lines, int id) {
  for (const std::string& line : lines) {
    if (is_reply_to(line, id)) return line;
  }
  // A text instead of an empty string, so that a failed comparison in a test names the call that
  // got no answer.
  return "no reply to " + std::to_string(id);
}

// The offsets add up as 8 + 4 + 4 + 4 + 4 = 24. Colour type 6 is red, green and blue with alpha.
// The size is tested first, so a shorter file gives false instead of a read past its end.
bool is_rgba8_png(const fs::path& path) {
  const ti::Bytes bytes = ti::read_bytes(path);
  // IHDR's bit depth and colour type follow the signature, the chunk's head, the width and the height.
  return bytes.size() > 26 && bytes[24] == 8 && bytes[25] == 6;
}

// A folder's entries without the staging folders an interrupted export leaves.
std::map<std::string, std::string> outputs(const fs::path& folder) {
  // Names are relative to the folder, so the prefix test drops a staging folder and also
  // everything inside it, whose names start with the folder's own.
  std::map<std::string, std::string> out;
  for (auto& [name, bytes] : tree(folder)) {
    if (!name.starts_with(".velloquin-stage-")) out[name] = bytes;
  }
  return out;
}

// The tests build a request on really imported frames, then either run a host over complete input
// with host_lines or hold a session open where they must act in the middle of an export. Each
// import is a host process of its own, so what passes to the later export is the workspace on disk
// and the frame list from the reply.
class ExportFramesAutomation : public export_::testing::ExportTest {
 protected:
  // The images imported with import_media, as the interface does before it exports; the frames of the
  // new workspace as the import answered them.
  std::vector<model::FrameInfo> imported(const std::vector<std::pair<std::string, ti::Bytes>>& images) {
    // A folder per import, because imports within one test reuse file names: two calls of
    // imported_frames both start at img0000.png, and the second would overwrite the first one's
    // sources.
    const fs::path sources = scratch_.path() / ("sources-" + std::to_string(++imports_));
    fs::create_directories(sources);
    std::string paths;
    for (const auto& [name, bytes] : images) {
      ti::write_bytes(sources / name, bytes);
      // Builds the inside of a JSON array: the first path gets only its opening quote, each later
      // one a comma before it. The paths are not escaped.
      paths += (paths.empty() ? "\"" : ",\"") + (sources / name).string() + "\"";
    }
    const std::string reply = reply_to(
        host_lines(sources, {"{\"id\":1,\"cmd\":\"import_media\",\"args\":{\"request\":{\"paths\":[" + paths + "]}}}"}), 1);
    auto value = json::parse_value(reply);
    EXPECT_TRUE(value && value->as_object().contains("ok")) << reply;
    // Stops here after the failed expectation above, since the lookups below need the "ok" member.
    // The caller then gets an empty list.
    if (!value || !value->as_object().contains("ok")) return {};
    const json::Value& source = value->as_object().at("ok").as_object().at("source");
    auto frames = model::deserialize_frame_info_list(source.as_object().at("frames").as_array());
    EXPECT_TRUE(frames.has_value());
    return frames ? *frames : std::vector<model::FrameInfo>{};
  }

  // n imported frames of `side` × `side` with the block moving along the diagonal.
  std::vector<model::FrameInfo> imported_frames(std::uint32_t n, std::uint32_t side = 32, std::uint32_t block = 0) {
    // The block's position wraps at half the side: with a side of 32, frame 15 has 15 and frame 16
    // has 0 again. A side below 2 would divide by zero. The zero-padded names sort in the order of
    // the frames.
    std::vector<std::pair<std::string, ti::Bytes>> images;
    for (std::uint32_t i = 0; i < n; ++i) {
      images.push_back({fmt::format("img{:04}.png", i), sprite_frame(side, side, i % (side / 2), block)});
    }
    return imported(images);
  }

  // Two 8 × 8 frames on the key colour, each with a 2 × 2 block, at (1, 1) and at (3, 3).
  model::ExportRequest small_request(bool bounds, const std::string& folder) {
    // Every call imports again, so two small requests in one test never share a workspace.
    model::ExportRequest r = request(imported({{"a1.png", sprite_frame(8, 8, 1, 2)}, {"a2.png", sprite_frame(8, 8, 3, 2)}}));
    r.destinationPath = (scratch_.path() / folder).string();
    r.canvas.width = r.canvas.height = 4;
    // The values behind the bounds block of both metadata texts: alpha threshold 16, a shared
    // trim, no padding. A change here must be made there as well.
    r.bounds = {bounds, 16, true, 0, model::MotionMode::stabilizeBottomCenter};
    return r;
  }

  // Enough work that an export is still composing when the test acts on its first events.
  model::ExportRequest long_request(std::uint32_t frames) {
    // Positions wrap at 128, so a block of 96 ends at 127 + 96 = 223 at the furthest and stays
    // inside the 256 pixels of the source.
    model::ExportRequest r = request(imported_frames(frames, 256, 96));
    r.canvas.width = r.canvas.height = 128;
    return r;
  }

  fs::path stderr_path() const { return scratch_.path() / "host.err"; }

  // Raised before it is used, so the first folder is sources-1.
  int imports_ = 0;
};

// Compares events, reply and metadata as whole texts, once without and once with bounds. Both
// rounds expect job-1, which works because each has a host process and a destination folder of its
// own.
TEST_F(ExportFramesAutomation, ExportsIntoANewFolderWithItsEventsInOrder) {
  for (bool bounds : {false, true}) {
    SCOPED_TRACE(bounds);
    const std::string folder = bounds ? "bounded" : "plain";
    const std::vector<std::string> lines =
        host_lines(scratch_.path(), {export_line(1, small_request(bounds, folder))});
    // Resolved only after the run: canonical throws for a path that does not exist, and it is the
    // export that makes this folder. The reply is expected to hold resolved paths, so the scratch
    // path alone would not do if it led through a link.
    const fs::path d = fs::canonical(scratch_.path() / folder);
    // One event for each of the two frames, then the reply. The assertion also guards the indexing
    // below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], progress_line("job-1", 1, 2, "50.0"));
    EXPECT_EQ(lines[1], progress_line("job-1", 2, 2, "100.0"));
    EXPECT_EQ(lines[2], "{\"id\":1,\"ok\":{\"sheetPath\":\"" + (d / "walk.png").string() +
                            "\",\"framesDirectory\":\"" + (d / "walk_frames").string() +
                            "\",\"metadataPath\":\"" + (d / "walk.json").string() +
                            "\",\"layout\":{\"rows\":1,\"columns\":2,\"width\":8,\"height\":4,"
                            "\"exceedsCommonTextureLimit\":false},\"frameCount\":2}}");
    EXPECT_EQ(
        read_text(d / "walk.json"),
        std::string(kMetadataHead) + std::string(bounds ? kMetadataBoundsOnTail : kMetadataBoundsOffTail));
    // The sheet, the metadata, the frame folder and its two files. The folder itself counts as an
    // entry, and anything left from staging would make the number larger.
    EXPECT_EQ(tree(d).size(), 5u);
    for (const char* png : {"walk.png", "walk_frames/frame_000001.png", "walk_frames/frame_000002.png"}) {
      EXPECT_TRUE(is_rgba8_png(d / png)) << png;
    }
    // Cropped to the block, the block fills the canvas; without bounds the far corner stays clear.
    const auto sheet = export_::testing::read_png(d / "walk.png");
    // With bounds the 2 × 2 crop is doubled, so even pixel (0, 0) has the block's colour. Without
    // them the source is halved, and (3, 3) comes from source pixels 6 and 7, where there was only
    // the key colour, now transparent.
    if (bounds) {
      EXPECT_EQ(sheet.at(0, 0), (image_decode::Rgba8{200, 40, 60, 255}));
    } else {
      EXPECT_EQ(sheet.at(3, 3), (image_decode::Rgba8{0, 0, 0, 0}));
    }
  }
}

// Three host processes in turn, for import, extraction and export. The workspace path from the
// first reply goes into the second call, and the frame list from the second reply into the third.
TEST_F(ExportFramesAutomation, ExportsFramesExtractedFromAVideo) {
  const fs::path clip = scratch_.path() / "clip.mp4";
  // One second at 25 frames a second makes 25 frames. The pattern moves 40 pixels a second over
  // the green: in the last frame, at 0.96 s, it starts near 38 and ends near 54, still inside the
  // width of 64.
  const velloquin::testing::ProgramRun made = velloquin::testing::run_program(
      {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=0x00FF00:s=64x48:r=25:d=1", "-f",
       "lavfi", "-i", "testsrc=s=16x12:r=25:d=1", "-filter_complex", "[0][1]overlay=x='t*40':y=10", "-c:v",
       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  const std::string imported_reply = reply_to(
      host_lines(scratch_.path(), {"{\"id\":1,\"cmd\":\"import_media\",\"args\":{\"request\":{\"paths\":[\"" +
                                       clip.string() + "\"]}}}"}),
      1);
  auto imported_value = json::parse_value(imported_reply);
  ASSERT_TRUE(imported_value && imported_value->as_object().contains("ok")) << imported_reply;
  const std::string workspace = imported_value->as_object().at("ok").as_object().at("workspacePath").as_string();

  const std::string extracted_reply = reply_to(
      host_lines(scratch_.path(), {"{\"id\":2,\"cmd\":\"extract_frames\",\"args\":{\"request\":{\"jobId\":"
                                   "\"extract\",\"sourcePath\":\"" + clip.string() + "\",\"workspacePath\":\"" +
                                   workspace + "\",\"startSeconds\":0.0,\"endSeconds\":1.0,\"everyNth\":1,"
                                   "\"targetFps\":null,\"sourceFps\":25.0}}}"}),
      2);
  auto extracted = json::parse_value(extracted_reply);
  ASSERT_TRUE(extracted && extracted->as_object().contains("ok")) << extracted_reply;
  auto frames =
      model::deserialize_frame_info_list(extracted->as_object().at("ok").as_object().at("frames").as_array());
  // The count is tested here because the event, file and metadata checks below all build on 25
  // frames.
  ASSERT_TRUE(frames && frames->size() == 25u) << extracted_reply;

  model::ExportRequest r = request(*frames);
  r.bounds = {true, 16, true, 2, model::MotionMode::stabilizeCenter};
  const std::vector<std::string> lines = host_lines(scratch_.path(), {export_line(3, r)});
  // 25 progress events and the reply, which must come last.
  ASSERT_EQ(lines.size(), 26u);
  for (int i = 0; i < 25; ++i) {
    EXPECT_TRUE(lines[i].starts_with(progress_line("job-1", i + 1, 25, "").substr(0, 80))) << lines[i];
  }
  EXPECT_TRUE(lines[25].starts_with("{\"id\":3,\"ok\":")) << lines[25];
  EXPECT_TRUE(lines[25].ends_with("\"frameCount\":25}}")) << lines[25];
  for (int n = 1; n <= 25; ++n) {
    EXPECT_TRUE(is_rgba8_png(out() / "walk_frames" / fmt::format("frame_{:06}.png", n))) << n;
  }
  EXPECT_TRUE(is_rgba8_png(out() / "walk.png"));
  // Parsed and not compared as text, unlike the small export: only the bounds switch and the
  // number of frames are held fixed here.
  auto metadata = json::parse_value(read_text(out() / "walk.json"));
  ASSERT_TRUE(metadata);
  EXPECT_TRUE(metadata->as_object().at("bounds").as_object().at("enabled").as_bool());
  EXPECT_EQ(metadata->as_object().at("frames").as_array().size(), 25u);
  EXPECT_TRUE(leftovers().empty());
}

// Requests that break several rules at once show which check comes first: the one reply must name
// the earliest. The order shown is canvas size, then selected frames, then output formats.
TEST_F(ExportFramesAutomation, RefusalsInTheirOrder) {
  model::ExportRequest no_frames = small_request(false, "refused");
  for (auto& frame : no_frames.frames) frame.included = false;
  // Also without any format, so the reply about the frames proves that their check comes before
  // that of the formats.
  no_frames.exportSequence = no_frames.exportSheet = false;
  model::ExportRequest no_format = small_request(false, "refused");
  no_format.exportSequence = no_format.exportSheet = false;
  // An empty base name as a second fault: the reply must still be the one about the formats.
  no_format.baseName = "";
  // Takes over both faults of no_frames and adds a width one above the limit of 4096, so the
  // canvas must be checked before either.
  model::ExportRequest bad_canvas = no_frames;
  bad_canvas.canvas.width = 4097;
  model::ExportRequest huge = small_request(false, "refused");
  // A header alone, beside the imported frames: the accounting reads no further.
  const fs::path huge_frame = fs::path(huge.frames[0].path).parent_path() / "huge.png";
  ti::write_bytes(huge_frame, ti::png_header_only(9000, 9000));
  huge.frames = {model::FrameInfo{.index = 0, .path = huge_frame.string(), .included = true}};
  // The largest canvas the size check allows, so that this request gets past it and fails on
  // memory instead.
  huge.canvas.width = huge.canvas.height = 4096;
  model::ExportRequest mixed = small_request(true, "refused");
  // Nine pixels wide where the other two frames are eight. If the import failed, at(0) throws and
  // ends the test here.
  model::FrameInfo wide = imported({{"wide.png", sprite_frame(9, 8, 0, 2)}}).at(0);
  // An index away from those of the frames already in the list, so that the differing size is the
  // fault that shows.
  wide.index = 5;
  mixed.frames.push_back(wide);
  // The host runs calls side by side, so each needs a job of its own.
  int job = 0;
  for (model::ExportRequest* r : {&no_frames, &no_format, &bad_canvas, &huge, &mixed}) {
    r->jobId = "job-" + std::to_string(++job);
  }

  // The calls may be answered in any order, so each reply is looked up by its id and not by its
  // place.
  const std::vector<std::string> lines =
      host_lines(scratch_.path(), {"{\"id\":1,\"cmd\":\"export_frames\",\"args\":{}}",
                                   export_line(2, bad_canvas), export_line(3, no_frames),
                                   export_line(4, no_format), export_line(5, huge), export_line(6, mixed)});
  // Without the request key the err value is a plain string, not the object with code, detail and
  // message that error_line builds.
  EXPECT_EQ(reply_to(lines, 1),
            "{\"id\":1,\"err\":\"invalid args `request` for command `export_frames`: command "
            "export_frames missing required key request\"}");
  EXPECT_EQ(reply_to(lines, 2),
            error_line(2, "invalid_input", "Canvas width and height must be between 1 and 4096 pixels."));
  EXPECT_EQ(reply_to(lines, 3), error_line(3, "invalid_input", "At least one frame must be selected."));
  EXPECT_EQ(reply_to(lines, 4),
            error_line(4, "invalid_input", "Choose PNG frames, a sprite sheet, or both."));
  // The limit is 2 GiB, 2,147,483,648 bytes, and this plan lies 132,060,672 bytes above it.
  EXPECT_EQ(
      reply_to(lines, 5),
      error_line(5, "export_failed", "The planned export exceeds Velloquin's bounded working-memory limit.",
                 "accounted_bytes=2279544320; limit=2147483648"));
  EXPECT_EQ(reply_to(lines, 6),
            error_line(6, "invalid_bounds", "Selected frames must share one source coordinate space."));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_event), 0);
  // The refusals before the destination step leave nothing; the later ones only the folder.
  EXPECT_TRUE(fs::is_empty(scratch_.path() / "refused"));
}

TEST_F(ExportFramesAutomation, ReexportWithAndWithoutOverwrite) {
  model::ExportRequest first = request(imported_frames(10));
  ASSERT_TRUE(is_reply_to(host_lines(scratch_.path(), {export_line(1, first)}).back(), 1));
  const auto before = tree(out());
  // The metadata, the sheet, the frame folder and ten frames.
  ASSERT_EQ(before.size(), 13u);

  model::ExportRequest second = request(imported_frames(4));
  second.jobId = "job-2";
  // Sheet, frame folder and metadata all exist by now; the conflict is expected to name the
  // metadata file, by its resolved path.
  const fs::path json_path = fs::canonical(out()) / "walk.json";
  EXPECT_EQ(
      reply_to(host_lines(scratch_.path(), {export_line(2, second)}), 2),
      error_line(2, "conflict", json_path.string() + " already exists. Confirm overwrite to continue."));
  // Compares the contents as well as the names, so a file rewritten under its old name would show.
  EXPECT_EQ(tree(out()), before);

  second.overwrite = true;
  const auto lines = host_lines(scratch_.path(), {export_line(3, second)});
  ASSERT_TRUE(reply_to(lines, 3).starts_with("{\"id\":3,\"ok\":")) << reply_to(lines, 3);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : tree(out())) names.push_back(name);
  // Frames 5 to 10 of the first export must be gone: the frame folder is replaced as a whole, not
  // filled up with the new files.
  EXPECT_EQ(names,
            (std::vector<std::string>{"walk.json", "walk.png", "walk_frames", "walk_frames/frame_000001.png",
                                      "walk_frames/frame_000002.png", "walk_frames/frame_000003.png",
                                      "walk_frames/frame_000004.png"}));
}

TEST_F(ExportFramesAutomation, ALinkedFrameFolderIsReplacedAndItsTargetKept) {
  // A folder outside the destination, reached through a link at the very place where the export
  // puts its frames. Writing through the link, or clearing out what it points to, would touch
  // drawing.png.
  const fs::path mine = scratch_.path() / "my-frames";
  fs::create_directories(mine);
  write_text(mine / "drawing.png", "mine");
  fs::create_directories(out());
  fs::create_directory_symlink(mine, out() / "walk_frames");
  model::ExportRequest r = request(imported_frames(2));
  r.overwrite = true;
  const auto lines = host_lines(scratch_.path(), {export_line(1, r)});
  ASSERT_TRUE(reply_to(lines, 1).starts_with("{\"id\":1,\"ok\":")) << reply_to(lines, 1);
  // is_symlink looks at the entry itself and does not follow it, so this tells a real folder from
  // a link to one.
  EXPECT_FALSE(fs::is_symlink(out() / "walk_frames"));
  EXPECT_TRUE(fs::exists(out() / "walk_frames" / "frame_000002.png"));
  EXPECT_EQ(read_text(mine / "drawing.png"), "mine");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ExportFramesAutomation, SheetOnlyAndFramesOnly) {
  model::ExportRequest sheet = small_request(false, "sheet");
  sheet.exportSequence = false;
  model::ExportRequest frames = small_request(false, "frames");
  frames.exportSheet = false;
  // Both calls go to the same host and may run at the same time, so they must not share a job id.
  frames.jobId = "job-2";
  const auto lines = host_lines(scratch_.path(), {export_line(1, sheet), export_line(2, frames)});
  const fs::path s = fs::canonical(scratch_.path() / "sheet");
  const fs::path f = fs::canonical(scratch_.path() / "frames");
  EXPECT_TRUE(reply_to(lines, 1).starts_with("{\"id\":1,\"ok\":{\"sheetPath\":\"" +
                                             (s / "walk.png").string() + "\",\"framesDirectory\":null,"));
  EXPECT_TRUE(reply_to(lines, 2).starts_with("{\"id\":2,\"ok\":{\"sheetPath\":null,\"framesDirectory\":\"" +
                                             (f / "walk_frames").string() + "\","));
  // Two entries are the sheet and the metadata; the four below are the metadata, the frame folder
  // and its two frames. The metadata is written in either case.
  EXPECT_EQ(tree(s).size(), 2u);
  EXPECT_EQ(tree(f).size(), 4u);
}

TEST_F(ExportFramesAutomation, CancellationAfterTheThirdEventLeavesNothing) {
  const model::ExportRequest r = long_request(160);
  // A session and not host_lines, because the cancellation has to be sent while the export is
  // running, after its events have been read.
  testing::AutomationSession host(stderr_path().string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.send(export_line(1, r)));
  int events = 0;
  while (events < 3) {
    auto line = host.read_line();
    ASSERT_TRUE(line) << "the host stopped";
    ASSERT_TRUE(is_event(*line)) << *line;
    // One frame of 160 is 0.625 percent, two are 1.25 and three 1.875. All three are exact in
    // binary, so the texts need no rounding.
    EXPECT_EQ(*line, progress_line("job-1", events + 1, 160,
                                   events == 0   ? "0.625"
                                   : events == 1 ? "1.25"
                                                 : "1.875"));
    ++events;
  }
  ASSERT_TRUE(host.send(cancel_line(2, "job-1")));
  bool cancel_answered = false;
  int after_cancel = 0;
  std::optional<std::string> answer;
  while (!answer) {
    auto line = host.read_line();
    ASSERT_TRUE(line) << "the host stopped";
    if (is_event(*line)) {
      // Events between sending the cancellation and its answer are not counted, since the host may
      // not have read the call yet. Counting starts with the answer.
      if (cancel_answered) ++after_cancel;
    } else if (is_reply_to(*line, 2)) {
      EXPECT_EQ(*line, "{\"id\":2,\"ok\":true}");
      cancel_answered = true;
    } else {
      answer = *line;
    }
  }
  EXPECT_EQ(*answer, error_line(1, "cancelled", "Export was cancelled."));
  // A frame already past its last check when the flag was set may still report; none after it.
  EXPECT_LE(after_cancel, 1);
  EXPECT_EQ(host.finish(), 0);
  // The destination folder itself stays, but with nothing in it, staging included.
  EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(ExportFramesAutomation, AKilledHostLeavesThePreviousOutputIntact) {
  ASSERT_TRUE(reply_to(host_lines(scratch_.path(), {export_line(1, request(imported_frames(5)))}), 1)
                  .starts_with("{\"id\":1,\"ok\":"));
  const auto before = tree(out());

  model::ExportRequest again = long_request(160);
  again.overwrite = true;
  testing::AutomationSession host(stderr_path().string());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.send(export_line(2, again)));
  // The first event proves that the export is composing. A kill before it could hit a host that
  // had not begun, and the test would show nothing.
  auto line = host.read_line();
  ASSERT_TRUE(line && is_event(*line)) << line.value_or("the host stopped");
  host.kill_now();

  // Compared through outputs, because a killed process gets no chance to remove its staging
  // folder. The loop below then makes sure that any new entry is such a folder.
  EXPECT_EQ(outputs(out()), before);
  for (const auto& entry : fs::directory_iterator(out())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(before.contains(name) || name.starts_with(".velloquin-stage-")) << name;
  }
}

TEST_F(ExportFramesAutomation, AFileSizeLimitFailsTheExportAndKeepsTheEarlierOutput) {
  ASSERT_TRUE(reply_to(host_lines(scratch_.path(), {export_line(1, request(imported_frames(5)))}), 1)
                  .starts_with("{\"id\":1,\"ok\":"));
  const auto before = tree(out());

  model::ExportRequest again = long_request(40);
  again.overwrite = true;
  testing::AutomationSession host(stderr_path().string());
  ASSERT_TRUE(host.started());
  // Small enough for each frame, too small for the sheet or the metadata.
  const rlimit limit{8192, 8192};
  // Set from outside on the running host, so the test process keeps its own limits, and before the
  // request is sent, so the whole export falls under it.
  ASSERT_EQ(::prlimit(host.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  ASSERT_TRUE(host.send(export_line(2, again)));
  std::optional<std::string> answer;
  while (!answer) {
    auto line = host.read_line();
    ASSERT_TRUE(line) << "the host stopped";
    if (is_reply_to(*line, 2)) answer = *line;
  }
  EXPECT_TRUE(answer->starts_with("{\"id\":2,\"err\":")) << *answer;
  // Error 27 is EFBIG, which a write past the limit returns only if SIGXFSZ does not end the
  // process first. The answer therefore also shows that the host survived the signal.
  EXPECT_NE(answer->find("\"detail\":\"File too large (os error 27)\""), std::string::npos) << *answer;
  EXPECT_EQ(host.finish(), 0);
  // Uses tree and not outputs: this host goes on running after the failure, so it has to clear
  // away its staging folder too.
  EXPECT_EQ(tree(out()), before);
}

// The sheet taller than the rows its writer holds at once, and a file-size limit that each frame file
// fits under but the sheet does not: the sheet's write fails while frames are still being composed,
// and the write error comes back (it used to wait for ever, the frames for rows that only a written
// band frees). The same where the volume fills up, a quota is reached or the device fails part way
// through the sheet: each export answers its own write error.
TEST_F(ExportFramesAutomation, ASheetThatCannotBeWrittenWhileFramesAreComposedAnswersItsWriteError) {
  // The base is used as job id, as file name and as the label in a failure, so it must differ from
  // case to case.
  struct Case {
    std::string base;
    std::string text;
    // Injected before the file-size limit is reached; none: the limit itself.
    int error = 0;
  };
  const std::vector<Case> cases{{"limit", "File too large (os error 27)"},
                                {"full", "No space left on device (os error 28)", ENOSPC},
                                {"quota", "Disk quota exceeded (os error 122)", EDQUOT},
                                {"device", "Input/output error (os error 5)", EIO}};
  std::vector<testing::FailingWrite> writes;
  for (const Case& c : cases) {
    // The failure is tied to the name of the sheet file, which is why each export has a base name
    // of its own. It is set at 524,288 bytes, half the file-size limit of 1,048,576, so the
    // injected error comes first.
    if (c.error != 0) writes.push_back({c.base + ".png", c.error, 1 << 19});
  }
  std::vector<model::FrameInfo> frames;
  for (std::uint32_t i = 0; i < 300; ++i) {
    // Noise hardly compresses: 300 frames of 64 × 64 × 4 bytes are 4,915,200 bytes, well above the
    // limit for the sheet, while a single frame has only 16,384.
    frames.push_back(
        add_frame("n" + std::to_string(i) + ".png", export_::testing::noise_frame(64, 64, i), i));
  }
  testing::AutomationSession host(stderr_path().string(), testing::failing_writes_environment(writes));
  ASSERT_TRUE(host.started());
  const rlimit limit{1 << 20, 1 << 20};
  ASSERT_EQ(::prlimit(host.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  // One host takes all the cases in turn, each sent after the answer to the one before. A failed
  // export must therefore leave the host able to serve the next.
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].base);
    model::ExportRequest r = request(frames);
    r.jobId = cases[k].base;
    r.baseName = cases[k].base;
    r.canvas.width = r.canvas.height = 64;
    r.sheet = {20, 0, 0};
    // Without colour removal the noise reaches the sheet as it is and keeps its size.
    r.processing.enabled = false;
    const int id = static_cast<int>(k) + 1;
    ASSERT_TRUE(host.send(export_line(id, r)));
    std::optional<std::string> answer;
    while (!answer) {
      auto line = host.read_line();
      ASSERT_TRUE(line) << "no answer: the host stopped or fell silent";
      if (is_reply_to(*line, id)) answer = *line;
    }
    EXPECT_EQ(*answer,
              error_line(id, "export_failed", "The sprite sheet could not be written.", cases[k].text));
    EXPECT_TRUE(fs::is_empty(out()));
  }
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(ExportFramesAutomation, TooLittleFreeSpaceOnASmallVolume) {
  const fs::path small = scratch_.path() / "small";
  fs::create_directories(small);
  // Mounting needs privileges that a test run often lacks, so a refusal skips the test instead of
  // failing it.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno)
                 << "); the free-space check is covered with a replaced query";
  }
  // Made only once the mount has succeeded. Its destructor runs on every way out of the test body,
  // a failed assertion included, and so before the fixture is torn down. MNT_DETACH takes the
  // volume out of the tree even if something still uses it.
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};

  model::ExportRequest r = small_request(false, "unused");
  // Replaces the folder that small_request set with one on the small volume.
  r.destinationPath = (small / "out").string();
  // E = 2 × (64 + 4 + 65,536) + (128 + 8 + 65,536) + 2 × 1,024 + 65,536; required adds 64 MiB.
  EXPECT_EQ(reply_to(host_lines(scratch_.path(), {export_line(1, r)}), 1),
            error_line(1, "export_failed",
                       "The destination does not have enough free space for transactional export.",
                       "required=67373328; estimate=264464"));
  EXPECT_TRUE(fs::is_empty(small / "out"));
}

}  // namespace
}  // namespace velloquin::commands
