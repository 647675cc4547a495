// load_project and relink_project end to end, through the automation host, with image and video
// sources made at test time: the reimport into a fresh workspace, sources that changed or went
// missing, a relink to moved media, and documents that cannot be taken.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/automation_calls.hpp"
#include "support/automation_session.hpp"
#include "image_decode/rgba_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"
#include "model/project/project_file.hpp"
#include "model/project/project_snapshot_json.hpp"
#include "support/snapshot_fixtures.hpp"
#include "support/scratch_env.hpp"
#include "support/fake_tools.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;

using testing::call_and_wait;
using testing::compact;
using testing::error_code;
using testing::json_quoted;
using testing::member;
using testing::Reply;

// The bytes follow i * 37 cut to eight bits, so index 7 gives 259 and is stored as 3. Equal sizes
// therefore give equal pixels. A failed ASSERT here leaves only this helper; the calling test goes
// on.
void write_png(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  image_decode::RgbaImage image(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 37);
  ASSERT_TRUE(image_encode::write_png_file(path, image));
}

class ProjectLoadAutomation : public velloquin::testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    // Symbolic links in the scratch path are resolved first, so that paths built from root_ can be
    // compared as text with those the host returns.
    root_ = fs::canonical(scratch_.path());
    fs::create_directories(root_ / "work" / "frames");
    // The size must stay 8 by 6, as sequence() declares it for each source and a load compares the
    // two.
    for (const char* name : {"a.png", "b.png", "c.png"}) write_png(root_ / "work" / "frames" / name, 8, 6);
    session_ = std::make_unique<testing::AutomationSession>((root_ / "host.err").string());
    ASSERT_TRUE(session_->started());
  }

  // The order matters: tests pick single frames by index and expect the host to keep the sequence
  // order.
  std::vector<std::string> frames() const {
    return {(root_ / "work" / "frames" / "a.png").native(), (root_ / "work" / "frames" / "b.png").native(),
            (root_ / "work" / "frames" / "c.png").native()};
  }

  // Starts from the sample, which describes a video, and overrides the source fields. Each path
  // gets an 8 by 6 entry whether or not its file exists, so the helper also serves for sources
  // that are gone.
  static model::ProjectSnapshot sequence(const std::vector<std::string>& paths) {
    model::ProjectSnapshot s = model::test::sample_snapshot();
    s.source.kind = model::ProjectSourceKind::image_sequence;
    s.source.paths = paths;
    s.source.width = 8;
    s.source.height = 6;
    s.source.dimensions.assign(paths.size(), {8, 6});
    return s;
  }

  // The id is raised before use, so the first request is 1 and no two requests of a session share
  // one.
  Reply call(const std::string& cmd, const std::string& args) { return call_and_wait(*session_, ++next_id_, cmd, args); }

  // The snapshot is already JSON and goes in unquoted, while the path is quoted and escaped.
  Reply save(const fs::path& path, const model::ProjectSnapshot& snapshot) {
    return call("save_project", "{\"request\":{\"path\":" + json_quoted(path.native()) +
                                    ",\"snapshot\":" + model::project_snapshot_to_compact_json(snapshot) +
                                    ",\"overwriteExternal\":true}}");
  }

  Reply load(const fs::path& path) { return call("load_project", "{\"path\":" + json_quoted(path.native()) + "}"); }

  Reply relink(const model::ProjectSnapshot& snapshot, const std::vector<std::string>& paths) {
    std::string list = "[";
    // The list starts as "[", so a length above 1 means an entry is already there and a comma is
    // due. Paths a and b give ["a","b"], and no paths give [].
    for (const std::string& path : paths) list += (list.size() > 1 ? "," : "") + json_quoted(path);
    return call("relink_project", "{\"request\":{\"snapshot\":" + model::project_snapshot_to_compact_json(snapshot) +
                                      ",\"paths\":" + list + "]}}");
  }

  std::size_t workspace_count() const {
    const fs::path workspaces = cache_home_ / "com.dorva.velloquin" / "workspaces";
    // The folder may not exist before the first import, and iterating a missing directory would
    // throw.
    if (!fs::exists(workspaces)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(workspaces), fs::directory_iterator()));
  }

  std::string recent_text() const {
    return velloquin::testing::read_text(config_home_ / "com.dorva.velloquin.project" / "recent-projects.json");
  }

  // Builds the reply text from "err" onward, leaving out the id, to compare with Reply::rest. It
  // fits only errors whose detail is null; those with a detail are checked field by field. The two
  // closing braces end the error object and the reply.
  static std::string error_rest(std::string_view code, std::string_view message) {
    return "\"err\":{\"code\":\"" + std::string(code) + "\",\"detail\":null,\"message\":\"" + std::string(message) +
           "\"}}";
  }

  fs::path root_;
  std::unique_ptr<testing::AutomationSession> session_;
  int next_id_ = 0;
};

TEST_F(ProjectLoadAutomation, LoadsBackWhatWasSavedIntoAFreshWorkspace) {
  const model::ProjectSnapshot snapshot = sequence(frames());
  Reply saved = save(root_ / "work" / "hero", snapshot);
  ASSERT_TRUE(saved.ok) << saved.line;
  // The project was saved as "hero", and the file on disk carries the added .velloquin ending.
  const fs::path file = root_ / "work" / "hero.velloquin";
  // Sources below the project's folder are stored relative to it, which is why the snapshot
  // comparison further down has to show full paths again.
  ASSERT_NE(velloquin::testing::read_text(file).find("\"frames/a.png\""), std::string::npos);

  Reply loaded = load(file);
  ASSERT_TRUE(loaded.ok) << loaded.line;
  EXPECT_EQ(member(loaded.value, "projectPath").as_string(), file.native());
  // Nothing writes the file between the save and the load, so both must report the same stamp and
  // times.
  EXPECT_EQ(compact(member(loaded.value, "stamp")), compact(member(saved.value, "stamp")));
  EXPECT_EQ(member(loaded.value, "createdAt"), member(saved.value, "createdAt"));
  EXPECT_EQ(member(loaded.value, "modifiedAt"), member(saved.value, "modifiedAt"));
  // Absolute paths again, as the interface sent them.
  EXPECT_EQ(compact(member(loaded.value, "snapshot")),
            compact(*json::parse_value(model::project_snapshot_to_compact_json(snapshot))));
  EXPECT_EQ(compact(member(loaded.value, "missingPaths")), "[]");
  const json::Value& imported = member(loaded.value, "imported");
  ASSERT_TRUE(imported.is_object()) << loaded.line;
  const fs::path workspace = member(imported, "workspacePath").as_string();
  EXPECT_EQ(workspace.parent_path(), cache_home_ / "com.dorva.velloquin" / "workspaces");
  const json::Value& source = member(imported, "source");
  EXPECT_EQ(member(source, "kind").as_string(), "image_sequence");
  const auto& imported_frames = member(source, "frames").as_array();
  ASSERT_EQ(imported_frames.size(), 3u);
  for (const json::Value& frame : imported_frames) {
    const fs::path path = member(frame, "path").as_string();
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    // Each imported frame lies exactly one folder below the workspace, so it is a file of the
    // workspace and not the original source.
    EXPECT_EQ(path.parent_path().parent_path(), workspace);
    EXPECT_EQ(member(frame, "width").as_number().u, 8u);
  }
  // The list holds the project once, although it was both saved and loaded. The text is compared
  // exactly, with two spaces of indentation and no newline at the end.
  EXPECT_EQ(recent_text(), "[\n  " + json_quoted(file.native()) + "\n]");

  // A second load makes a second workspace.
  ASSERT_TRUE(load(file).ok);
  EXPECT_EQ(workspace_count(), 2u);
  EXPECT_EQ(session_->finish(), 0);
}

TEST_F(ProjectLoadAutomation, ChangedOrMissingSources) {
  const fs::path file = root_ / "work" / "hero.velloquin";
  ASSERT_TRUE(save(root_ / "work" / "hero", sequence(frames())).ok);
  // Emptying the list after the save makes the later check meaningful: if the recent file is there
  // after the refused load, that load wrote it.
  ASSERT_TRUE(call("clear_recent_projects", "{}").ok);

  // The same files, one of them resized: refused, and the workspace made for it is gone.
  write_png(root_ / "work" / "frames" / "b.png", 9, 6);
  // b.png is now 9 by 6 against a saved 8 by 6. One differing image is enough to refuse the whole
  // project.
  EXPECT_EQ(load(file).rest, error_rest("project_incompatible_media",
                                        "The source media does not match the saved kind, count, and dimensions."));
  EXPECT_EQ(workspace_count(), 0u);
  EXPECT_FALSE(fs::exists(config_home_ / "com.dorva.velloquin.project" / "recent-projects.json"));

  // One deleted, one replaced by a folder: both listed, nothing imported, still recorded.
  write_png(root_ / "work" / "frames" / "b.png", 8, 6);
  fs::remove(root_ / "work" / "frames" / "c.png");
  fs::create_directory(root_ / "work" / "frames" / "c.png");
  fs::remove(root_ / "work" / "frames" / "a.png");
  Reply missing = load(file);
  ASSERT_TRUE(missing.ok) << missing.line;
  EXPECT_TRUE(member(missing.value, "imported").is_null());
  // The missing paths come in source order, and the intact b.png is not among them.
  EXPECT_EQ(compact(member(missing.value, "missingPaths")),
            "[" + json_quoted(frames()[0]) + "," + json_quoted(frames()[2]) + "]");
  EXPECT_EQ(workspace_count(), 0u);
  EXPECT_EQ(recent_text(), "[\n  " + json_quoted(file.native()) + "\n]");
  EXPECT_EQ(session_->finish(), 0);
}

TEST_F(ProjectLoadAutomation, RelinkToMovedMedia) {
  const model::ProjectSnapshot snapshot = sequence(frames());
  fs::create_directory(root_ / "moved");
  std::vector<std::string> moved;
  for (const std::string& path : frames()) {
    const fs::path target = root_ / "moved" / fs::path(path).filename();
    // A rename leaves nothing at the saved paths, so the relink can only succeed by reading the
    // new ones.
    fs::rename(path, target);
    moved.push_back(target.native());
  }
  Reply relinked = relink(snapshot, moved);
  ASSERT_TRUE(relinked.ok) << relinked.line;
  // The sources are reported in the order they were given to the relink.
  EXPECT_EQ(compact(member(member(relinked.value, "source"), "sourcePaths")),
            "[" + json_quoted(moved[0]) + "," + json_quoted(moved[1]) + "," + json_quoted(moved[2]) + "]");
  EXPECT_TRUE(fs::is_directory(member(relinked.value, "workspacePath").as_string()));
  EXPECT_EQ(workspace_count(), 1u);

  const std::string replacement =
      error_rest("project_incompatible_media",
                 "The replacement media does not match the saved source kind, count, and dimensions.");
  // Two of three images, a video, and a saved list of fewer sizes than images.
  EXPECT_EQ(relink(snapshot, {moved[0], moved[1]}).rest, replacement);
  const fs::path clip = root_ / "clip.mp4";
  velloquin::testing::make_test_clip(clip, {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  EXPECT_EQ(relink(snapshot, {clip.native()}).rest, replacement);
  model::ProjectSnapshot short_sizes = snapshot;
  // Leaves two sizes for three images. The media itself is the set that was accepted above, so the
  // refusal comes from the saved list alone.
  short_sizes.source.dimensions.pop_back();
  EXPECT_EQ(relink(short_sizes, moved).rest, replacement);
  // Still the one workspace of the successful relink: none of the three refusals left one behind.
  EXPECT_EQ(workspace_count(), 1u);

  // A video project to a video of its size, and to one of another size.
  model::ProjectSnapshot video = model::test::sample_snapshot();
  // The old path need not exist; a relink takes the media from the new paths and the kind, count
  // and sizes from the snapshot.
  video.source.paths = {"/gone/run.mp4"};
  video.source.width = 64;
  video.source.height = 48;
  video.source.dimensions = {{64, 48}};
  Reply video_relinked = relink(video, {clip.native()});
  ASSERT_TRUE(video_relinked.ok) << video_relinked.line;
  EXPECT_EQ(member(member(video_relinked.value, "source"), "kind").as_string(), "video");
  // Width and height stay at 64 by 48 and still match the clip. Only the dimensions list differs,
  // so this shows that the list is compared too.
  video.source.dimensions = {{640, 360}};
  EXPECT_EQ(relink(video, {clip.native()}).rest, replacement);
  // One workspace from the image relink and one from the video relink; the last refusal added
  // none.
  EXPECT_EQ(workspace_count(), 2u);
  EXPECT_EQ(session_->finish(), 0);
}

TEST_F(ProjectLoadAutomation, DocumentsThatCannotBeTaken) {
  const std::string project_text =
      *model::encode_project_file(model::new_project_document(sequence(frames()), "2024-01-01T10:00:00Z",
                                                              "2024-01-01T10:00:00Z"));
  // Returns the path so that writing a document and loading it fit in one expression.
  auto write = [&](const std::string& name, const std::string& text) {
    const fs::path path = root_ / name;
    velloquin::testing::write_text(path, text);
    return path;
  };
  std::string full = project_text;
  // Pads the document to exactly 1 MiB with trailing spaces, which JSON allows, so it stays valid.
  // One more space makes 1,048,577 bytes and must be refused, which pins the limit as inclusive.
  full.resize(1'048'576, ' ');
  Reply at_limit = load(write("full.velloquin", full));
  EXPECT_TRUE(at_limit.ok) << at_limit.line.substr(0, 300);
  full.push_back(' ');
  EXPECT_EQ(load(write("over.velloquin", full)).rest,
            error_rest("project_too_large", "The project exceeds the 1 MiB safety limit."));
  EXPECT_EQ(load(write("other.velloquin", "{\"format\":\"com.dorva.velloquin.batch\",\"schemaVersion\":1}")).rest,
            error_rest("project_unsupported", "This is not a Velloquin project file."));
  std::string v2 = project_text;
  // 18 is the length of the replaced text, quotes and space included. Should the encoder's spacing
  // change, find returns npos and replace throws, so the test cannot pass on an unchanged
  // document.
  v2.replace(v2.find("\"schemaVersion\": 1"), 18, "\"schemaVersion\": 2");
  EXPECT_EQ(load(write("v2.velloquin", v2)).rest,
            error_rest("project_unsupported", "This project schema version is not supported."));
  Reply not_json = load(write("text.velloquin", "hello"));
  EXPECT_EQ(member(not_json.value, "code").as_string(), "project_malformed");
  EXPECT_EQ(member(not_json.value, "message").as_string(), "The project is not valid JSON.");
  EXPECT_TRUE(member(not_json.value, "detail").is_string());
  std::string unknown = project_text;
  // Position 1 is just after the opening brace. The result is still valid JSON, so the complaint
  // is about the structure, and its detail names the extra member.
  unknown.insert(1, "\"extra\":1,");
  Reply structure = load(write("extra.velloquin", unknown));
  EXPECT_EQ(member(structure.value, "message").as_string(), "The project structure is invalid.");
  EXPECT_NE(member(structure.value, "detail").as_string().find("extra"), std::string::npos);

  Reply missing = load(root_ / "nothing.velloquin");
  EXPECT_EQ(member(missing.value, "code").as_string(), "not_found");
  EXPECT_EQ(member(missing.value, "message").as_string(), "The project file could not be opened.");
  // A path of nothing but spaces is rejected as input and is not reported as a file that was not
  // found.
  EXPECT_EQ(load("  ").rest, error_rest("invalid_input", "A project path is invalid."));
  // A FIFO is answered at once.
  ASSERT_EQ(::mkfifo((root_ / "pipe.velloquin").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A host
  // that opened it that way would never reply.
  Reply fifo = load(root_ / "pipe.velloquin");
  EXPECT_EQ(member(fifo.value, "message").as_string(), "A filesystem operation failed.");
  EXPECT_EQ(session_->finish(), 0);
}

TEST_F(ProjectLoadAutomation, ASourceThatIsTheProjectFolderLoadsBackAsTheFolder) {
  const std::string folder = (root_ / "work").native();
  // The folder takes the third place in the sequence, so its index and its size entry can be
  // followed through the save and the load.
  const model::ProjectSnapshot snapshot = sequence({frames()[0], frames()[1], folder});
  ASSERT_TRUE(save(root_ / "work" / "hero", snapshot).ok);
  const fs::path file = root_ / "work" / "hero.velloquin";
  // The project's own folder, relative to itself, is stored as ".". The match includes the line
  // break and indentation, so it also fixes its place after b.png.
  ASSERT_NE(velloquin::testing::read_text(file).find("\"frames/b.png\",\n      \".\"\n"), std::string::npos);

  Reply loaded = load(file);
  ASSERT_TRUE(loaded.ok) << loaded.line;
  // Joining "." back must give the folder's plain path, without a trailing slash or dot, or the
  // snapshots would differ as text.
  EXPECT_EQ(compact(member(loaded.value, "snapshot")),
            compact(*json::parse_value(model::project_snapshot_to_compact_json(snapshot))));
  // A folder is no source file.
  EXPECT_EQ(compact(member(loaded.value, "missingPaths")), "[" + json_quoted(folder) + "]");
  EXPECT_EQ(session_->finish(), 0);
}

// Only a path that starts with "/" is absolute here: a source in a folder named "C:" is stored
// as "C:/..." and joined onto the project folder again, ".." after it included.
TEST_F(ProjectLoadAutomation, ADriveLetterSourceNamesAFolderInsideTheProjectFolder) {
  // On POSIX systems "C:" is an ordinary folder name, so the folder can really be made and looked
  // into.
  fs::create_directories(root_ / "work" / "C:");
  write_png(root_ / "work" / "C:" / "a.png", 8, 6);
  const model::ProjectSnapshot snapshot = sequence({(root_ / "work" / "C:" / "a.png").native(), frames()[1]});
  ASSERT_TRUE(save(root_ / "work" / "hero", snapshot).ok);
  const fs::path file = root_ / "work" / "hero.velloquin";
  std::string text = velloquin::testing::read_text(file);
  ASSERT_NE(text.find("\"C:/a.png\""), std::string::npos) << text;

  Reply loaded = load(file);
  ASSERT_TRUE(loaded.ok) << loaded.line;
  const std::string inside = json_quoted((root_ / "work" / "C:" / "a.png").native());
  EXPECT_EQ(compact(member(member(member(loaded.value, "snapshot"), "source"), "paths")),
            "[" + inside + "," + json_quoted(frames()[1]) + "]");
  EXPECT_EQ(compact(member(loaded.value, "missingPaths")), "[]");

  // 14 is the length of "frames/b.png" with its quotes. The new path steps into the "C:" folder
  // and out again, so it still reaches the same image.
  text.replace(text.find("\"frames/b.png\""), 14, "\"C:/../frames/b.png\"");
  velloquin::testing::write_text(root_ / "work" / "climbs.velloquin", text);
  Reply climbs = load(root_ / "work" / "climbs.velloquin");
  ASSERT_TRUE(climbs.ok) << climbs.line;
  // The ".." is kept in the returned path instead of being folded away. It resolves on disk
  // because the "C:" folder exists, which is why nothing is listed as missing.
  EXPECT_EQ(member(member(member(climbs.value, "snapshot"), "source"), "paths").as_array()[1].as_string(),
            (root_ / "work" / "C:/../frames/b.png").native());
  EXPECT_EQ(compact(member(climbs.value, "missingPaths")), "[]");
  EXPECT_EQ(session_->finish(), 0);
}

// A "./" followed by "/" starts no path at the root: the source is the file beside the project.
TEST_F(ProjectLoadAutomation, ADotAndADoubledSlashNameTheFileBesideTheProject) {
  ASSERT_TRUE(save(root_ / "work" / "hero", sequence(frames())).ok);
  std::string text = velloquin::testing::read_text(root_ / "work" / "hero.velloquin");
  // Dropping just the leading "./" would leave "/frames/a.png", a path at the root. The second
  // replacement puts a doubled slash and a dot in the middle of a path.
  text.replace(text.find("\"frames/a.png\""), 14, "\".//frames/a.png\"");
  text.replace(text.find("\"frames/b.png\""), 14, "\"frames//./b.png\"");
  // The same name at the root must not be what is loaded.
  ASSERT_FALSE(fs::exists("/frames/a.png"));
  velloquin::testing::write_text(root_ / "work" / "dotted.velloquin", text);

  Reply loaded = load(root_ / "work" / "dotted.velloquin");
  ASSERT_TRUE(loaded.ok) << loaded.line;
  // Dots and doubled slashes are gone from the result, so all three paths equal the ones
  // originally saved.
  EXPECT_EQ(
      compact(member(member(member(loaded.value, "snapshot"), "source"), "paths")),
      "[" + json_quoted(frames()[0]) + "," + json_quoted(frames()[1]) + "," + json_quoted(frames()[2]) + "]");
  EXPECT_EQ(compact(member(loaded.value, "missingPaths")), "[]");
  EXPECT_TRUE(member(loaded.value, "imported").is_object()) << loaded.line;
  EXPECT_EQ(session_->finish(), 0);
}

TEST_F(ProjectLoadAutomation, TheHeaderReadLimitsNestingAsTheFullReadDoes) {
  // Sources that are gone, so that a file read whole loads without an import.
  const std::string project_text = *model::encode_project_file(model::new_project_document(
      sequence({(root_ / "gone.png").native()}), "2024-01-01T10:00:00Z", "2024-01-01T10:00:00Z"));
  auto write = [&](const std::string& name, const std::string& text) {
    const fs::path path = root_ / name;
    velloquin::testing::write_text(path, text);
    return path;
  };
  // The document's object is the first level and "canvas" the second; an unknown member of
  // the canvas is read past, however deep.
  const auto nested_in_canvas = [&](std::size_t levels) {
    std::string text = project_text;
    const std::string canvas = "\"canvas\": {";
    text.insert(text.find(canvas) + canvas.size(),
                "\"x\": " + std::string(levels - 2, '[') + std::string(levels - 2, ']') + ",");
    return text;
  };
  // 127 levels is the deepest document accepted, and 128 below is the first refused. The missing
  // path in the reply shows that the project was read through to its sources.
  Reply deepest = load(write("deepest.velloquin", nested_in_canvas(127)));
  ASSERT_TRUE(deepest.ok) << deepest.line.substr(0, 300);
  EXPECT_EQ(compact(member(deepest.value, "missingPaths")),
            "[" + json_quoted((root_ / "gone.png").native()) + "]");

  const auto expect_not_json = [&](const Reply& reply) {
    EXPECT_EQ(error_code(reply), "project_malformed") << reply.line;
    EXPECT_EQ(member(reply.value, "message").as_string(), "The project is not valid JSON.");
    // Only the start of the detail is compared, since the position that follows depends on the
    // document.
    EXPECT_TRUE(member(reply.value, "detail").as_string().starts_with("recursion limit exceeded at line "))
        << reply.line;
  };
  expect_not_json(load(write("too-deep.velloquin", nested_in_canvas(128))));
  // Closed, well-formed and without a format: too deep is what the header read says first.
  expect_not_json(
      load(write("nest.velloquin", "{\"nest\":" + std::string(1000, '[') + std::string(1000, ']') + "}")));
  EXPECT_EQ(session_->finish(), 0);
}

}  // namespace
}  // namespace velloquin::commands
