// Deriving VideoInfo from FFprobe's report, and probing with stand-ins for FFprobe that misbehave.

#include "media/video_probe.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/probe/probe_json.hpp"
#include "support/expect_error.hpp"
#include "support/fake_tools.hpp"

namespace velloquin::media {
namespace {

using model::VideoInfo;
using velloquin::testing::expect_error;

// Parses the text into a probe result, then derives the info from it. Text that does not parse
// fails the test and comes back as an internal error, which no caller expects, so a typo in a
// report cannot pass for a refusal.
Result<VideoInfo> derive(const std::string& report_text) {
  auto report = model::probe_result_from_json_text(report_text);
  EXPECT_TRUE(report.has_value()) << report_text;
  if (!report) return fail(error::new_app_error(ErrorCode::internal, "unreadable test report"));
  return video_info_from_probe_result(*report);
}

TEST(VideoInfoFromProbeResult, DerivesEveryMember) {
  struct Case {
    const char* name;
    std::string report;
    // In the initialisers below: duration, width, height, rate, the rate's text, codec and frame
    // count. What a report leaves out becomes 0, "0/1" for the rate's text, "unknown" for the
    // codec, or no frame count.
    VideoInfo info;
  };
  // Absent and unreadable differ: a missing or null stream duration falls back to the format's,
  // while "N/A" counts as given and leaves 0. Likewise a given average rate of 0/0 blocks
  // r_frame_rate. Without a usable nb_frames the count is duration times rate, halves rounded up:
  // 12.5 s at 25 is 312.5, so 313. A zero rate, or a duration of zero or less, gives no estimate.
  const Case cases[] = {
      {"everything given",
       R"({"streams":[{"codec_type":"video","codec_name":"h264","width":1920,"height":1080,)"
       R"("avg_frame_rate":"30000/1001","r_frame_rate":"60/1","nb_frames":"300","duration":"10.01"}],)"
       R"("format":{"duration":"11"}})",
       {10.01, 1920, 1080, 30000.0 / 1001.0, "30000/1001", "h264", 300}},
      {"0/0 average rate wins over r_frame_rate and gives rate 0",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"25/1","nb_frames":"7",)"
       R"("duration":"2"}]})",
       {2.0, 0, 0, 0.0, "0/0", "unknown", 7}},
      {"0/0 without a frame count has no estimate",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"25/1","duration":"2"}]})",
       {2.0, 0, 0, 0.0, "0/0", "unknown", std::nullopt}},
      {"r_frame_rate when the average is absent",
       R"({"streams":[{"codec_type":"video","r_frame_rate":"30000/1001"}]})",
       {0.0, 0, 0, 30000.0 / 1001.0, "30000/1001", "unknown", std::nullopt}},
      {"neither rate",
       R"({"streams":[{"codec_type":"video"}]})",
       {0.0, 0, 0, 0.0, "0/1", "unknown", std::nullopt}},
      {"nb_frames N/A: estimate from duration and rate",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"25/1","nb_frames":"N/A","duration":"10.0"}]})",
       {10.0, 0, 0, 25.0, "25/1", "unknown", 250}},
      {"stream duration N/A does not fall back to the format",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"25/1","duration":"N/A"}],"format":{"duration":"12.5"}})",
       {0.0, 0, 0, 25.0, "25/1", "unknown", std::nullopt}},
      {"no stream duration: the format's",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"25/1"}],"format":{"duration":"12.5"}})",
       {12.5, 0, 0, 25.0, "25/1", "unknown", 313}},
      {"null stream duration is absent",
       R"({"streams":[{"codec_type":"video","duration":null}],"format":{"duration":"3"}})",
       {3.0, 0, 0, 0.0, "0/1", "unknown", std::nullopt}},
      {"half a frame rounds up",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"25","duration":"0.02"}]})",
       {0.02, 0, 0, 25.0, "25", "unknown", 1}},
      {"the first video stream after audio",
       R"({"streams":[{"codec_type":"audio","codec_name":"aac","duration":"9"},)"
       R"({"codec_type":"video","codec_name":"vp9","height":720},{"codec_type":"video","codec_name":"av1"}]})",
       {0.0, 0, 720, 0.0, "0/1", "vp9", std::nullopt}},
      {"codec_type is matched exactly",
       R"({"streams":[{"codec_type":"Video","codec_name":"x"},{"codec_type":"video","codec_name":"y"}]})",
       {0.0, 0, 0, 0.0, "0/1", "y", std::nullopt}},
      {"nb_frames with a plus and leading zeros",
       R"({"streams":[{"codec_type":"video","nb_frames":"+0042"}]})",
       {0.0, 0, 0, 0.0, "0/1", "unknown", 42}},
      {"nb_frames that does not fit: estimate instead",
       R"({"streams":[{"codec_type":"video","nb_frames":"18446744073709551616","avg_frame_rate":"10","duration":"1.5"}]})",
       {1.5, 0, 0, 10.0, "10", "unknown", 15}},
      {"an estimate beyond 64 bits saturates",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"1e300","duration":"1e300"}]})",
       {1e300, 0, 0, 1e300, "1e300", "unknown", 18446744073709551615u}},
      {"a duration that is not finite counts as unreadable",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"25/1","duration":"1e999"}]})",
       {0.0, 0, 0, 25.0, "25/1", "unknown", std::nullopt}},
      {"a negative duration gives no estimate",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"25/1","duration":"-4"}]})",
       {-4.0, 0, 0, 25.0, "25/1", "unknown", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = derive(c.report);
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(*info, c.info);
  }
}

TEST(VideoInfoFromProbeResult, NoVideoStream) {
  // An empty list, a list of other kinds and a stream without codec_type all count as having no
  // video; in the last, the codec name h264 does not make up for the missing type.
  for (const char* report :
       {R"({"streams":[]})", R"({"streams":[{"codec_type":"audio"},{"codec_type":"data"}]})",
        R"({"streams":[{"codec_name":"h264"}]})"}) {
    auto info = derive(report);
    ASSERT_FALSE(info.has_value()) << report;
    expect_error(info.error(), ErrorCode::unsupported_media, "The selected file has no video stream.",
                 std::nullopt);
  }
}

TEST(ParseRateRatio, Forms) {
  struct Case {
    const char* text;
    double rate;
  };
  // Only the first two pieces between slashes count: 10/4/2 is 10 / 4 = 2.5. An unreadable first
  // piece gives 0, but an unreadable second piece is taken as 1, so 50/x is 50. A zero denominator
  // or a value that is not finite gives 0, as 1e308/1e-308 does by overflowing. Nothing is
  // trimmed, so a leading space makes the first piece unreadable.
  const Case cases[] = {
      {"30000/1001", 30000.0 / 1001.0},
      {"25", 25.0},
      {"25/1", 25.0},
      {"0/0", 0.0},
      {"25/0", 0.0},
      {"", 0.0},
      {"x/2", 0.0},
      {"50/x", 50.0},
      {"50/", 50.0},
      {"/4", 0.0},
      {"10/4/2", 2.5},
      {"2.5/0.5", 5.0},
      {"-25/1", -25.0},
      {"1e308/1e-308", 0.0},
      {"inf/1", 0.0},
      {"nan", 0.0},
      {" 25/1", 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_rate_ratio(c.text), c.rate) << '"' << c.text << '"';
}

// Gives each test a folder of its own with a file to probe. Scripts play FFprobe and none of them
// opens that file, so its contents do not matter.
class ProbeVideo : public ::testing::Test {
 protected:
  // Must stay declared before video_, whose initialiser calls path() on it: members are
  // initialised in order of declaration.
  testing::ScratchFolder scratch_;
  std::filesystem::path video_ = scratch_.path() / "clip.mp4";
  void SetUp() override { testing::write_text(video_, "not really a video"); }
};

TEST_F(ProbeVideo, PassesItsArgumentsAndReadsTheReport) {
  testing::FakeToolFolder tools(scratch_.path() / "bin");
  const auto args_file = scratch_.path() / "args";
  // The script saves its arguments one per line, prints the report split over two lines and adds a
  // line on standard error. The two halves must be put together before parsing, and with exit
  // status 0 the noise must not spoil the result.
  tools.add("ffprobe", "printf '%s\\n' \"$@\" > '" + args_file.string() +
                           "'\necho '{\"streams\": [{\"codec_type\": \"video\", \"width\": 8,'\n"
                           "echo '\"codec_name\": \"caf\xc3\xa9\"}]}'\necho 'noise' >&2");
  auto info = probe_video(video_);
  ASSERT_TRUE(info.has_value()) << info.error().message;
  EXPECT_EQ(*info, (VideoInfo{0.0, 8, 0, 0.0, "0/1", "caf\xc3\xa9", std::nullopt}));
  EXPECT_EQ(testing::read_text(args_file),
            "-v\nerror\n-print_format\njson\n-show_streams\n-show_format\n" + video_.string() + "\n");
}

TEST_F(ProbeVideo, FailuresOfTheTool) {
  struct Case {
    const char* name;
    std::string script;
    ErrorCode code;
    std::string message;
    std::optional<std::string> detail;
  };
  // The exit status outranks the output: the first script prints a report that parses, yet the
  // error carries its standard error, trimmed at both ends. The 4,300,000 bytes are folded into
  // lines of 1,000 so that the total is what passes the limit of 4,194,304. The 20,000-byte line
  // meets the line limit instead: it is dropped whole, and the parser sees the same empty input as
  // after a bare exit 0.
  const Case cases[] = {
      {"non-zero exit: the standard-error tail, unchanged",
       "echo '{\"streams\":[]}'\necho ' clip.mp4: Invalid data ' >&2\nexit 1", ErrorCode::inspection_failed,
       "FFprobe could not inspect this video.", "clip.mp4: Invalid data"},
      {"non-zero exit and silence", "exit 2", ErrorCode::inspection_failed,
       "FFprobe could not inspect this video.", ""},
      {"more than 4 MiB of report", "head -c 4300000 /dev/zero | tr '\\0' 'a' | fold -w 1000",
       ErrorCode::inspection_failed, "FFprobe returned more inspection data than Velloquin permits.",
       "limit=4194304"},
      {"no streams key", "echo '{\"format\":{}}'", ErrorCode::inspection_failed,
       "FFprobe returned an unreadable response.", "missing field `streams` at line 1 column 13"},
      {"not JSON", "echo 'Segmentation fault'", ErrorCode::inspection_failed,
       "FFprobe returned an unreadable response.", "expected value at line 1 column 1"},
      {"nothing at all", "exit 0", ErrorCode::inspection_failed, "FFprobe returned an unreadable response.",
       "EOF while parsing a value at line 1 column 0"},
      {"a line beyond the line limit is dropped, breaking the report",
       "printf '{\"streams\":[],\"x\":\"'; head -c 20000 /dev/zero | tr '\\0' 'a'; echo '\"}'",
       ErrorCode::inspection_failed, "FFprobe returned an unreadable response.",
       "EOF while parsing a value at line 1 column 0"},
      {"wrong type", "echo '{\"streams\":[{\"codec_type\":\"video\",\"width\":\"64\"}]}'",
       ErrorCode::inspection_failed, "FFprobe returned an unreadable response.",
       "invalid type: string \"64\", expected u32 at line 1 column 46"},
      {"no video stream", "echo '{\"streams\":[{\"codec_type\":\"audio\"}]}'", ErrorCode::unsupported_media,
       "The selected file has no video stream.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeToolFolder tools(scratch_.path() / "bin");
    tools.add("ffprobe", c.script);
    auto info = probe_video(video_);
    ASSERT_FALSE(info.has_value());
    expect_error(info.error(), c.code, c.message, c.detail);
  }
}

// Deep nesting in keys that inspection does not read is skipped without recursion.
TEST_F(ProbeVideo, DeeplyNestedUnreadKeysAreSkipped) {
  const auto report = scratch_.path() / "report.json";
  std::string text = "{\"x\":\n";
  // One bracket per line keeps the lines short: as a single line the nest would be far longer than
  // the one FailuresOfTheTool expects to be dropped. The whole is about 800,000 bytes, under the 4
  // MiB limit, so only the depth is put to the test.
  for (int i = 0; i < 200'000; ++i) text += "[\n";
  for (int i = 0; i < 200'000; ++i) text += "]\n";
  text += ",\"streams\":[{\"codec_type\":\"video\",\"codec_name\":\"deep\"}]}\n";
  testing::write_text(report, text);
  testing::FakeToolFolder tools(scratch_.path() / "bin");
  tools.add("ffprobe", "cat '" + report.string() + "'");
  auto info = probe_video(video_);
  ASSERT_TRUE(info.has_value()) << info.error().message << " " << info.error().detail.value_or("");
  // The streams come after the nest, so this value shows that the skip ended at the right bracket
  // and reading went on.
  EXPECT_EQ(info->codec, "deep");
}

TEST_F(ProbeVideo, AToolThatStopsRespondingIsStopped) {
  testing::FakeToolFolder tools(scratch_.path() / "bin");
  // exec replaces the shell with sleep, so the process to be stopped is the sleeping one itself
  // and no child is left to outlive it. The lone brace shows that partial output before the
  // silence is not reported as an unreadable response.
  tools.add("ffprobe", "echo '{'\nexec sleep 60");
  using namespace std::chrono_literals;
  auto info = probe_video(video_, {.poll_interval = 10ms, .idle_timeout = 300ms});
  ASSERT_FALSE(info.has_value());
  expect_error(info.error(), ErrorCode::inspection_failed,
               "FFprobe stopped responding while inspecting this video.", std::nullopt);
}

TEST_F(ProbeVideo, MissingFfprobe) {
  // No script is added here, so starting ffprobe ends in the system's own "No such file" error,
  // which gets a separate code instead of inspection_failed.
  testing::FakeToolFolder empty(scratch_.path() / "empty", true);
  auto info = probe_video(video_);
  ASSERT_FALSE(info.has_value());
  expect_error(info.error(), ErrorCode::ffprobe_missing,
               "FFprobe was not found. Install FFmpeg and restart Velloquin.",
               "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velloquin::media
