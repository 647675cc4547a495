// sample_frame_pixel end to end: frames of every supported layout, made at test time in a
// managed workspace, sampled through the automation host.

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/writer.hpp"
#include "support/automation_host.hpp"
#include "support/run_program.hpp"
#include "support/test_images.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::commands {
namespace {

namespace ti = test_images;
using ti::Bytes;

// One case of the test: a file to write, its encoded bytes and the colour the host must report for
// it. The images are flat, one colour throughout, so the point sampled inside them does not matter
// to the expected colour.
struct Frame {
  std::string name;
  Bytes bytes;
  // The colour encoded at (1, 1), and how far each colour channel of a lossy file may come back from it
  // (0: exactly; alpha always exactly).
  std::array<int, 4> colour;
  // Besides the margin, this picks the comparison in the test: 0 compares the whole reply as text,
  // anything above 0 goes through sampled_near.
  int tolerance = 0;
};

// Within the tolerance of the encoded colour, read from the reply's "ok" object.
::testing::AssertionResult sampled_near(const std::string& reply, const Frame& frame) {
  // An "err" reply or text that is not JSON ends here with the reply printed, so the lookup of
  // "ok" below runs only when the key exists.
  auto parsed = json::parse_value(reply);
  if (!parsed || !parsed->is_object() || !parsed->as_object().contains("ok"))
    return ::testing::AssertionFailure() << "not a colour: " << reply;
  const json::Object& ok = parsed->as_object().at("ok").as_object();
  const char* channels[] = {"r", "g", "b", "a"};
  for (std::size_t i = 0; i < 4; ++i) {
    // The unsigned number becomes an int before the subtraction, because the difference may be
    // negative: 197 read against 200 encoded gives -3, whose absolute value 3 passes a tolerance
    // of 4. Unsigned arithmetic would wrap to a huge value instead.
    const auto got = static_cast<int>(ok.at(channels[i]).as_number().u);
    const int allowed = i == 3 ? 0 : frame.tolerance;
    if (std::abs(got - frame.colour[i]) > allowed) {
      return ::testing::AssertionFailure() << channels[i] << " is " << got << ", encoded " << frame.colour[i]
                                           << " (tolerance " << allowed << "): " << reply;
    }
  }
  return ::testing::AssertionSuccess();
}

// One request line for the host. The writer emits members in the order of these calls, and the
// frame and point sit two levels down, as
// {"id":1,"cmd":"sample_frame_pixel","args":{"request":{"framePath":"...","x":1,"y":1}}}.
std::string call_line(int id, const std::string& frame, std::uint32_t x, std::uint32_t y) {
  json::Writer w;
  w.begin_object();
  w.member("id", id);
  w.member("cmd", "sample_frame_pixel");
  w.key("args");
  w.begin_object();
  w.key("request");
  w.begin_object();
  w.member("framePath", frame);
  w.member("x", x);
  w.member("y", y);
  w.end_object();
  w.end_object();
  w.end_object();
  return w.take();
}

// The order counts in two ways: the test gives the frame at index i the call id i + 1, and it
// takes the first one, the 4 by 4 rgba8.png, for both refusal calls. A new layout therefore goes
// after it.
std::vector<Frame> frames() {
  std::vector<Frame> out;
  out.push_back({"rgba8.png", ti::spng_encode({.width = 4, .height = 4}, ti::flat(4, 4, {10, 20, 30, 40})),
                 std::array{10, 20, 30, 40}});
  std::vector<std::uint16_t> wide(4 * 4 * 3);
  for (std::size_t i = 0; i < wide.size(); i += 3) {
    // Each 16-bit sample repeats one byte, so its 8-bit value is the same whether the high byte is
    // taken or the sample is divided by 257: 0xABAB gives 0xAB either way, and byte order cannot
    // change it.
    wide[i] = 0xABAB;
    wide[i + 1] = 0x0101;
    wide[i + 2] = 0xFFFF;
  }
  out.push_back(
      {"rgb16.png",
       ti::spng_encode16({.width = 4, .height = 4, .color_type = SPNG_COLOR_TYPE_TRUECOLOR, .bit_depth = 16},
                         wide),
       std::array{0xAB, 0x01, 0xFF, 255}});
  ti::PngSpec palette{.width = 4, .height = 4, .color_type = SPNG_COLOR_TYPE_INDEXED, .bit_depth = 8};
  // Every pixel holds index 1, so the colour must be 7, 8, 9; entry 0 differs, so a wrong index
  // would show. The expected alpha is the 99 of the tRNS list, not the 0 that ends the palette
  // entry.
  palette.palette = {{0, 0, 0, 0}, {7, 8, 9, 0}};
  palette.with_trns = true;
  palette.trns.n_type3_entries = 2;
  palette.trns.type3_alpha[0] = 255;
  palette.trns.type3_alpha[1] = 99;
  out.push_back({"palette.png", ti::spng_encode(palette, ti::flat(4, 4, {1})), std::array{7, 8, 9, 99}});
  // One grey sample has to come back in all three colour channels, with alpha 255 because the file
  // has none.
  out.push_back({"grey.png",
                 ti::spng_encode({.width = 4, .height = 4, .color_type = SPNG_COLOR_TYPE_GRAYSCALE},
                                 ti::flat(4, 4, {77})),
                 std::array{77, 77, 77, 255}});
  out.push_back({"grey-alpha.png",
                 ti::spng_encode({.width = 4, .height = 4, .color_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA},
                                 ti::flat(4, 4, {200, 5})),
                 std::array{200, 200, 200, 5}});
  // Quality 95 without chroma subsampling brings a flat colour back within a few steps; lossy WebP within
  // a dozen.
  out.push_back({"baseline.jpg",
                 ti::jpeg_encode({.width = 16, .height = 16}, ti::flat(16, 16, {200, 30, 40})),
                 std::array{200, 30, 40, 255}, 4});
  out.push_back(
      {"progressive.jpeg",
       ti::jpeg_encode({.width = 16, .height = 16, .progressive = true}, ti::flat(16, 16, {20, 180, 90})),
       std::array{20, 180, 90, 255}, 4});
  out.push_back({"grey.jpg",
                 ti::jpeg_encode({.width = 16, .height = 16, .components = 1, .in_space = JCS_GRAYSCALE},
                                 ti::flat(16, 16, {128})),
                 std::array{128, 128, 128, 255}, 4});
  // Adobe's inverted inks: no cyan, full magenta and yellow, no black.
  out.push_back({"cmyk.jpg",
                 ti::jpeg_encode({.width = 16, .height = 16, .components = 4, .in_space = JCS_CMYK},
                                 ti::flat(16, 16, {255, 0, 0, 255})),
                 std::array{255, 0, 0, 255}, 4});
  // The last two arguments choose an alpha channel and lossless coding; with alpha on, the flat
  // colour needs four samples per pixel instead of three.
  out.push_back({"lossy.webp", ti::webp_encode(ti::flat(16, 16, {200, 30, 40}), 16, 16, false, false),
                 std::array{200, 30, 40, 255}, 12});
  out.push_back({"lossless.webp", ti::webp_encode(ti::flat(16, 16, {1, 2, 3}), 16, 16, false, true),
                 std::array{1, 2, 3, 255}});
  out.push_back({"alpha.webp", ti::webp_encode(ti::flat(16, 16, {9, 99, 199, 66}), 16, 16, true, true),
                 std::array{9, 99, 199, 66}});
  return out;
}

class SampleFramePixelAutomation : public workspace::WorkspaceTest {};

TEST_F(SampleFramePixelAutomation, SamplesEveryLayoutAndRefusesOutsideFrames) {
  const auto workspace = new_workspace();
  const std::vector<Frame> cases = frames();
  std::vector<std::string> input;
  int id = 0;
  for (const Frame& frame : cases) {
    const auto path = workspace / "frames" / frame.name;
    // Called for each frame; a folder that already exists is not an error.
    std::filesystem::create_directories(path.parent_path());
    ti::write_bytes(path, frame.bytes);
    // Ids start at 1 because of the pre-increment, and the checks below go back to the case with
    // id - 1.
    input.push_back(call_line(++id, path.string(), 1, 1));
  }
  // A valid PNG and a point inside it, so that its place outside the workspace is the only ground
  // for refusal.
  const auto outside = scratch_.path() / "outside.png";
  ti::write_bytes(outside, cases.front().bytes);
  input.push_back(call_line(100, outside.string(), 0, 0));
  // The image is 4 wide, so its columns are 0 to 3 and x = 4 is the first one outside; y is kept
  // valid.
  input.push_back(call_line(101, (workspace / "frames" / "rgba8.png").string(), 4, 0));
  // All calls go to one run of the host, and replies are looked up by id. The refusals use 100 and
  // 101, well clear of the twelve frame ids.
  std::map<int, std::string> replies = testing::run_automation_host(scratch_.path(), input);
  for (int call_id = 1; call_id <= id; ++call_id) {
    const Frame& frame = cases[static_cast<std::size_t>(call_id - 1)];
    if (frame.tolerance > 0) {
      // A missing reply is inserted into the map as an empty string, which fails to parse here and
      // differs from the wanted text below, so it counts as a failure of that frame.
      EXPECT_TRUE(sampled_near(replies[call_id], frame)) << frame.name;
      continue;
    }
    const std::array<int, 4>& colour = frame.colour;
    // Comparing text also fixes key order, spacing and integer form; the first frame must give
    // {"id":1,"ok":{"r":10,"g":20,"b":30,"a":40}}.
    const std::string want = "{\"id\":" + std::to_string(call_id) +
                             ",\"ok\":{\"r\":" + std::to_string(colour[0]) +
                             ",\"g\":" + std::to_string(colour[1]) + ",\"b\":" + std::to_string(colour[2]) +
                             ",\"a\":" + std::to_string(colour[3]) + "}}";
    EXPECT_EQ(replies[call_id], want) << frame.name;
  }
  EXPECT_EQ(
      replies[100],
      "{\"id\":100,\"err\":{\"code\":\"unsafe_path\",\"detail\":null,\"message\":\"Velloquin can only export "
      "frames from its managed workspace.\"}}");
  EXPECT_EQ(
      replies[101],
      "{\"id\":101,\"err\":{\"code\":\"invalid_input\",\"detail\":null,\"message\":\"The selected point is "
      "outside the source frame.\"}}");
}

}  // namespace
}  // namespace velloquin::commands
