#include "media/frame_extraction.hpp"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "image_decode/decoded_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "media/frame_listing.hpp"
#include "support/fake_tools.hpp"
#include "support/test_images.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An extraction against a stand-in FFmpeg that writes three frames and reports their times, but holds
// the third back until the test lets it go, so that the test sees the run while the first two exist.
class FrameExtractionTest : public workspace::WorkspaceTest {
 protected:
  FrameExtractionTest() {
    velloquin::testing::write_text(source_, "not looked at");
    write_png(good_, 40, 30, 3);
    write_png(other_, 40, 30, 5);
  }

  void write_png(const fs::path& path, std::uint32_t w, std::uint32_t h, unsigned seed) {
    auto image = image_decode::make_decoded_image(w, h, image_decode::ColorType::rgb8);
    for (std::size_t i = 0; i < image.samples8.size(); ++i) image.samples8[i] = static_cast<std::uint8_t>(i * seed);
    ASSERT_TRUE(image_encode::write_png_file(path, image).has_value());
  }

  // The stand-in: frames 1 and 2 (`second` for frame 2), then, once the go file exists, frame 3 and `end`.
  void fake_ffmpeg(const fs::path& second, const std::string& end) {
    tools_.add("ffmpeg", "for a; do last=$a; done\n"
                         "put() { cp \"$1\" \"$(printf \"$last\" \"$2\")\"; }\n"
                         "put '" + good_.string() + "' 1; echo out_time_us=100000\n"
                         "put '" + second.string() + "' 2; echo out_time_us=200000\n"
                         "while [ ! -e '" + go_.string() + "' ]; do sleep 0.01; done\n"
                         "put '" + good_.string() + "' 3; echo out_time_us=300000; echo progress=end\n" + end);
  }

  struct Outcome {
    Result<model::ExtractionResult> result;
    std::vector<model::ProgressEvent> events;
  };

  std::future<Outcome> start(const fs::path& workspace) {
    const model::ExtractionRequest request{
        .jobId = "job-1",
        .sourcePath = source_.string(),
        .workspacePath = workspace.string(),
        .startSeconds = 0,
        .endSeconds = 1,
        .everyNth = 1,
        .targetFps = std::nullopt,
        .sourceFps = 3,
    };
    return std::async(std::launch::async, [this, request] {
      Outcome outcome{fail(error::new_app_error(ErrorCode::internal, "not run")), {}};
      const ExtractionProgressSink sink = [&](model::ProgressEvent&& event) { outcome.events.push_back(event); };
      outcome.result = run_frame_extraction(request, cancel_, sink);
      return outcome;
    });
  }

  static bool appears(const fs::path& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
    return fs::exists(path);
  }

  // While the stand-in holds frame 3 back: frame 1 is finished and thumbnailed, frame 2 may still be
  // growing and is not.
  static void expect_listed_ahead(const fs::path& ws, std::future<Outcome>& running) {
    ASSERT_TRUE(appears(ws / "thumbnails" / "thumb_000000.png"));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(ws / "thumbnails" / "thumb_000001.png"));
    EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
  }

  static void expect_output_removed(const fs::path& ws) {
    for (const char* folder : {"frames", "thumbnails", "processed-previews"}) EXPECT_FALSE(fs::exists(ws / folder));
  }

  fs::path source_ = scratch_.path() / "clip.mp4";
  fs::path good_ = scratch_.path() / "good.png";
  fs::path other_ = scratch_.path() / "other.png";
  fs::path go_ = scratch_.path() / "go";
  state::CancelFlag cancel_;
  velloquin::testing::FakeToolFolder tools_{scratch_.path() / "tools"};
};

TEST_F(FrameExtractionTest, FinishedFramesAreThumbnailedWhileFfmpegRunsAndTheResultIsTheListings) {
  fake_ffmpeg(other_, "exit 0");
  const fs::path ws = new_workspace();
  std::future<Outcome> running = start(ws);
  expect_listed_ahead(ws, running);
  velloquin::testing::write_text(go_, "");
  const Outcome outcome = running.get();
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;

  const fs::path canonical = fs::canonical(ws);
  const std::vector<model::FrameInfo>& frames = outcome.result->frames;
  ASSERT_EQ(frames.size(), 3u);
  fs::create_directories(scratch_.path() / "alone");
  fs::copy(canonical / "frames", scratch_.path() / "alone" / "frames");
  auto alone = collect_extracted_frames(scratch_.path() / "alone" / "frames");
  ASSERT_TRUE(alone.has_value());
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].index, i);
    EXPECT_EQ(frames[i].path, (canonical / "frames" / ("frame_00000" + std::to_string(i + 1) + ".png")).string());
    EXPECT_EQ(frames[i].thumbnailPath, (canonical / "thumbnails" / thumbnail_file_name(i)).string());
    EXPECT_DOUBLE_EQ(frames[i].timestampSeconds, static_cast<double>(i) / 3.0);
    EXPECT_EQ(frames[i].width, 40u);
    EXPECT_EQ(frames[i].height, 30u);
    EXPECT_EQ(test_images::read_bytes(frames[i].thumbnailPath), test_images::read_bytes((*alone)[i].thumbnail_path));
  }
  ASSERT_EQ(outcome.events.size(), 4u);
  EXPECT_EQ(outcome.events[0].message, "Extracting at 0.1s of 1.0s.");
  EXPECT_EQ(outcome.events[2].message, "Extracting at 0.3s of 1.0s.");
  EXPECT_EQ(outcome.events[3].message, "Extracted 3 frames.");
  EXPECT_EQ(outcome.events[3].completed, 3u);
  EXPECT_FALSE(fs::exists(ws / "processed-previews"));
}

// Thumbnails made during the run go with the rest of the output, whichever way the run fails.
TEST_F(FrameExtractionTest, AFailedOrCancelledRunLeavesNoThumbnailMadeAhead) {
  {
    SCOPED_TRACE("FFmpeg fails");
    fake_ffmpeg(other_, "echo boom >&2; exit 1");
    const fs::path ws = new_workspace();
    std::future<Outcome> running = start(ws);
    expect_listed_ahead(ws, running);
    velloquin::testing::write_text(go_, "");
    const Outcome outcome = running.get();
    ASSERT_FALSE(outcome.result.has_value());
    workspace::expect_error(outcome.result.error(), ErrorCode::extraction_failed,
                            "FFmpeg could not extract frames from this video.", "boom");
    EXPECT_EQ(outcome.events.size(), 3u);
    expect_output_removed(ws);
    fs::remove(go_);
  }
  {
    SCOPED_TRACE("cancelled");
    fake_ffmpeg(other_, "exit 0");
    const fs::path ws = new_workspace();
    std::future<Outcome> running = start(ws);
    expect_listed_ahead(ws, running);
    cancel_.cancel();
    const Outcome outcome = running.get();
    ASSERT_FALSE(outcome.result.has_value());
    workspace::expect_error(outcome.result.error(), ErrorCode::cancelled, "Frame extraction was cancelled.",
                            std::nullopt);
    EXPECT_EQ(outcome.events.size(), 2u);
    expect_output_removed(ws);
  }
}

// A corrupt frame that FFmpeg finished early is met by the listing at its own turn, with its own error.
TEST_F(FrameExtractionTest, ACorruptFrameFailsTheListingAsItWouldWithoutTheWorkAhead) {
  const fs::path corrupt = scratch_.path() / "corrupt.png";
  test_images::write_bytes(corrupt, {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3});
  fs::create_directories(scratch_.path() / "alone" / "frames");
  fs::copy_file(good_, scratch_.path() / "alone" / "frames" / "frame_000001.png");
  fs::copy_file(corrupt, scratch_.path() / "alone" / "frames" / "frame_000002.png");
  fs::copy_file(good_, scratch_.path() / "alone" / "frames" / "frame_000003.png");
  auto alone = collect_extracted_frames(scratch_.path() / "alone" / "frames");
  ASSERT_FALSE(alone.has_value());

  fake_ffmpeg(corrupt, "exit 0");
  velloquin::testing::write_text(go_, "");
  const fs::path ws = new_workspace();
  const Outcome outcome = start(ws).get();
  ASSERT_FALSE(outcome.result.has_value());
  EXPECT_EQ(outcome.result.error(), alone.error());
  EXPECT_EQ(outcome.result.error().message, "An image could not be decoded.");
  EXPECT_EQ(outcome.events.size(), 3u);
  expect_output_removed(ws);
}

}  // namespace
}  // namespace velloquin::media
