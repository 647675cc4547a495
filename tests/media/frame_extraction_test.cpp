#include "media/frame_extraction.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <sched.h>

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
    write_png(wide_, 50, 20, 7);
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

  std::future<Outcome> start(const fs::path& workspace, double source_fps = 3) {
    const model::ExtractionRequest request{
        .jobId = "job-1",
        .sourcePath = source_.string(),
        .workspacePath = workspace.string(),
        .startSeconds = 0,
        .endSeconds = 1,
        .everyNth = 1,
        .targetFps = std::nullopt,
        .sourceFps = source_fps,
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

  // The stand-in as it meets a second writer in the frames folder: frames 1 to 3, then, once the work
  // ahead has finished frame 1 and begun frame 2 (it has one worker, which takes them in order),
  // `meddle` with the folder ($frames), then frame 4 when `fourth`.
  void meddled_ffmpeg(const std::string& meddle, bool fourth) {
    tools_.add("ffmpeg",
               "for a; do last=$a; done\n"
               "frames=$(dirname \"$last\"); thumbs=$(dirname \"$frames\")/thumbnails\n"
               "put() { cp \"$1\" \"$(printf \"$last\" \"$2\")\"; }\n"
               "put '" +
                   good_.string() + "' 1; put '" + good_.string() + "' 2; put '" + good_.string() +
                   "' 3; echo out_time_us=300000\n"
                   "while [ ! -e \"$thumbs/thumb_000001.png\" ]; do sleep 0.01; done\n" +
                   meddle + "\n" + (fourth ? "put '" + good_.string() + "' 4\n" : "") + "echo progress=end");
  }

  // What the listing alone makes of the frames folder that the meddled stand-in leaves.
  Result<std::vector<ListedFrame>> listing_of_what_is_left(const std::string& meddle, bool fourth) {
    const fs::path frames = scratch_.path() / "alone" / "frames";
    fs::remove_all(frames.parent_path());
    fs::create_directories(frames);
    for (int n = 1; n <= 4; ++n) {
      if (n < 4 || fourth) fs::copy_file(good_, frames / ("frame_00000" + std::to_string(n) + ".png"));
    }
    const velloquin::testing::ProgramRun run =
        velloquin::testing::run_program({"sh", "-c", "frames='" + frames.string() + "'\n" + meddle});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return collect_extracted_frames(frames);
  }

  fs::path source_ = scratch_.path() / "clip.mp4";
  fs::path good_ = scratch_.path() / "good.png";
  fs::path other_ = scratch_.path() / "other.png";
  fs::path wide_ = scratch_.path() / "wide.png";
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

// A cancel while frames of 8K are being thumbnailed ahead is answered, and leaves nothing behind.
TEST_F(FrameExtractionTest, ACancelIsAnsweredWhileLargeFramesAreThumbnailedAhead) {
  const fs::path large = scratch_.path() / "8k.png";
  write_png(large, 7680, 4320, 1);
  tools_.add("ffmpeg", "for a; do last=$a; done\nfor n in 1 2 3 4; do cp '" + large.string() +
                           "' \"$(printf \"$last\" $n)\"; echo out_time_us=${n}00000; done\nexec sleep 300");
  const fs::path ws = new_workspace();
  std::future<Outcome> running = start(ws, 6);
  ASSERT_TRUE(appears(ws / "frames" / "frame_000004.png"));
  cancel_.cancel();
  const Outcome outcome = running.get();
  ASSERT_FALSE(outcome.result.has_value());
  workspace::expect_error(outcome.result.error(), ErrorCode::cancelled, "Frame extraction was cancelled.",
                          std::nullopt);
  expect_output_removed(ws);
}

// The work ahead takes one frame at a time, as on two cores: the second frame's thumbnail then shows
// that the first frame's work is over.
class OneWorkerAhead {
 public:
  OneWorkerAhead() {
    CPU_ZERO(&old_);
    ::sched_getaffinity(0, sizeof old_, &old_);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &old_)) CPU_SET(cpu, &two), ++taken;
    }
    ::sched_setaffinity(0, sizeof two, &two);
  }
  OneWorkerAhead(const OneWorkerAhead&) = delete;
  OneWorkerAhead& operator=(const OneWorkerAhead&) = delete;
  ~OneWorkerAhead() { ::sched_setaffinity(0, sizeof old_, &old_); }

 private:
  cpu_set_t old_;
};

// Another writer changes the frames folder after FFmpeg has written the next frame: the answer is the
// listing of the files that are there at the end, as if nothing had been made ahead, and no thumbnail
// is left for a frame that is not listed.
TEST_F(FrameExtractionTest, TheListingTakesTheFilesThatAreThereWhateverWasMadeAhead) {
  const std::string first = "\"$frames/frame_000001.png\"";
  const std::string wide = "'" + wide_.string() + "'";
  struct Case {
    const char* what;
    std::string meddle;
    bool fourth;
  };
  const Case cases[] = {
      {"renamed over", "cp " + wide + " \"$frames/next.tmp\" && mv \"$frames/next.tmp\" " + first, true},
      {"rewritten in place", "cat " + wide + " > " + first, true},
      {"replaced by a symbolic link", "ln -sf " + wide + " " + first, true},
      {"replaced by a hard link", "ln -f " + wide + " " + first, true},
      {"replaced by a FIFO", "rm " + first + " && mkfifo " + first, true},
      {"removed from the end", "rm \"$frames/frame_000003.png\" \"$frames/frame_000002.png\"", false},
  };
  const OneWorkerAhead one_worker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<std::vector<ListedFrame>> alone = listing_of_what_is_left(c.meddle, c.fourth);
    meddled_ffmpeg(c.meddle, c.fourth);
    const fs::path ws = new_workspace();
    const Outcome outcome = start(ws, 6).get();
    if (!alone) {
      EXPECT_FALSE(outcome.result.has_value()) << "the listing took what was made of the frame before";
      if (!outcome.result) {
        EXPECT_EQ(outcome.result.error(), alone.error());
      }
      expect_output_removed(ws);
      continue;
    }
    if (!outcome.result) {
      ADD_FAILURE() << outcome.result.error().message;
      continue;
    }
    const std::vector<model::FrameInfo>& frames = outcome.result->frames;
    ASSERT_EQ(frames.size(), alone->size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frames[i].width, (*alone)[i].width);
      EXPECT_EQ(frames[i].height, (*alone)[i].height);
      EXPECT_EQ(test_images::read_bytes(frames[i].thumbnailPath),
                test_images::read_bytes((*alone)[i].thumbnail_path));
    }
    std::vector<std::string> thumbnails;
    for (const auto& entry : fs::directory_iterator(ws / "thumbnails"))
      thumbnails.push_back(entry.path().filename());
    std::sort(thumbnails.begin(), thumbnails.end());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < frames.size(); ++i) expected.push_back(thumbnail_file_name(i));
    EXPECT_EQ(thumbnails, expected);
  }
}

}  // namespace
}  // namespace velloquin::media
