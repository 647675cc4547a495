/*
 * Checks how FFprobe's JSON report is read into streams and an optional format, first on a report
 * made by running the tools, then on handwritten texts. probe_result_from_json_text takes a whole
 * text, while the record readers and the optional text and u32 readers are driven through a
 * json::Reader at its current position. Failures are compared as full text with line and column,
 * so both the wording and the point where reading stops are pinned. The first test needs ffmpeg
 * and ffprobe to be runnable.
 */
#include "model/probe/probe_json.hpp"

#include <gtest/gtest.h>

#include "model/text_values.hpp"
#include "support/scratch_env.hpp"
#include "support/run_program.hpp"

namespace velloquin::model {
namespace {

using velloquin::testing::run_program;
using velloquin::testing::ScratchFolder;

// The report of a real FFprobe run on a clip made here: one video and one audio stream, and many keys that
// are not read, some nested (disposition, tags).
TEST(ProbeJson, ReadsTheReportOfARealRun) {
  ScratchFolder scratch;
  const std::string clip = (scratch.path() / "clip.mp4").string();
  // One second at 25 frames per second gives the 25 frames expected below, and size=64x48 gives
  // the width and height. start_error is checked before exit_code, which tells a program that
  // could not be started from one that ran and failed.
  auto made = run_program(
      {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=25", "-f", "lavfi",
       "-i", "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", "-y", clip});
  ASSERT_EQ(made.start_error, "");
  ASSERT_EQ(made.exit_code, 0) << made.err;

  auto probed =
      run_program({"ffprobe", "-v", "error", "-print_format", "json", "-show_streams", "-show_format", clip});
  ASSERT_EQ(probed.start_error, "");
  ASSERT_EQ(probed.exit_code, 0) << probed.err;
  // Without a nested key in the report, this run would not show that the reader skips one.
  ASSERT_NE(probed.out.find("\"disposition\""), std::string::npos) << probed.out;

  auto report = probe_result_from_json_text(probed.out);
  ASSERT_TRUE(report) << report.error().text() << "\n" << probed.out;
  ASSERT_EQ(report->streams.size(), 2u);
  const ProbeStream& video = report->streams[0];
  EXPECT_EQ(video.codec_type, "video");
  EXPECT_EQ(video.codec_name, "mpeg4");
  EXPECT_EQ(video.width, 64u);
  EXPECT_EQ(video.height, 48u);
  EXPECT_EQ(video.avg_frame_rate, "25/1");
  EXPECT_EQ(video.r_frame_rate, "25/1");
  EXPECT_EQ(video.nb_frames, "25");
  ASSERT_TRUE(video.duration);
  // Only the leading "1." is compared, so the test does not depend on the digits after the point.
  EXPECT_EQ(video.duration->substr(0, 2), "1.");
  const ProbeStream& audio = report->streams[1];
  EXPECT_EQ(audio.codec_type, "audio");
  EXPECT_EQ(audio.codec_name, "aac");
  EXPECT_FALSE(audio.width);
  EXPECT_FALSE(audio.height);
  // The rate of an audio stream is kept as the text that was read, "0/0", and not turned into an
  // absent value.
  EXPECT_EQ(audio.avg_frame_rate, "0/0");
  ASSERT_TRUE(report->format);
  ASSERT_TRUE(report->format->duration);
  EXPECT_EQ(report->format->duration->substr(0, 2), "1.");
}

// Folds success and failure into one string, so a broken text that is accepted shows up as "ok"
// against the expected error.
std::string outcome(std::string_view text) {
  auto r = probe_result_from_json_text(text);
  return r ? std::string("ok") : r.error().text();
}

// Null is refused for streams, which must be a sequence, and a field given twice is refused even
// when its first value was null.
TEST(ProbeJson, BrokenReportsAndTheirPositions) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // A column counts the bytes read up to the failure: the text up to the stream's opening brace
  // takes 12, the brace with "nb_frames": 13 more and 120 another three, hence column 28. A
  // missing field is known only once the object closes, so it is reported at the closing brace.
  // Records may also be written as arrays: one that is too short gives an invalid length, one that
  // is too long gives trailing characters.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"format":{}})", "missing field `streams` at line 1 column 13"},
      {"{\n  \"format\": null\n}\n", "missing field `streams` at line 3 column 1"},
      {R"({"streams":[{"nb_frames":120}]})",
       "invalid type: integer `120`, expected a string at line 1 column 28"},
      {R"({"streams":[{"width":"1920"}]})",
       "invalid type: string \"1920\", expected u32 at line 1 column 27"},
      {R"({"streams":[{"width":-1}]})", "invalid value: integer `-1`, expected u32 at line 1 column 23"},
      {R"({"streams":[{"width":4294967296}]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
      {R"({"streams":[{"width":1920.0}]})",
       "invalid type: floating point `1920.0`, expected u32 at line 1 column 27"},
      {R"({"streams":[{"codec_type":null,"codec_type":"video"}]})",
       "duplicate field `codec_type` at line 1 column 43"},
      {"{\n  \"streams\": [\n    {\n      \"height\": true\n    }\n  ]\n}",
       "invalid type: boolean `true`, expected u32 at line 4 column 20"},
      {R"({"streams":null})", "invalid type: null, expected a sequence at line 1 column 15"},
      {R"({"streams":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 14"},
      {R"({"streams":[7]})", "invalid type: integer `7`, expected struct ProbeStream at line 1 column 13"},
      {R"({"streams":[{"codec_name":{"long":"x"}}]})",
       "invalid type: map, expected a string at line 1 column 26"},
      {R"({"streams":[],"format":1})",
       "invalid type: integer `1`, expected struct ProbeFormat at line 1 column 24"},
      {R"({"streams":[],"format":[]})",
       "invalid length 0, expected struct ProbeFormat with 1 element at line 1 column 25"},
      {R"({"streams":[],"format":["1.5",2]})", "trailing characters at line 1 column 31"},
      {"5", "invalid type: integer `5`, expected struct ProbeResult at line 1 column 1"},
      {"[[]]", "invalid length 1, expected struct ProbeResult with 2 elements at line 1 column 4"},
      {"[[],null,1]", "trailing characters at line 1 column 10"},
      {R"({"streams":[[null,null,null,null,null,null,null]]})",
       "invalid length 7, expected struct ProbeStream with 8 elements at line 1 column 48"},
      {R"({"streams":[]} x)", "trailing characters at line 1 column 16"},
      {R"({"streams":[{"duration":nul}]})", "expected ident at line 1 column 28"},
      {R"({"streams":[],})", "trailing comma at line 1 column 15"},
      {"\xef\xbb\xbf{\"streams\":[]}", "expected value at line 1 column 1"},
      {R"({"streams":[{"codec_name":"\ud800"}]})", "unexpected end of hex escape at line 1 column 34"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.error) << c.text;
}

TEST(ProbeJson, UnlistedKeysAreSkippedAtEveryLevelAndNullIsAbsent) {
  // Codec_Type differs in case from a declared key, so it is skipped and the later codec_type
  // counts. 1e400 is beyond the range of a double, yet it passes because it stands under a skipped
  // key.
  auto r = probe_result_from_json_text(
      R"({"programs":[{"a":[[[{"b":{}}]]],"s":"\u00e9"}],"streams":[{"Codec_Type":"video","tags":{"x":[1,{"y":null}]},)"
      R"("codec_type":"audio","width":null,"index":0},{"codec_type":"vid\u0065o","width":1280,"height":720}],)"
      R"("format":{"duration":"12.5","size":"100","tags":{"a":{"b":[true]}}},"more":[1e400]})");
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->streams.size(), 2u);
  // Comparing the whole record also proves that the null width and the fields that were not given
  // equal the defaults.
  EXPECT_EQ(r->streams[0], (ProbeStream{.codec_type = "audio"}));
  EXPECT_EQ(r->streams[1], (ProbeStream{.codec_type = "video", .width = 1280u, .height = 720u}));
  EXPECT_EQ(r->format, (ProbeFormat{"12.5"}));

  auto empty = probe_result_from_json_text(" {\"streams\":[],\"format\":null}\r\n");
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_TRUE(empty->streams.empty());
  EXPECT_FALSE(empty->format);
  // Array form: the outer array holds streams and then format, and a stream lists its eight fields
  // in order, so the last value is the duration. "N/A" stays text; the reader does not parse
  // durations.
  auto positional = probe_result_from_json_text(R"([[["video","h264",2,2,"1/1",null,null,"N/A"]],["3"]])");
  ASSERT_TRUE(positional) << positional.error().text();
  EXPECT_EQ(positional->streams[0].duration, "N/A");
  EXPECT_EQ(positional->format, (ProbeFormat{"3"}));
}

TEST(ProbeJson, RecordReadersAtTheReadingPosition) {
  // The space after the object is left for finish(), which accepts trailing whitespace once the
  // record has been read.
  json::Reader stream_reader(R"({"codec_name":"vp9","extra":{}} )");
  ProbeStream stream;
  ASSERT_TRUE(deserialize_probe_stream(stream_reader, stream));
  EXPECT_EQ(stream.codec_name, "vp9");
  EXPECT_TRUE(stream_reader.finish());

  json::Reader null_format("null");
  // Two layers are tested: the outer result says that reading worked, the inner optional that the
  // value was null.
  auto none = optional_probe_format_from_json(null_format);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  json::Reader bad_format("true");
  EXPECT_EQ(optional_probe_format_from_json(bad_format).error().text(),
            "invalid type: boolean `true`, expected struct ProbeFormat at line 1 column 4");

  // These numbers match the places of the fields in the array form, from 0 for codec_type to 7 for
  // duration. The lookup is case-sensitive.
  EXPECT_EQ(probe_stream_field("codec_type"), 0u);
  EXPECT_EQ(probe_stream_field("nb_frames"), 6u);
  EXPECT_EQ(probe_stream_field("duration"), 7u);
  EXPECT_EQ(probe_stream_field("Duration"), std::nullopt);
}

TEST(TextValues, OptionalTextAndU32) {
  struct Case {
    std::string_view text;
    std::string_view outcome;
  };
  // The error has to be handled first; after that *v is the optional and **v the text inside it.
  auto text_outcome = [](std::string_view text) {
    json::Reader r(text);
    auto v = optional_text_from_json(r);
    if (!v) return v.error().text();
    return *v ? "text " + **v : std::string("none");
  };
  // "nul" runs out of input while "nux" has a wrong letter, so two different errors arise at the
  // same column 3.
  const Case text_cases[] = {
      {" \t\r\n null", "none"},
      {R"("a\"b")", "text a\"b"},
      {"1", "invalid type: integer `1`, expected a string at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nux", "expected ident at line 1 column 3"},
  };
  for (const Case& c : text_cases) EXPECT_EQ(text_outcome(c.text), c.outcome) << c.text;

  auto u32_outcome = [](std::string_view text) {
    json::Reader r(text);
    auto v = optional_u32_from_json(r);
    if (!v) return v.error().text();
    return *v ? std::to_string(**v) : std::string("none");
  };
  // 4294967295 is the largest u32, and one more is an invalid value, as is -1. A number written
  // with a fraction is an invalid type instead, even when it is whole, as 1.0 is.
  const Case u32_cases[] = {
      {"null", "none"},
      {"4294967295", "4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {R"("1")", "invalid type: string \"1\", expected u32 at line 1 column 3"},
  };
  for (const Case& c : u32_cases) EXPECT_EQ(u32_outcome(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace velloquin::model
