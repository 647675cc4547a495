// analyze_bounds end to end: real PNG frames in a managed workspace, analysed through the automation
// host; a repeated request is answered from the bounds cache.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_decode/rgba_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"
#include "support/automation_session.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;

// A green frame with a red w x h block at (x, y).
image_decode::RgbaImage green_frame_with_block(std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                                               std::uint32_t h) {
  image_decode::RgbaImage image(12, 10);
  for (std::uint32_t y = 0; y < 10; ++y) {
    for (std::uint32_t x = 0; x < 12; ++x) {
      const bool block = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * 12 + x) * 4;
      p[0] = block ? 200 : 0, p[1] = block ? 0 : 255, p[2] = 0, p[3] = 255;
    }
  }
  return image;
}

struct Call {
  int id;
  std::uint64_t generation;
  std::vector<std::string> frames;
  int tolerance = 30;
  bool included = true;
};

std::string call_line(const Call& call) {
  std::string frames;
  for (std::size_t i = 0; i < call.frames.size(); ++i) {
    if (i > 0) frames += ",";
    std::string path;
    json::write_json_string(path, call.frames[i]);
    frames += "{\"index\":" + std::to_string(i) + ",\"path\":" + path +
              ",\"thumbnailPath\":\"\",\"timestampSeconds\":0.5,\"included\":" +
              (call.included ? "true" : "false") + ",\"width\":12,\"height\":10}";
  }
  return "{\"id\":" + std::to_string(call.id) +
         ",\"cmd\":\"analyze_bounds\",\"args\":{\"request\":{\"generationId\":" +
         std::to_string(call.generation) + ",\"sourceRevision\":1,\"frames\":[" + frames +
         "],\"processing\":{\"enabled\":true,\"target\":{\"r\":0,\"g\":255,\"b\":0},\"tolerance\":" +
         std::to_string(call.tolerance) +
         ",\"edgeSoftness\":0,\"spillSuppression\":0},\"bounds\":{\"enabled\":true,\"alphaThreshold\":128,"
         "\"sharedTrim\":true,\"padding\":0,\"motionMode\":\"stabilizeBottomCenter\"}}}}";
}

class AnalyzeBoundsAutomation : public workspace::WorkspaceTest {
 protected:
  // The reply to `call`, skipping anything else the host writes.
  std::string reply_to(testing::AutomationSession& session, const Call& call) {
    EXPECT_TRUE(session.send(call_line(call)));
    const std::string prefix = "{\"id\":" + std::to_string(call.id) + ",";
    while (auto line = session.read_line()) {
      if (line->starts_with(prefix)) return *line;
    }
    ADD_FAILURE() << "no reply to call " << call.id;
    return {};
  }
};

TEST_F(AnalyzeBoundsAutomation, ARepeatedRequestIsAnsweredFromTheCache) {
  const fs::path frames = new_workspace() / "frames";
  fs::create_directories(frames);
  const std::string a = (frames / "frame_0001.png").string();
  const std::string b = (frames / "frame_0002.png").string();
  ASSERT_TRUE(image_encode::write_png_file(a, green_frame_with_block(2, 2, 3, 4)).has_value());
  ASSERT_TRUE(image_encode::write_png_file(b, green_frame_with_block(6, 3, 3, 4)).has_value());

  testing::AutomationSession session((scratch_.path() / "stderr.txt").string());
  ASSERT_TRUE(session.started());

  const std::string first = reply_to(session, {1, 1, {a, b}});
  ASSERT_TRUE(first.starts_with("{\"id\":1,\"ok\":{\"generationId\":1,")) << first;
  EXPECT_TRUE(first.ends_with(",\"cacheHit\":false}}")) << first;
  EXPECT_NE(first.find("\"sharedCrop\":{\"x\":2,\"y\":2,\"width\":3,\"height\":4}"), std::string::npos)
      << first;
  auto parsed = json::parse_value(first);
  ASSERT_TRUE(parsed.has_value());

  // The same frames and settings under a newer generation: no analysis runs; the frames could be gone.
  fs::remove(a);
  fs::remove(b);
  const std::string second = reply_to(session, {2, 2, {a, b}});
  std::string expected = first;
  expected.replace(0, std::string("{\"id\":1,\"ok\":{\"generationId\":1,").size(),
                   "{\"id\":2,\"ok\":{\"generationId\":2,");
  expected.replace(expected.size() - std::string("false}}").size(), 5, "true");
  EXPECT_EQ(second, expected);

  // An older generation with a cached key is superseded at once.
  EXPECT_EQ(
      reply_to(session, {3, 1, {a, b}}),
      "{\"id\":3,\"err\":{\"code\":\"stale_analysis\",\"detail\":null,\"message\":\"The bounds analysis was "
      "superseded by newer settings.\"}}");

  // Another setting is another key: this one is analysed, and the frames are gone now.
  const std::string changed = reply_to(session, {4, 3, {a, b}, 31});
  EXPECT_TRUE(changed.starts_with("{\"id\":4,\"err\":{\"code\":\"unsafe_path\"")) << changed;

  EXPECT_EQ(reply_to(session, {5, 4, {a, b}, 30, false}),
            "{\"id\":5,\"err\":{\"code\":\"analysis_failed\",\"detail\":null,\"message\":\"Select at least "
            "one frame "
            "before analyzing bounds.\"}}");

  EXPECT_EQ(reply_to(session, {6, 5, {a}}).substr(0, 15), "{\"id\":6,\"err\":{");
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace velloquin::commands
