// import_media and extract_frames end to end: the automation host as its own process, the real
// FFmpeg and FFprobe, images and clips made at test time.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_decode/decoded_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"
#include "support/automation_calls.hpp"
#include "support/automation_session.hpp"
#include "support/fake_tools.hpp"
#include "support/recording_host.hpp"
#include "support/run_program.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Makes small images and clips, sends them to a host as JSON calls with numbered ids, and compares
// the replies with exact text or parsed values. The usual path is import_media first, which
// answers with a workspace path, then extract_frames with that path and the source file. Progress
// events collect in the host object beside the replies, so a test can check their order and totals
// afterwards. The host is a separate process: changes to the environment have to be in place
// before a Host is made.
std::string strings_json(const std::vector<std::string>& texts) {
  json::Writer w;
  w.begin_array();
  for (const std::string& text : texts) w.value(text);
  w.end_array();
  return w.take();
}

// The paths go through the JSON writer, so quotes and backslashes in a file name stay valid JSON.
// An empty list gives {"request":{"paths":[]}}, which the first refused import sends.
std::string import_args(const std::vector<std::string>& paths) {
  return "{\"request\":{\"paths\":" + strings_json(paths) + "}}";
}

// The defaults ask for all frames of the first second. The tests fill this with designated
// initializers, which must follow the declaration order, so moving a field breaks those calls.
// Source and workspace start empty and are set by the caller.
struct Extraction {
  std::string job_id = "job-1";
  std::string source;
  std::string workspace;
  double start = 0;
  double end = 1;
  std::uint32_t every_nth = 1;
  // When set, the target decides the frame count and everyNth does not: 1 s to 3 s with everyNth 3
  // and target 5 plans 2 * 5 = 10 frames, where every third of 60 would be 20.
  std::optional<double> target{};
  // This is the rate the caller claims, not one read from the video. The default matches the clips
  // used for extraction here, which are made at 30 frames a second.
  double source_fps = 30;
};

std::string extract_args(const Extraction& e) {
  json::Writer w;
  w.begin_object();
  w.key("request");
  w.begin_object();
  w.member("jobId", e.job_id);
  w.member("sourcePath", e.source);
  w.member("workspacePath", e.workspace);
  w.member("startSeconds", e.start);
  w.member("endSeconds", e.end);
  w.member("everyNth", static_cast<std::uint64_t>(e.every_nth));
  w.member("targetFps", e.target);
  w.member("sourceFps", e.source_fps);
  w.end_object();
  w.end_object();
  return w.take();
}

// Gives a reference into the value, so the value has to outlive it. The tests keep a reply in a
// named local before taking references to its arrays and members.
const json::Value& at(const json::Value& value, const std::string& key) {
  return value.as_object().at(key);
}

using Host = testing::RecordingHost;
using testing::error_json;

// The fixture starts no host itself. A test makes its own, after any change to the environment or
// the tools that the host should start with.
class MediaIntakeAutomation : public velloquin::testing::ScratchEnvTest {
 protected:
  // Built from the fixture's own cache folder, not read from the environment, so it does not
  // follow a test that sets XDG_CACHE_HOME itself.
  fs::path root() const { return cache_home_ / "com.dorva.velloquin" / "workspaces"; }

  // A root that does not exist counts as no workspaces; iterating over it would throw. The order
  // of the result is unspecified.
  std::vector<fs::path> workspaces() const {
    std::vector<fs::path> found;
    if (!fs::exists(root())) return found;
    for (const auto& entry : fs::directory_iterator(root())) found.push_back(entry.path());
    return found;
  }

  // Only builds the path and creates nothing. The helpers that write media make the folder first.
  fs::path file(const std::string& name) const { return scratch_.path() / "media" / name; }

  fs::path image(const std::string& name, std::uint32_t w = 16, std::uint32_t h = 9) const {
    // file("") ends in a slash, and parent_path() takes it off, leaving the media folder itself. A
    // folder that is already there is no error.
    fs::create_directories(file("").parent_path());
    auto pixels = image_decode::make_decoded_image(w, h, image_decode::ColorType::rgba8);
    // The samples count up and wrap after 255, so sample 256 is 0 again. The picture is the same
    // on every run.
    for (std::size_t i = 0; i < pixels.samples8.size(); ++i)
      pixels.samples8[i] = static_cast<std::uint8_t>(i);
    EXPECT_TRUE(image_encode::write_png_file(file(name), pixels).has_value());
    return file(name);
  }

  // A clip of FFmpeg's test picture, `seconds` long at `rate` frames a second.
  fs::path clip(const std::string& name, int rate, double seconds, const std::string& size = "64x48") const {
    fs::create_directories(file("").parent_path());
    // The clip holds rate * seconds frames, so 25 for one second at 25. With -y an existing file
    // is replaced without a question, and -nostdin keeps FFmpeg off the test's own input. The
    // yuv420p format needs an even width and height, which a new size must keep to.
    const velloquin::testing::ProgramRun run = velloquin::testing::run_program(
        {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
         "testsrc=size=" + size + ":rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file(name).string()});
    // A failed run is recorded with FFmpeg's error text, but the path is still returned, so later
    // steps of the test may fail as well.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return file(name);
  }

  // Imports a clip and gives the workspace it went into.
  std::string imported_workspace(Host& host, int id, const fs::path& video) {
    host.call(id, "import_media", import_args({video.string()}));
    const json::Value result = host.ok(id);
    // A result that is not an object gives an empty string, which callers check before they go on,
    // rather than looking up a key that is not there.
    return result.is_object() ? at(result, "workspacePath").as_string() : std::string();
  }
};

TEST_F(MediaIntakeAutomation, ImportsAnImageASequenceAndAVideo) {
  const fs::path single = image("walk.png", 20, 10);
  // The names tell three orders apart. By number and without regard to case they sort as IMG8,
  // img9, img10; by bytes img10 would come before img9; and they are sent as 10, 9, 8. The reply
  // must list the first of these orders.
  const fs::path b = image("img10.png"), c = image("img9.png"), a = image("IMG8.png");
  // The upper-case extension must still be taken as a video, and the source name keeps its case
  // without the extension.
  const fs::path video = clip("CLIP.MP4", 25, 1.0);
  Host host(scratch_.path());
  host.call(1, "import_media", import_args({single.string()}));
  host.call(2, "import_media", import_args({b.string(), c.string(), a.string()}));
  host.call(3, "import_media", import_args({video.string()}));

  const json::Value one = host.ok(1);
  ASSERT_TRUE(one.is_object());
  // The workspace path is taken from the reply and put back into the expected text, so the whole
  // line can be compared exactly. What is known about the path beforehand, its parent folder, is
  // checked on its own.
  const std::string ws1 = at(one, "workspacePath").as_string();
  EXPECT_EQ(fs::path(ws1).parent_path(), root());
  EXPECT_EQ(host.reply_line(1),
            "{\"id\":1,\"ok\":{\"workspacePath\":\"" + ws1 +
                "\",\"source\":{\"kind\":\"image_sequence\",\"sourceName\":\"walk\",\"sourcePaths\":[\"" +
                fs::canonical(single).string() + "\"],\"frames\":[{\"index\":0,\"path\":\"" + ws1 +
                "/frames/frame_000000.png\",\"thumbnailPath\":\"" + ws1 +
                "/thumbnails/thumb_000000.png\",\"timestampSeconds\":0.0,\"included\":true,\"width\":20,"
                "\"height\":10}]}}}");
  EXPECT_TRUE(fs::is_regular_file(fs::path(ws1) / "frames" / "frame_000000.png"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(ws1) / "thumbnails" / "thumb_000000.png"));

  const json::Value sequence = host.ok(2);
  ASSERT_TRUE(sequence.is_object());
  const json::Value& source = at(sequence, "source");
  // Several images are named by their count, while the single image above gives its file name
  // without the extension.
  EXPECT_EQ(at(source, "sourceName").as_string(), "3 image sequence");
  const json::Array& paths = at(source, "sourcePaths").as_array();
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].as_string(), fs::canonical(a).string());
  EXPECT_EQ(paths[1].as_string(), fs::canonical(c).string());
  EXPECT_EQ(paths[2].as_string(), fs::canonical(b).string());
  const json::Array& frames = at(source, "frames").as_array();
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(at(frames[i], "index").as_number().u, i);
    // Stills have no times of their own and are spaced at 12 a second: 0, 1/12 and 2/12.
    EXPECT_DOUBLE_EQ(at(frames[i], "timestampSeconds").as_number().f, static_cast<double>(i) / 12.0);
  }

  const json::Value imported_video = host.ok(3);
  ASSERT_TRUE(imported_video.is_object());
  const std::string ws3 = at(imported_video, "workspacePath").as_string();
  // A video's reply carries the probed facts and no frame list. The estimate of 25 is 1.0 s at 25
  // frames a second.
  EXPECT_EQ(
      host.reply_line(3),
      "{\"id\":3,\"ok\":{\"workspacePath\":\"" + ws3 + "\",\"source\":{\"kind\":\"video\",\"sourcePath\":\"" +
          fs::canonical(video).string() +
          "\",\"sourceName\":\"CLIP\",\"info\":{\"durationSeconds\":1.0,\"width\":64,\"height\":48,"
          "\"frameRate\":25.0,\"frameRateLabel\":\"25/1\",\"codec\":\"h264\",\"estimatedFrameCount\":25}}}}");
  EXPECT_TRUE(fs::exists(fs::path(ws3) / ".velloquin-workspace"));
  // Importing a video extracts nothing: these folders are absent until extract_frames works in the
  // workspace.
  EXPECT_FALSE(fs::exists(fs::path(ws3) / "frames"));
  EXPECT_FALSE(fs::exists(fs::path(ws3) / "thumbnails"));
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(MediaIntakeAutomation, RefusedImportsLeaveNoWorkspace) {
  const fs::path png = image("a.png");
  const fs::path video = clip("clip.mp4", 25, 1.0);
  const fs::path other = clip("other.mp4", 25, 1.0);
  fs::create_directories(file(""));
  velloquin::testing::write_text(file("anim.gif"), "GIF89a");
  // The signature bytes are those of a real PNG and the rest is not image data, so the failure has
  // to come from decoding and not from the name or the first bytes.
  velloquin::testing::write_text(file("broken.png"), "\x89PNG\r\n\x1a\nnot really");
  // One path above the limit of 10000. The file does not exist, yet the expected error is the
  // limit, so the count has to be checked before the files are looked up.
  const std::vector<std::string> too_many(10'001, file("nowhere.png").string());
  const std::string selection = "Select one supported video or an image-only PNG, JPG, or WebP sequence.";
  struct Case {
    std::vector<std::string> paths;
    std::string error;
  };
  // Each case must fail for its own reason, so the media named in the unsupported cases do exist.
  // The last case starts with a good image, followed by two missing ones that give a single error.
  const std::vector<Case> cases = {
      {{}, error_json("invalid_input", std::nullopt, "Select a video or one or more images.")},
      {too_many, error_json("invalid_input", std::nullopt, "Image sequences are limited to 10000 files.")},
      {{video.string(), png.string()}, error_json("unsupported_media", std::nullopt, selection)},
      {{video.string(), other.string()}, error_json("unsupported_media", std::nullopt, selection)},
      {{file("anim.gif").string()}, error_json("unsupported_media", std::nullopt, selection)},
      {{png.string(), file("missing.png").string(), file("gone.png").string()},
       error_json("not_found", "No such file or directory (os error 2)",
                  "The source file could not be accessed.")},
  };
  Host host(scratch_.path());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Case i is sent as id i + 1, and all calls go out before a reply is read. The replies are
    // matched by id, so the order in which the host finishes them does not matter.
    host.call(static_cast<int>(i + 1), "import_media", import_args(cases[i].paths));
  }
  // The next id after the cases, 7 for the six above. It is kept out of the table because the
  // decoder's text in the reply is not compared.
  const int corrupt = static_cast<int>(cases.size() + 1);
  host.call(corrupt, "import_media", import_args({png.string(), file("broken.png").string()}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int id = static_cast<int>(i + 1);
    EXPECT_EQ(host.reply_line(id), host.reply_of(id, "err", cases[i].error));
  }
  // The decoder's own words are the detail; the message names the image.
  const std::string line = host.reply_line(corrupt);
  // rfind with position 0 can match only at the start of the line, so this is a test for a prefix.
  // The detail that follows is left open, and the end of the line is checked separately.
  EXPECT_EQ(
      line.rfind(
          "{\"id\":" + std::to_string(corrupt) + ",\"err\":{\"code\":\"unsupported_media\",\"detail\":\"", 0),
      0u)
      << line;
  EXPECT_NE(
      line.find("\"message\":\"Could not decode " + fs::canonical(file("broken.png")).string() + ".\"}}"),
      std::string::npos)
      << line;
  EXPECT_EQ(host.session().finish(), 0);
  // No import in this test succeeds, so even the one that failed while decoding, with a good image
  // before the broken one, must have left nothing under the root.
  EXPECT_TRUE(workspaces().empty());
}

TEST_F(MediaIntakeAutomation, ExtractsEveryFrameWithProgressInOrder) {
  const fs::path video = clip("clip.mp4", 30, 10.0);
  Host host(scratch_.path());
  const std::string ws = imported_workspace(host, 1, video);
  ASSERT_FALSE(ws.empty());
  host.call(2, "extract_frames", extract_args({.source = video.string(), .workspace = ws, .end = 10}));
  const json::Value result = host.ok(2);
  ASSERT_TRUE(result.is_object());

  const json::Array& frames = at(result, "frames").as_array();
  ASSERT_EQ(frames.size(), 300u);
  // The reply gives canonical paths, so the expected ones are built from the canonical workspace,
  // in case a link lies on the way to it.
  const fs::path canonical_ws = fs::canonical(ws);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    char name[32];
    // FFmpeg's frame files count from 1 and the thumbnails from 0: index 0 has frame_000001.png
    // and thumb_000000.png. An imported image differs, with its first frame file numbered 0.
    std::snprintf(name, sizeof name, "frame_%06zu.png", i + 1);
    EXPECT_EQ(at(frames[i], "index").as_number().u, i);
    EXPECT_EQ(at(frames[i], "path").as_string(), (canonical_ws / "frames" / name).string());
    std::snprintf(name, sizeof name, "thumb_%06zu.png", i);
    EXPECT_EQ(at(frames[i], "thumbnailPath").as_string(), (canonical_ws / "thumbnails" / name).string());
    EXPECT_DOUBLE_EQ(at(frames[i], "timestampSeconds").as_number().f, static_cast<double>(i) / 30.0);
    EXPECT_EQ(at(frames[i], "width").as_number().u, 64u);
    EXPECT_EQ(at(frames[i], "height").as_number().u, 48u);
    EXPECT_TRUE(fs::is_regular_file(at(frames[i], "thumbnailPath").as_string()));
  }
  EXPECT_FALSE(fs::exists(canonical_ws / "processed-previews"));

  // Every event came before the reply, in the order of the extraction, the listed count last.
  const std::vector<std::pair<std::string, json::Value>>& events = host.events();
  ASSERT_GE(events.size(), 2u);
  double last_percent = 0;
  // Leaves out the last event, which is compared as a whole line below. Writing i + 1 < size()
  // avoids a subtraction that would wrap around on an empty list.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    const auto& [name, payload] = events[i];
    EXPECT_EQ(name, "velloquin://progress");
    EXPECT_EQ(at(payload, "jobId").as_string(), "job-1");
    EXPECT_EQ(at(payload, "phase").as_string(), "extract");
    EXPECT_EQ(at(payload, "total").as_number().u, 300u);
    // A percent that was not parsed as floating counts as 0, which passes the check below only
    // until a percent above 0 has been seen.
    const double percent = at(payload, "percent").as_number().cls == json::NumberClass::floating
                               ? at(payload, "percent").as_number().f
                               : 0;
    EXPECT_GE(percent, last_percent);
    last_percent = percent;
  }
  // The line before the last must be the final event and the last one the reply, so nothing may be
  // sent to the host between the extraction and this check.
  const std::string& last_line = host.lines()[host.lines().size() - 2];
  EXPECT_EQ(last_line,
            "{\"event\":\"velloquin://"
            "progress\",\"payload\":{\"jobId\":\"job-1\",\"phase\":\"extract\",\"completed\":"
            "300,\"total\":300,\"percent\":100.0,\"message\":\"Extracted 300 frames.\"}}");
  EXPECT_EQ(host.lines().back().rfind("{\"id\":2,\"ok\":", 0), 0u);
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(MediaIntakeAutomation, SelectionRangeAndRefusedPlans) {
  const fs::path video = clip("clip.mp4", 30, 4.0);
  Host host(scratch_.path());
  const std::string ws = imported_workspace(host, 1, video);
  ASSERT_FALSE(ws.empty());
  // Planned is the total in the first event, worked out from the request. Listed is the number of
  // frames in the reply and in the last event. Step is the time between two frames in seconds.
  struct Case {
    Extraction request;
    std::uint64_t planned;
    std::size_t listed;
    double step;
  };
  const auto e = [&](double start, double end, std::uint32_t nth, std::optional<double> target) {
    return Extraction{.source = video.string(),
                      .workspace = ws,
                      .start = start,
                      .end = end,
                      .every_nth = nth,
                      .target = target};
  };
  // In the third case no target is set, so everyNth counts: 2 s * 30 / 2 = 30 frames, 2/30 s
  // apart. In the last, 2.7 s * 12 = 32.4 is planned as 33, rounded up.
  const std::vector<Case> cases = {
      {e(1, 3, 3, 5), 10, 10, 0.2},
      {e(1, 3, 3, 10), 20, 20, 0.1},
      {e(0, 2, 2, std::nullopt), 30, 30, 1.0 / 15},
      // FFmpeg writes one frame fewer than planned here: the listing counts what is there.
      {e(0.5, 3.2, 1, 12), 33, 32, 1.0 / 12},
  };
  // Starts clear of the import's id 1. The same counter runs on through the refusals and the two
  // calls at the end, so no id is used twice.
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    // The host keeps the events of all its calls, so this count is the index of the first event of
    // the coming call.
    const std::size_t events_before = host.events().size();
    host.call(id, "extract_frames", extract_args(c.request));
    const json::Value result = host.ok(id);
    ASSERT_TRUE(result.is_object());
    const json::Array& frames = at(result, "frames").as_array();
    ASSERT_EQ(frames.size(), c.listed);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Times are those in the video, not in the range: frame 0 of a range from 1 s to 3 s is at
      // 1.0, and the next at 1.2 with a step of 0.2.
      EXPECT_NEAR(at(frames[i], "timestampSeconds").as_number().f,
                  c.request.start + static_cast<double>(i) * c.step, 1e-9);
    }
    // At least two new events are needed, so that the first, with the planned total, and the last,
    // with the listed count, are not the same one. In the last case they say 33 and 32.
    ASSERT_GT(host.events().size(), events_before + 1);
    EXPECT_EQ(at(host.events()[events_before].second, "total").as_number().u, c.planned);
    const json::Value& last = host.events().back().second;
    EXPECT_EQ(at(last, "completed").as_number().u, c.listed);
    EXPECT_EQ(at(last, "total").as_number().u, c.listed);
    ++id;
  }

  struct Refusal {
    Extraction request;
    std::string message;
  };
  // An empty range is refused like a negative start, and both 0 and 241 fall outside the target's
  // limits. The final case is counted from the request, 400 s * 30 = 12000, although the clip is 4
  // s long.
  const std::vector<Refusal> refusals = {
      {e(2, 2, 1, std::nullopt), "Choose a valid extraction range."},
      {e(-1, 2, 1, std::nullopt), "Choose a valid extraction range."},
      {{.source = video.string(), .workspace = ws, .source_fps = 0}, "The source frame rate is invalid."},
      {e(0, 2, 0, std::nullopt), "Every Nth frame must be at least 1."},
      {e(0, 2, 1, 241), "Target FPS must be between 0 and 240."},
      {e(0, 2, 1, 0), "Target FPS must be between 0 and 240."},
      {e(0, 400, 1, std::nullopt),
       "The extraction would create 12000 frames; choose a range between 1 and 10000 frames."},
  };
  for (const Refusal& r : refusals) {
    host.call(id, "extract_frames", extract_args(r.request));
    EXPECT_EQ(host.reply_line(id),
              host.reply_of(id, "err", error_json("invalid_input", std::nullopt, r.message)));
    ++id;
  }
  // A file that is not a video, and a workspace that is not ours.
  velloquin::testing::write_text(file("frames.gif"), "GIF89a");
  Extraction gif = e(0, 1, 1, std::nullopt);
  gif.source = file("frames.gif").string();
  host.call(id, "extract_frames", extract_args(gif));
  EXPECT_EQ(host.reply_line(id), host.reply_of(id, "err",
                                               error_json("unsupported_media", std::nullopt,
                                                          "Only supported videos can be extracted.")));
  Extraction foreign = e(0, 1, 1, std::nullopt);
  // The scratch folder exists, so the refusal is about who owns the folder and not about a missing
  // one.
  foreign.workspace = scratch_.path().string();
  host.call(++id, "extract_frames", extract_args(foreign));
  EXPECT_EQ(host.reply_line(id),
            host.reply_of(id, "err",
                          error_json("unsafe_path", std::nullopt,
                                     "Refusing to access a directory Velloquin does not own.")));
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(MediaIntakeAutomation, CancelAfterTheFirstEventAndAJobIdInUse) {
  // 60 s at 30 frames a second is 1800 frames, long enough for the job to be still running when
  // the second request and the cancel arrive. A much shorter clip could finish first, and the
  // replies would differ.
  const fs::path video = clip("long.mp4", 30, 60.0, "320x240");
  Host host(scratch_.path());
  const std::string ws = imported_workspace(host, 1, video);
  ASSERT_FALSE(ws.empty());
  host.call(2, "extract_frames",
            extract_args({.job_id = "long", .source = video.string(), .workspace = ws, .end = 60}));
  // The first event shows that the job is active. Without this wait, the next calls could reach
  // the host before the job had begun.
  std::optional<json::Value> first = host.next_event();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(at(*first, "jobId").as_string(), "long");
  host.call(3, "extract_frames",
            extract_args({.job_id = "long", .source = video.string(), .workspace = ws, .end = 1}));
  EXPECT_EQ(host.reply_line(3), host.reply_of(3, "err",
                                              error_json("conflict", std::nullopt,
                                                         "A job with this identifier is already active.")));
  host.call(4, "cancel_job", "{\"jobId\":\"long\"}");
  EXPECT_EQ(host.reply_line(4), host.reply_of(4, "ok", "true"));
  // Reading the reply to the extraction waits for the job to end. The folders are looked at after
  // that, since the clearing up may still be going on before it.
  EXPECT_EQ(
      host.reply_line(2),
      host.reply_of(2, "err", error_json("cancelled", std::nullopt, "Frame extraction was cancelled.")));
  for (const char* folder : {"frames", "thumbnails", "processed-previews"})
    EXPECT_FALSE(fs::exists(fs::path(ws) / folder));
  // The job is gone from the registry: nothing to cancel, and its identifier free again.
  host.call(5, "cancel_job", "{\"jobId\":\"long\"}");
  EXPECT_EQ(host.reply_line(5), host.reply_of(5, "ok", "false"));
  // Uses the same workspace again, so a cancelled job must leave it fit for another extraction:
  // 0.5 s * 30 = 15 frames.
  host.call(6, "extract_frames",
            extract_args({.job_id = "long", .source = video.string(), .workspace = ws, .end = 0.5}));
  const json::Value again = host.ok(6);
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(at(again, "frames").as_array().size(), 15u);
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(MediaIntakeAutomation, FfmpegMissingAndAGarbageVideo) {
  const fs::path video = clip("clip.mp4", 30, 1.0);
  fs::create_directories(file(""));
  std::string garbage(3000, '\0');
  // Fixed arithmetic instead of random numbers, so the bytes are the same on every run. The .mp4
  // name lets the request get as far as FFmpeg, whose own words are looked for in the detail.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  velloquin::testing::write_text(file("garbage.mp4"), garbage);
  std::string ws;
  {
    // The inner block ends the first host before the tools are taken away. The workspace path is
    // declared outside it because the second host extracts into the same workspace.
    Host host(scratch_.path());
    ws = imported_workspace(host, 1, video);
    host.call(2, "extract_frames", extract_args({.source = file("garbage.mp4").string(), .workspace = ws}));
    const std::string line = host.reply_line(2);
    EXPECT_EQ(line.rfind("{\"id\":2,\"err\":{\"code\":\"extraction_failed\",\"detail\":\"", 0), 0u) << line;
    EXPECT_NE(line.find("Invalid data found when processing input"), std::string::npos) << line;
    EXPECT_NE(line.find("\"message\":\"FFmpeg could not extract frames from this video.\"}}"),
              std::string::npos)
        << line;
    for (const char* folder : {"frames", "thumbnails", "processed-previews"}) {
      EXPECT_FALSE(fs::exists(fs::path(ws) / folder));
    }
    EXPECT_EQ(host.session().finish(), 0);
  }
  ASSERT_FALSE(ws.empty());
  velloquin::testing::FakeToolFolder nothing(scratch_.path() / "no-tools", true);
  Host host(scratch_.path());
  host.call(1, "extract_frames", extract_args({.source = video.string(), .workspace = ws}));
  EXPECT_EQ(host.reply_line(1),
            host.reply_of(1, "err",
                          error_json("ffmpeg_missing", "No such file or directory (os error 2)",
                                     "FFmpeg was not found. Install FFmpeg and restart Velloquin.")));
  // When FFmpeg cannot be started, the empty frames folder stays. This differs from the garbage
  // video above, where FFmpeg ran and failed and the folders are gone.
  EXPECT_TRUE(fs::is_directory(fs::path(ws) / "frames"));
  EXPECT_TRUE(fs::is_empty(fs::path(ws) / "frames"));
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(MediaIntakeAutomation, AWorkspaceUnderAFolderNamedWithPercentD) {
  // FFmpeg would read "%d" in the folder as a frame number and write somewhere else.
  const fs::path cache = scratch_.path() / "cache%d" / "50%";
  // Set before the host is made, because a process gets its environment when it starts. The check
  // on the workspace's prefix below shows that the host took this folder.
  velloquin::testing::ScopedEnv cache_env("XDG_CACHE_HOME", cache.string());
  const fs::path video = clip("clip.mp4", 30, 1.0);
  Host host(scratch_.path());
  const std::string ws = imported_workspace(host, 1, video);
  ASSERT_FALSE(ws.empty());
  EXPECT_EQ(ws.rfind(cache.string(), 0), 0u) << ws;
  host.call(2, "extract_frames", extract_args({.source = video.string(), .workspace = ws, .end = 1}));
  const json::Value result = host.ok(2);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(at(result, "frames").as_array().size(), 30u);
  // Counts the files on disk as well as the frames in the reply, so frames written to another
  // folder would be noticed.
  std::size_t written = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(ws) / "frames"))
    written += entry.is_regular_file();
  EXPECT_EQ(written, 30u);
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(scratch_.path())) beside.push_back(entry.path().filename());
  std::sort(beside.begin(), beside.end());
  // A path with its %d filled in, such as cache1, would show up here as a fourth entry. The names
  // are sorted first because a directory is listed in no fixed order.
  EXPECT_EQ(beside, (std::vector<std::string>{"cache%d", "host-stderr.txt", "media"}));
  EXPECT_EQ(host.session().finish(), 0);
}

}  // namespace
}  // namespace velloquin::commands
