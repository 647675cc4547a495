// The whole workflow through the automation host, as the interface drives it: a clip is imported,
// its frames extracted, their bounds analysed and a frame previewed; the selection is exported and
// saved as a project; the project is loaded back and run unattended as a one-job batch, and the
// batch's output folder is opened. The batch must give exactly what the interactive export gave.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json/value.hpp"
#include "json/writer.hpp"
#include "support/automation_calls.hpp"
#include "support/fake_tools.hpp"
#include "support/recording_host.hpp"
#include "support/run_program.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;
using testing::compact;
using testing::json_quoted;
using testing::member;
using testing::RecordingHost;
using velloquin::testing::read_text;

// These constants are JSON fragments pasted unchanged into the requests. The hand-made export and
// the project snapshot share them, which is what makes the two outputs comparable.
constexpr const char* kProcessing =
    R"({"enabled":true,"target":{"r":0,"g":255,"b":0},"tolerance":40,"edgeSoftness":10,"spillSuppression":50})";
constexpr const char* kBounds =
    R"({"enabled":true,"alphaThreshold":16,"sharedTrim":true,"padding":2,"motionMode":"stabilizeBottomCenter"})";
// The members of kBounds with the same values, plus two overlay switches. A value changed in only
// one of the two would give the batch other bounds than the interactive export.
constexpr const char* kProjectBounds =
    R"({"enabled":true,"alphaThreshold":16,"sharedTrim":true,"padding":2,"motionMode":"stabilizeBottomCenter",)"
    R"("showBoundsOverlay":true,"showAnchorOverlay":false})";
constexpr const char* kCanvas =
    R"({"width":48,"height":40,"horizontalAlign":"center","verticalAlign":"bottom"})";
constexpr const char* kSheet = R"({"columns":2,"padding":1,"margin":2})";

// The "ok" value of a reply exactly as the host wrote it, to hand back as the interface would.
std::string ok_text(RecordingHost& host, int id) {
  const std::string line = host.reply_line(id);
  const std::string prefix = "{\"id\":" + std::to_string(id) + ",\"ok\":";
  // ASSERT cannot be used in a function that returns a value, so a wrong reply is recorded as a
  // failure and "null" is returned for the caller to stop on.
  EXPECT_TRUE(line.starts_with(prefix)) << line;
  if (!line.starts_with(prefix)) return "null";
  // Drops the prefix and the brace that closes the reply: {"id":3,"ok":{"a":1}} has 21 characters,
  // of which the prefix takes 13 and the brace 1, leaving the 7 of {"a":1}.
  return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

// Directory iteration has no defined order, so the names are sorted before two folders can be
// compared.
std::vector<std::string> file_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class WholeWorkflow : public velloquin::testing::ScratchEnvTest {
 protected:
  fs::path workspace_root() const { return cache_home_ / "com.dorva.velloquin" / "workspaces"; }

  // Initialised after the base class, whose scratch_ it needs.
  velloquin::testing::FakeToolFolder tools_{scratch_.path() / "tools"};
};

TEST_F(WholeWorkflow, FromAClipToAnOpenedBatchOutput) {
  // Paths are later compared as text, so any symbolic link in the scratch path is resolved once,
  // before other paths are built from it.
  const fs::path base = fs::canonical(scratch_.path());
  const fs::path recorded = base / "opened.txt";
  tools_.add("xdg-open", "printf '%s\\n' \"$@\" >> '" + recorded.string() + "'");
  const fs::path clip = base / "walk.mp4";
  // Ten frames per second for one second: the clip has the 10 frames that the extraction must
  // return, at the 64 by 48 pixels the snapshot below states.
  const velloquin::testing::ProgramRun made =
      velloquin::testing::run_program({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                       "testsrc=size=64x48:rate=10:duration=1", "-c:v", "libx264", "-preset",
                                       "ultrafast", "-pix_fmt", "yuv420p", clip.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  RecordingHost host(base);
  host.call(1, "import_media", "{\"request\":{\"paths\":[" + json_quoted(clip.string()) + "]}}");
  // Kept for the whole test, because video is a reference into it.
  const json::Value imported = host.ok(1);
  ASSERT_TRUE(imported.is_object());
  const std::string workspace = member(imported, "workspacePath").as_string();
  const json::Value& video = member(imported, "source");
  ASSERT_EQ(member(video, "kind").as_string(), "video");
  EXPECT_EQ(member(member(video, "info"), "frameRate").as_number().f, 10.0);

  // Every frame of the full second is asked for (everyNth 1, no target rate), using the paths the
  // import returned.
  host.call(
      2, "extract_frames",
      "{\"request\":{\"jobId\":\"extract-1\",\"sourcePath\":" +
          json_quoted(member(video, "sourcePath").as_string()) +
          ",\"workspacePath\":" + json_quoted(workspace) +
          ",\"startSeconds\":0.0,\"endSeconds\":1.0,\"everyNth\":1,\"targetFps\":null,\"sourceFps\":10.0}}");
  const json::Value extracted = host.ok(2);
  ASSERT_TRUE(extracted.is_object());
  // Another reference into a reply; extracted has to outlive the uses of frames below.
  const json::Array& frames = member(extracted, "frames").as_array();
  ASSERT_EQ(frames.size(), 10u);
  std::string all_frames = "[";
  // The text holds only "[" before the first frame, so a comma is added from the second one on.
  for (const json::Value& frame : frames) all_frames += (all_frames.size() > 1 ? "," : "") + compact(frame);
  all_frames += "]";

  host.call(3, "analyze_bounds",
            "{\"request\":{\"generationId\":1,\"sourceRevision\":1,\"frames\":" + all_frames +
                ",\"processing\":" + kProcessing + ",\"bounds\":" + kBounds + "}}");
  // The reply's own text goes back to the host in the next call, so no number or key order changes
  // on the way.
  const std::string analysis = ok_text(host, 3);
  ASSERT_NE(analysis, "null");

  // Repeats the generation, revision, processing and bounds of the analysis it hands over.
  host.call(4, "render_processed_preview",
            "{\"request\":{\"generationId\":1,\"sourceRevision\":1,\"frame\":" + compact(frames[3]) +
                ",\"processing\":" + kProcessing + ",\"bounds\":" + kBounds + ",\"analysis\":" + analysis +
                "}}");
  const json::Value preview = host.ok(4);
  ASSERT_TRUE(preview.is_object());
  EXPECT_TRUE(fs::is_regular_file(member(preview, "path").as_string()));

  // The user keeps frames 1, 4 and 7 and exports them by hand first.
  const std::size_t kept[] = {1, 4, 7};
  // Two lists of the same frames: the export takes whole frame objects, the project only each
  // frame's ordinal and timestamp.
  std::string selection = "[", selected_identities = "[";
  for (const std::size_t i : kept) {
    // Both lists grow together, so the length of one decides the comma for both.
    const std::string comma = selection.size() > 1 ? "," : "";
    selection += comma + compact(frames[i]);
    json::Writer w;
    w.begin_object();
    // The ordinal is the index the host reported for the frame, not the position in the array.
    w.member("ordinal", member(frames[i], "index").as_number().u);
    w.member("timestampSeconds", member(frames[i], "timestampSeconds").as_number().f);
    w.end_object();
    selected_identities += comma + w.take();
  }
  selection += "]", selected_identities += "]";
  const fs::path by_hand = base / "by-hand";
  // The reference output. Its base name "walk" equals the batch's project name, so both runs
  // produce walk_frames, walk.png and walk.json and can be compared file by file.
  host.call(5, "export_frames",
            "{\"request\":{\"jobId\":\"export-1\",\"destinationPath\":" + json_quoted(by_hand.string()) +
                ",\"baseName\":\"walk\",\"sourceName\":\"walk\",\"frames\":" + selection +
                ",\"canvas\":" + kCanvas + ",\"sheet\":" + kSheet + ",\"processing\":" + kProcessing +
                ",\"bounds\":" + kBounds +
                ",\"exportSequence\":true,\"exportSheet\":true,\"previewFps\":10.0,\"exportFps\":10.0,"
                "\"overwrite\":false}}");
  const json::Value exported = host.ok(5);
  ASSERT_TRUE(exported.is_object());
  EXPECT_EQ(member(exported, "frameCount").as_number().u, 3u);

  const fs::path project_path = base / "walk.velloquin";
  // Compared below as text with what the loaded project returns, so member order and number form
  // (10.0, not 10) must be exactly what the host writes. The settings repeat those of the export
  // above.
  const std::string snapshot =
      "{\"source\":{\"kind\":\"video\",\"paths\":[" + json_quoted(clip.string()) +
      "],\"width\":64,\"height\":48,\"dimensions\":[{\"width\":64,\"height\":48}]},"
      "\"extraction\":{\"startSeconds\":0.0,\"endSeconds\":1.0,\"everyNth\":1,\"targetFps\":null},"
      "\"selectedFrames\":" +
      selected_identities + ",\"preview\":{\"fps\":10.0,\"loop\":true},\"canvas\":" + kCanvas +
      ",\"sheet\":" + kSheet +
      ",\"export\":{\"sequence\":true,\"sheet\":true,\"metadataFps\":10.0},\"processing\":" + kProcessing +
      ",\"bounds\":" + kProjectBounds + "}";
  host.call(6, "save_project",
            "{\"request\":{\"path\":" + json_quoted(project_path.string()) + ",\"snapshot\":" + snapshot +
                ",\"expectedStamp\":null,\"overwriteExternal\":false,\"createdAt\":null}}");
  ASSERT_TRUE(host.ok(6).is_object());

  // This command takes its path directly, not inside a "request" object.
  host.call(7, "load_project", "{\"path\":" + json_quoted(project_path.string()) + "}");
  const json::Value loaded = host.ok(7);
  ASSERT_TRUE(loaded.is_object());
  EXPECT_TRUE(member(loaded, "missingPaths").as_array().empty());
  // Loading imports the clip again and reports a workspace for it, which must be cleaned up at the
  // end as well.
  const std::string reloaded_workspace = member(member(loaded, "imported"), "workspacePath").as_string();
  const std::string loaded_line = host.reply_line(7);
  // Cuts the snapshot out of the raw line, from just after its key to the ",\"imported\":" that
  // follows. This relies on those two members being neighbours in that order.
  const std::size_t at = loaded_line.find("\"snapshot\":") + std::string("\"snapshot\":").size();
  const std::string loaded_snapshot = loaded_line.substr(at, loaded_line.find(",\"imported\":", at) - at);
  EXPECT_EQ(loaded_snapshot, snapshot);

  const fs::path batch_out = base / "batch-out";
  // The job runs from the snapshot as loaded, not from the text built above. The template
  // {project} turns projectName into the output name "walk", and the "fail" collision policy suits
  // a folder that no earlier step has written to.
  host.call(
      8, "run_batch",
      "{\"request\":{\"runId\":\"run-1\",\"snapshot\":{\"defaults\":{\"outputRoot\":" +
          json_quoted(batch_out.string()) +
          ",\"namingTemplate\":\"{project}\",\"frozenDate\":\"2024-05-01\",\"collisionPolicy\":\"fail\","
          "\"failurePolicy\":\"stop\"},\"jobs\":[{\"id\":\"walk-job\",\"projectName\":\"walk\","
          "\"snapshot\":" +
          loaded_snapshot + "}]},\"confirmWarnings\":false}}");
  const json::Value run = host.ok(8);
  ASSERT_TRUE(run.is_object());
  EXPECT_EQ(member(run, "completed").as_number().u, 1u);
  const json::Value& output = member(member(run, "jobs").as_array()[0], "output");
  ASSERT_TRUE(output.is_object());
  EXPECT_EQ(member(output, "sheetPath").as_string(), (batch_out / "walk.png").string());
  EXPECT_EQ(member(output, "frameCount").as_number().u, 3u);

  // The unattended run reproduces the interactive export: the same frames and the same sheet.
  EXPECT_EQ(file_names(batch_out / "walk_frames"), file_names(by_hand / "walk_frames"));
  // The comparison of names above catches files that only the batch made; this loop compares the
  // contents of those made by hand.
  for (const std::string& name : file_names(by_hand / "walk_frames")) {
    EXPECT_EQ(read_text(batch_out / "walk_frames" / name), read_text(by_hand / "walk_frames" / name)) << name;
  }
  EXPECT_EQ(read_text(batch_out / "walk.png"), read_text(by_hand / "walk.png"));
  // Equality here means the metadata cannot hold the destination folder, the time or the run's id.
  EXPECT_EQ(read_text(batch_out / "walk.json"), read_text(by_hand / "walk.json"));

  host.call(9, "open_batch_output", "{\"path\":" + json_quoted(batch_out.string()) + "}");
  EXPECT_EQ(host.reply_line(9), host.reply_of(9, "ok", "null"));
  // The reply may arrive before the opener has written its file, so the test polls, for at most
  // 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && read_text(recorded).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // One line exactly: a single launch with the output folder as its single argument.
  EXPECT_EQ(read_text(recorded), batch_out.string() + "\n");

  // The interface cleans up the workspaces it was given; the batch job left none of its own.
  host.call(10, "cleanup_workspace", "{\"path\":" + json_quoted(workspace) + "}");
  host.call(11, "cleanup_workspace", "{\"path\":" + json_quoted(reloaded_workspace) + "}");
  EXPECT_EQ(host.reply_line(10), host.reply_of(10, "ok", "null"));
  EXPECT_EQ(host.reply_line(11), host.reply_of(11, "ok", "null"));
  // Holds only after both clean-ups, and fails if the batch left a workspace behind.
  EXPECT_TRUE(fs::is_empty(workspace_root()));
  // Comes last, since it ends the session and checks its exit code.
  EXPECT_EQ(host.session().finish(), 0);
}

}  // namespace
}  // namespace velloquin::commands
