// render_processed_preview end to end: a keyed sequence written into a managed workspace at test time,
// analysed and previewed through the automation host.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/automation_session.hpp"
#include "image_decode/rgba_image.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "json/writer.hpp"
#include "platform/file_metadata.hpp"
#include "support/scratch_env.hpp"
#include "support/test_images.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;
using image_decode::Rgba8;
using image_decode::RgbaImage;

// Renders small pictures of known colours through a host process and checks the reply text, the
// pixels of the cached file and the contents of the cache folder. The helpers build request lines
// and the exact replies expected for them. The fixture sends a line and reads until the reply with
// that id turns up, setting aside other replies it meets on the way. Generations matter across
// calls of one session: a preview with a lower one than an earlier preview is refused, so each
// test keeps or raises the number.
constexpr std::uint32_t kWidth = 12;
// frame_json repeats these two sizes as the literals 12 and 10, so they have to change together.
constexpr std::uint32_t kHeight = 10;

// A green screen with a block of `colour` at (x, y), 3 x 4 pixels.
RgbaImage keyed_frame(std::uint32_t x0, std::uint32_t y0, Rgba8 colour) {
  RgbaImage image(kWidth, kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // The upper bounds are exclusive: a block at (2, 3) covers columns 2 to 4 and rows 3 to 6.
      // One that reaches past the edge would simply be cut off.
      const bool block = x >= x0 && x < x0 + 3 && y >= y0 && y < y0 + 4;
      const Rgba8 p = block ? colour : Rgba8{0, 255, 0, 255};
      // Rows are packed without padding, four bytes to a pixel: (2, 3) starts at (3 * 12 + 2) * 4
      // = 152.
      std::uint8_t* q = image.pixels.data() + (std::size_t{y} * kWidth + x) * 4;
      q[0] = p.r, q[1] = p.g, q[2] = p.b, q[3] = p.a;
    }
  }
  return image;
}

std::string quoted(const std::string& text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

// The target is exactly the green of keyed_frame, and softness and spill are zero, so the
// background should vanish fully and the block keep its colour. The same values return in the
// names of the cached files.
constexpr const char* kProcessing =
    "{\"enabled\":true,\"target\":{\"r\":0,\"g\":255,\"b\":0},\"tolerance\":30,\"edgeSoftness\":0,"
    "\"spillSuppression\":0}";

std::string bounds(bool enabled) {
  return std::string("{\"enabled\":") + (enabled ? "true" : "false") +
         ",\"alphaThreshold\":128,\"sharedTrim\":true,\"padding\":0,\"motionMode\":"
         "\"stabilizeBottomCenter\"}";
}

std::string frame_json(std::uint64_t index, const std::string& path) {
  return "{\"index\":" + std::to_string(index) + ",\"path\":" + quoted(path) +
         ",\"thumbnailPath\":\"\",\"timestampSeconds\":0,\"included\":true,\"width\":12,\"height\":10}";
}

// Filled by position, so the order of the fields matters. The analysis is spliced into the request
// as raw JSON, and an empty one is sent as null.
struct Preview {
  int id;
  std::uint64_t generation;
  std::uint64_t index;
  std::string frame;
  bool bounds_enabled = false;
  std::optional<std::string> analysis{};  // the JSON of an analyze_bounds result
  std::uint64_t revision = 1;
};

std::string preview_line(const Preview& p) {
  return "{\"id\":" + std::to_string(p.id) + ",\"cmd\":\"render_processed_preview\",\"args\":{\"request\":{" +
         "\"generationId\":" + std::to_string(p.generation) +
         ",\"sourceRevision\":" + std::to_string(p.revision) + ",\"frame\":" + frame_json(p.index, p.frame) +
         ",\"processing\":" + kProcessing + ",\"bounds\":" + bounds(p.bounds_enabled) +
         ",\"analysis\":" + p.analysis.value_or("null") + "}}}";
}

// Matches a whole reply line whose detail is null. The message is not escaped, so it must not
// contain quotes or backslashes.
std::string error_reply(int id, const char* code, const char* message) {
  return "{\"id\":" + std::to_string(id) + ",\"err\":{\"code\":\"" + code +
         "\",\"detail\":null,\"message\":\"" + message + "\"}}";
}

std::string ok_reply(int id, std::uint64_t generation, const fs::path& path, std::uint32_t w, std::uint32_t h,
                     bool hit) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":{\"generationId\":" + std::to_string(generation) +
         ",\"path\":" + quoted(path.string()) + ",\"width\":" + std::to_string(w) +
         ",\"height\":" + std::to_string(h) + ",\"cacheHit\":" + (hit ? "true" : "false") + "}}";
}

// A failed decode is recorded as a test failure first; the default pixel returned then only lets
// the caller carry on.
Rgba8 pixel_of(const std::string& path, std::uint32_t x, std::uint32_t y) {
  auto decoded = image_decode::decode_validated_image(path, ErrorCode::internal, "read back");
  EXPECT_TRUE(decoded.has_value()) << path;
  return decoded ? image_decode::pixel_rgba8(*decoded, x, y) : Rgba8{};
}

class RenderProcessedPreviewAutomation : public workspace::WorkspaceTest {
 protected:
  void SetUp() override {
    workspace_ = new_workspace();
    fs::create_directories(workspace_ / "frames");
    // canonical needs an existing path, so the workspace comes first. The cache folder is only
    // named here, not created, which leaves a test free to put something else in its place.
    cache_ = fs::canonical(workspace_) / "processed-previews";
    session_.emplace((scratch_.path() / "stderr.txt").string());
    ASSERT_TRUE(session_->started());
  }

  std::string write_frame(const std::string& name, const RgbaImage& image) {
    const fs::path path = workspace_ / "frames" / name;
    EXPECT_TRUE(image_encode::write_png_file(path, image).has_value());
    return path.string();
  }

  // The reply to call `id`, skipping anything else the host writes.
  std::string reply(int id) {
    // The comma ends the number, so that a search for call 1 does not accept the reply to call 10.
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
    while (auto line = session_->read_line()) {
      if (line->starts_with(prefix)) return *line;
      // Six characters, {"id":, come before the number, and stoi stops at the comma after it.
      others_[std::stoi(line->substr(6))] = *line;
    }
    ADD_FAILURE() << "no reply to call " << id;
    return {};
  }

  std::string call(int id, const std::string& line) {
    EXPECT_TRUE(session_->send(line));
    return reply(id);
  }

  std::string render(const Preview& p) { return call(p.id, preview_line(p)); }

  fs::path workspace_;
  fs::path cache_;
  std::optional<testing::AutomationSession> session_;
  // Replies met while waiting for another id. They have left the stream for good, so a test with
  // several calls under way must look here before it reads on.
  std::map<int, std::string> others_;
};

TEST_F(RenderProcessedPreviewAutomation, RendersCachesRefusesAndPrunes) {
  std::vector<std::string> frames;
  for (std::uint32_t i = 0; i < 4; ++i) {
    // The block moves one column to the right with each frame, from columns 2 to 4 in the first to
    // 5 to 7 in the last.
    frames.push_back(
        write_frame("frame_000" + std::to_string(i + 1) + ".png", keyed_frame(2 + i, 3, {200, 30, 40, 255})));
  }

  // The first render, under the exact name that says what it shows.
  const fs::path plain = cache_ / "preview_v1_r1_f0_1_0_255_0_30_0_0_b0_128_1_0_none.png";
  EXPECT_EQ(render({1, 1, 0, frames[0]}), ok_reply(1, 1, plain, kWidth, kHeight, false));
  // A corner of the background, cleared in colour as well as alpha; the next check takes the
  // block's top left pixel, which must be unchanged.
  EXPECT_EQ(pixel_of(plain.string(), 0, 0), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(pixel_of(plain.string(), 2, 3), (Rgba8{200, 30, 40, 255}));
  const auto written = platform::file_status(plain, platform::Links::no_follow);
  ASSERT_TRUE(written.has_value());

  // The same request again, newer: from the cache, the file untouched.
  EXPECT_EQ(render({2, 2, 0, frames[0]}), ok_reply(2, 2, plain, kWidth, kHeight, true));
  // An unchanged time shows that the file was not written again. The generation rose to 2 but is
  // no part of the name, so the request finds the same file.
  EXPECT_EQ(platform::file_status(plain, platform::Links::no_follow)->last_write, written->last_write);

  // Bounds on: without an analysis, with one of another revision, for a frame it does not hold.
  EXPECT_EQ(render({3, 3, 0, frames[0], true}),
            error_reply(3, "invalid_bounds", "Run bounds analysis before rendering a transformed preview."));
  std::string analyses = "[";
  for (std::size_t i = 0; i < frames.size(); ++i) analyses += (i ? "," : "") + frame_json(i, frames[i]);
  analyses += "]";
  const std::string analysed =
      call(4,
           "{\"id\":4,\"cmd\":\"analyze_bounds\",\"args\":{\"request\":{\"generationId\":1,"
           "\"sourceRevision\":1,\"frames\":" +
               analyses + ",\"processing\":" + kProcessing + ",\"bounds\":" + bounds(true) + "}}}");
  const std::string ok_prefix = "{\"id\":4,\"ok\":";
  ASSERT_TRUE(analysed.starts_with(ok_prefix)) << analysed;
  // Cuts off the prefix and the brace that closes the reply, leaving the bare result as it must be
  // passed back in a preview request.
  const std::string analysis = analysed.substr(ok_prefix.size(), analysed.size() - ok_prefix.size() - 1);
  // The analysis was made for revision 1 and the request says 2.
  EXPECT_EQ(
      render({5, 5, 0, frames[0], true, analysis, 2}),
      error_reply(5, "stale_analysis", "The bounds preview plan no longer matches the selected source."));
  // The path is one the plan knows, but index 7 is not among its 0 to 3, so the path alone is not
  // enough to find a frame.
  EXPECT_EQ(render({6, 6, 7, frames[0], true, analysis}),
            error_reply(6, "metadata_mismatch", "The preview frame is absent from the bounds plan."));

  // With the plan: the shared crop, every frame's block moved onto the same anchor.
  const std::string planned = render({7, 7, 3, frames[3], true, analysis});
  // The reply is checked in parts because the end of the file name depends on the plan. The size
  // is that of the block, 3 by 4, since the padding is 0.
  ASSERT_TRUE(planned.starts_with("{\"id\":7,\"ok\":{\"generationId\":7,")) << planned;
  EXPECT_NE(planned.find("\"width\":3,\"height\":4,\"cacheHit\":false"), std::string::npos) << planned;
  EXPECT_NE(planned.find("_b1_128_1_0_"), std::string::npos) << planned;

  // Superseded, and outside the workspace.
  EXPECT_EQ(render({8, 6, 0, frames[0]}), error_reply(8, "cancelled", "The preview request was superseded."));
  // A valid picture under a newer generation, so its location is the only thing left to refuse.
  const fs::path outside = scratch_.path() / "outside.png";
  ASSERT_TRUE(image_encode::write_png_file(outside, keyed_frame(0, 0, {1, 1, 1, 255})).has_value());
  EXPECT_EQ(render({9, 9, 0, outside.string()}),
            error_reply(9, "unsafe_path", "Velloquin can only export frames from its managed workspace."));

  // A folder filled with 30 old previews keeps 24 after a new render, the new one among them.
  for (int i = 0; i < 30; ++i) {
    // The times rise with i and lie far before those of the real renders, so old_0 is the first to
    // go.
    const fs::path old = cache_ / ("preview_old_" + std::to_string(i) + ".png");
    velloquin::test_images::write_bytes(old, velloquin::test_images::png_header_only(8, 8));
    velloquin::testing::set_last_write(old, {1'600'000'000 + i, 0});
  }
  const std::string fresh = render({10, 10, 1, frames[1]});
  ASSERT_TRUE(fresh.starts_with("{\"id\":10,\"ok\":")) << fresh;
  std::size_t left = 0;
  // Two earlier renders, the 30 old files and the new one make 33. If the newest 24 stay, those
  // are the three renders and old_9 to old_29, which is within the bound checked here.
  for (const auto& entry : fs::directory_iterator(cache_)) {
    ++left;
    const std::string name = entry.path().filename().string();
    if (name.starts_with("preview_old_")) {
      EXPECT_GE(std::stoi(name.substr(12)), 8) << name;
    }
  }
  EXPECT_EQ(left, 24u);
  EXPECT_TRUE(fs::exists(cache_ / "preview_v1_r1_f1_1_0_255_0_30_0_0_b0_128_1_0_none.png"));
  EXPECT_EQ(session_->finish(), 0);
}

TEST_F(RenderProcessedPreviewAutomation, TwelveRendersUnderOneGenerationEachShowTheirOwnFrame) {
  constexpr int kFrames = 12;
  std::vector<std::string> frames;
  for (int i = 0; i < kFrames; ++i) {
    // The red value tells the frames apart: 10 for the first, 230 for the last, which still fits a
    // byte.
    frames.push_back(write_frame("f" + std::to_string(i) + ".png",
                                 keyed_frame(4, 4, {static_cast<std::uint8_t>(10 + 20 * i), 0, 99, 255})));
  }
  // All sent before any answer is read: the host runs them at once.
  for (int i = 0; i < kFrames; ++i) {
    // All twelve share generation 50. An equal generation must not count as superseded, or some of
    // these would be cancelled.
    ASSERT_TRUE(session_->send(
        preview_line({100 + i, 50, static_cast<std::uint64_t>(i), frames[static_cast<std::size_t>(i)]})));
  }
  for (int i = 0; i < kFrames; ++i) {
    // Replies may come in any order, so one wanted now may have been read during an earlier wait.
    // Calling reply() for it would wait for a line that never comes again.
    const std::string answer = others_.contains(100 + i) ? others_[100 + i] : reply(100 + i);
    const fs::path path =
        cache_ / ("preview_v1_r1_f" + std::to_string(i) + "_1_0_255_0_30_0_0_b0_128_1_0_none.png");
    EXPECT_EQ(answer, ok_reply(100 + i, 50, path, kWidth, kHeight, false));
    EXPECT_EQ(pixel_of(path.string(), 5, 5), (Rgba8{static_cast<std::uint8_t>(10 + 20 * i), 0, 99, 255}))
        << i;
  }
  // One file for each frame and nothing else, so no temporary stays behind; twelve is also below
  // the 24 at which pruning was seen to stop.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cache_)) ++files;
  EXPECT_EQ(files, std::size_t{kFrames});
  EXPECT_EQ(session_->finish(), 0);
}

// A folder of the user's 30 pictures stands linked in place of the cache folder (and of the thumbnails,
// which a preview does not touch): the preview answers that it cannot use its folder, and writes, lists
// and deletes nothing there. Through the link, its pruning would delete the 7 oldest pictures.
TEST_F(RenderProcessedPreviewAutomation, ALinkedCacheFolderIsNeverWrittenOrPrunedThrough) {
  const fs::path pictures = scratch_.path() / "pictures";
  fs::create_directories(pictures);
  std::map<std::string, std::pair<std::string, platform::UnixTime>> before;
  for (int i = 0; i < 30; ++i) {
    const fs::path picture = pictures / ("holiday_" + std::to_string(i) + ".png");
    ASSERT_TRUE(image_encode::write_png_file(picture, keyed_frame(i % 9, 2, {9, 9, 9, 255})).has_value());
    velloquin::testing::set_last_write(picture, {1'500'000'000 + i, 0});
    // Content and time are both recorded, so a rewrite with the same bytes would show as well.
    before[picture.filename().string()] = {
        velloquin::testing::read_text(picture),
        platform::file_status(picture, platform::Links::no_follow)->last_write};
  }
  // The links must be made before the first render, while nothing stands at these paths; creating
  // a link over an existing folder would fail.
  fs::create_directory_symlink(pictures, workspace_ / "processed-previews");
  fs::create_directory_symlink(pictures, workspace_ / "thumbnails");
  const std::string frame = write_frame("frame_000001.png", keyed_frame(2, 3, {200, 30, 40, 255}));

  // The second refusal is built from this line by swapping the one digit at offset 6, so both
  // calls need ids of a single digit.
  const std::string answer = render({1, 1, 0, frame});
  EXPECT_TRUE(answer.starts_with(
      "{\"id\":1,\"err\":{\"code\":\"internal\",\"detail\":\"Not a directory (os error 20)\","
      "\"message\":\"A filesystem operation failed.\"}}"))
      << answer;
  // Asked again: the same refusal, and still nothing made there.
  EXPECT_EQ(render({2, 2, 0, frame}), answer.substr(0, 6) + "2" + answer.substr(7));

  std::map<std::string, std::pair<std::string, platform::UnixTime>> after;
  for (const auto& entry : fs::directory_iterator(pictures)) {
    after[entry.path().filename().string()] = {
        velloquin::testing::read_text(entry.path()),
        platform::file_status(entry.path(), platform::Links::no_follow)->last_write};
  }
  // Comparing whole maps catches an added, a removed and a changed picture alike.
  EXPECT_EQ(after, before);
  // The link itself must stay too: replacing it with a real folder would leave the pictures alone
  // but still alter the user's setup.
  EXPECT_TRUE(fs::is_symlink(workspace_ / "processed-previews"));
  EXPECT_EQ(session_->finish(), 0);
}

}  // namespace
}  // namespace velloquin::commands
