// health_check and inspect_video end to end: the automation host started as its own process, with
// the real tools, and with a PATH on which they cannot be found.

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/writer.hpp"
#include "support/automation_host.hpp"
#include "support/fake_tools.hpp"
#include "support/run_program.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::commands {
namespace {

// The args text is spliced in exactly as given, which lets a test send shapes a real caller would
// not, such as an array or a number for the path. The command name is not escaped either, so it
// must hold no quotes or backslashes.
std::string call_line(int id, const std::string& cmd, const std::string& args_json) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":" + args_json + "}";
}

// Going through the writer escapes quotes and backslashes in the path, which call_line would not
// do.
std::string path_args(const std::string& path) {
  json::Writer w;
  w.begin_object();
  w.member("path", path);
  w.end_object();
  return w.take();
}

std::string json_text(const std::string& text) {
  json::Writer w;
  w.value(text);
  return w.take();
}

// Replies are keyed by request id, so a test can look them up in any order. Indexing an id that
// got no reply yields an empty string, which fails the comparison instead of crashing.
std::map<int, std::string> run_host(const std::filesystem::path& folder,
                                    const std::vector<std::string>& lines) {
  return testing::run_automation_host(folder, lines);
}

// Runs the tool itself, so the expected version follows whatever is installed. Output without a
// newline is taken whole, because find then returns npos.
std::string first_version_line(const std::string& tool) {
  const auto run = testing::run_program({tool, "-version"});
  return run.out.substr(0, run.out.find('\n'));
}

class MediaToolsAutomation : public testing::ScratchEnvTest {
 protected:
  // The workspace folder lies under the scratch cache home, so the expected report differs from
  // run to run and has to be built at test time.
  std::string root_text() const { return (cache_home_ / "com.dorva.velloquin" / "workspaces").string(); }
};

TEST_F(MediaToolsAutomation, HealthCheckAndInspectionWithTheRealTools) {
  const auto clip = scratch_.path() / "clip.mp4";
  testing::make_test_clip(clip, {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  const auto notes = scratch_.path() / "notes.txt";
  testing::write_text(notes, "hello");
  // Holds the same text as notes.txt under a video name. The two get different errors: the .txt is
  // refused as unsupported, while the .mkv gets as far as a failed inspection.
  const auto fake = scratch_.path() / "fake.mkv";
  testing::write_text(fake, "hello");

  auto replies = run_host(scratch_.path(), {
                                               call_line(1, "health_check", "{}"),
                                               call_line(2, "inspect_video", path_args(clip.string())),
                                               call_line(3, "inspect_video", path_args(notes.string())),
                                               call_line(4, "inspect_video", "{}"),
                                               call_line(5, "inspect_video", "{\"path\":5}"),
                                               call_line(6, "health_check", "[1,2]"),
                                               call_line(7, "inspect_video", path_args(fake.string())),
                                           });
  // One expected report serves requests 1 and 6, which shows that health_check answers the same
  // for an empty object and for an array as args.
  const std::string report =
      "{\"ffmpeg\":{\"available\":true,\"path\":\"ffmpeg\",\"version\":" +
      json_text(first_version_line("ffmpeg")) +
      ",\"error\":null},\"ffprobe\":{\"available\":true,\"path\":\"ffprobe\",\"version\":" +
      json_text(first_version_line("ffprobe")) +
      ",\"error\":null},\"workspaceRoot\":" + json_text(root_text()) + ",\"appVersion\":\"0.1.0\"}";
  EXPECT_EQ(replies[1], "{\"id\":1,\"ok\":" + report + "}");
  EXPECT_EQ(replies[6], "{\"id\":6,\"ok\":" + report + "}");
  // The numbers agree with each other: 1.0 second at 25/1 frames per second gives 25 estimated
  // frames.
  EXPECT_EQ(replies[2],
            "{\"id\":2,\"ok\":{\"durationSeconds\":1.0,\"width\":64,\"height\":48,\"frameRate\":25.0,"
            "\"frameRateLabel\":\"25/1\",\"codec\":\"h264\",\"estimatedFrameCount\":25}}");
  EXPECT_EQ(
      replies[3],
      "{\"id\":3,\"err\":{\"code\":\"unsupported_media\",\"detail\":null,\"message\":\"The selected file is "
      "not a supported video.\"}}");
  // An absent path and a path of the wrong type are reported as a plain string under "err",
  // whereas failures of the command itself carry an object with code, detail and message.
  EXPECT_EQ(
      replies[4],
      "{\"id\":4,\"err\":\"invalid args `path` for command `inspect_video`: command inspect_video missing "
      "required key path\"}");
  EXPECT_EQ(replies[5],
            "{\"id\":5,\"err\":\"invalid args `path` for command `inspect_video`: invalid type: integer `5`, "
            "expected a string\"}");
  // rfind with position 0 matches only at the start, so this is a prefix check. The detail text
  // between the prefix and the message is left open, and the whole reply is printed on failure.
  EXPECT_EQ(replies[7].rfind("{\"id\":7,\"err\":{\"code\":\"inspection_failed\",\"detail\":\"", 0), 0u)
      << replies[7];
  EXPECT_NE(replies[7].find("\"message\":\"FFprobe could not inspect this video.\"}}"), std::string::npos)
      << replies[7];
}

TEST_F(MediaToolsAutomation, WithoutTheToolsOnThePath) {
  const auto clip = scratch_.path() / "clip.webm";
  // The clip has to be encoded before the empty tool folder is set up, since making it needs the
  // tools that the host must then fail to find.
  testing::make_test_clip(clip, {"-c:v", "libvpx-vp9"});
  testing::FakeToolFolder empty(scratch_.path() / "empty", true);
  auto replies = run_host(scratch_.path(), {
                                               call_line(1, "health_check", "{}"),
                                               call_line(2, "inspect_video", path_args(clip.string())),
                                           });
  // Both tools fail to start for the same reason, so the same object is expected twice. The
  // command still answers "ok": a missing tool is part of the report, not an error.
  const std::string missing =
      "{\"available\":false,\"path\":null,\"version\":null,\"error\":\"No such file or directory (os error "
      "2)\"}";
  EXPECT_EQ(replies[1], "{\"id\":1,\"ok\":{\"ffmpeg\":" + missing + ",\"ffprobe\":" + missing +
                            ",\"workspaceRoot\":" + json_text(root_text()) + ",\"appVersion\":\"0.1.0\"}}");
  // The clip is a real video, so the missing tool is the only thing left to complain about.
  EXPECT_EQ(
      replies[2],
      "{\"id\":2,\"err\":{\"code\":\"ffprobe_missing\",\"detail\":\"No such file or directory (os error 2)\","
      "\"message\":\"FFprobe was not found. Install FFmpeg and restart Velloquin.\"}}");
}

}  // namespace
}  // namespace velloquin::commands
