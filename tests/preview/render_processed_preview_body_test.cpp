/*
 * Renders previews end to end in a temporary workspace: a PNG frame goes in, the request's colour
 * key and optional bounds plan are applied, and the picture lands in the processed-previews folder
 * under a name built from the request. Tests read that file back and compare pixels, or compare
 * the returned error. The fixture supplies requests, analyses and generation counters that agree
 * with each other, and a test changes the part it is about. Later tests run renders on several
 * threads, against the process-wide pixel memory budget, and with something already standing at
 * the final name.
 */
#include "preview/render_processed_preview_body.hpp"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"
#include "platform/file_metadata.hpp"
#include "preview/preview_file_name.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::preview {
namespace {

namespace fs = std::filesystem;
using image_decode::Rgba8;
using image_decode::RgbaImage;
using model::PreviewProcessingRequest;

// A green screen with an opaque sprite of `colour` in the rectangle.
RgbaImage sprite_frame(std::uint32_t width, std::uint32_t height, model::IntRect sprite, Rgba8 colour) {
  RgbaImage image(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The rectangle is half open: {2, 1, 3, 4} covers x from 2 to 4 and y from 1 to 4.
      const bool inside = std::int64_t{x} >= sprite.x && x < sprite.x + sprite.width &&
                          std::int64_t{y} >= sprite.y && y < sprite.y + sprite.height;
      const Rgba8 p = inside ? colour : Rgba8{10, 250, 10, 255};
      std::uint8_t* q = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      q[0] = p.r, q[1] = p.g, q[2] = p.b, q[3] = p.a;
    }
  }
  return image;
}

std::vector<fs::path> folder_entries(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

class RenderProcessedPreviewBodyTest : public workspace::WorkspaceTest {
 protected:
  // cache_ is just a path here. Tests that place something there before a render has run create
  // the folder themselves.
  void SetUp() override {
    workspace_ = new_workspace();
    fs::create_directories(workspace_ / "frames");
    cache_ = workspace_ / "processed-previews";
  }

  std::string write_frame(const std::string& name, const RgbaImage& image) {
    const fs::path path = workspace_ / "frames" / name;
    EXPECT_TRUE(image_encode::write_png_file(path, image).has_value());
    return path.string();
  }

  // The default request keys out green and leaves bounds off. Its revision 4 and frame index 2
  // must agree with analysis_for and with the file names spelled out in the tests.
  static PreviewProcessingRequest request(std::string path, std::uint64_t generation = 1) {
    PreviewProcessingRequest r;
    r.generationId = generation;
    r.sourceRevision = 4;
    r.frame.index = 2;
    r.frame.path = std::move(path);
    // The background colour {10, 250, 10} differs from this target by at most 10 a channel, while
    // the sprite colours used in the tests lie far from it.
    r.processing = {
        .enabled = true, .target = {0, 255, 0}, .tolerance = 60, .edgeSoftness = 0, .spillSuppression = 0};
    r.bounds = {.enabled = false, .alphaThreshold = 128, .sharedTrim = true, .padding = 0};
    return r;
  }

  static model::BoundsAnalysisResult analysis_for(std::uint64_t index, model::IntRect crop,
                                                  model::IntPoint shift) {
    model::BoundsAnalysisResult a;
    a.sourceRevision = 4;
    a.algorithmVersion = 1;
    a.sharedCrop = crop;
    model::FrameBoundsPlan entry;
    entry.frameIndex = index;
    entry.translation = shift;
    a.frames.push_back(entry);
    return a;
  }

  static std::shared_ptr<state::RequestGeneration> counter_at(std::uint64_t value) {
    // The counter stands for the newest generation asked for. A request whose generation is below
    // it is answered as superseded.
    auto counter = std::make_shared<state::RequestGeneration>();
    counter->raise(value);
    return counter;
  }

  static RgbaImage read_back(const std::string& path) {
    auto decoded = image_decode::decode_validated_image(path, ErrorCode::internal, "read back");
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A failed decode is recorded and an empty image returned.
    EXPECT_TRUE(decoded.has_value());
    return decoded ? image_decode::to_rgba8(std::move(*decoded)) : RgbaImage();
  }

  fs::path workspace_;
  fs::path cache_;
};

TEST_F(RenderProcessedPreviewBodyTest, RendersOnceThenAnswersFromTheCache) {
  const std::string frame = write_frame("a.png", sprite_frame(12, 8, {2, 1, 3, 4}, {200, 20, 30, 255}));
  PreviewProcessingRequest r = request(frame, 5);
  auto first = render_processed_preview_body(r, counter_at(5));
  ASSERT_TRUE(first.has_value()) << first.error().message;
  // fs::canonical needs the folder to exist, so the expected path is formed after the render. The
  // name ends in none because the request has no analysis.
  const fs::path expected = fs::canonical(cache_) / "preview_v1_r4_f2_1_0_255_0_60_0_0_b0_128_1_0_none.png";
  EXPECT_EQ(first->path, expected.string());
  EXPECT_EQ(first->generationId, 5u);
  EXPECT_EQ(first->width, 12u);
  EXPECT_EQ(first->height, 8u);
  EXPECT_FALSE(first->cacheHit);
  EXPECT_EQ(folder_entries(cache_), std::vector<fs::path>{expected.filename()});

  // Keyed pixels are stored as transparent black, the sprite unchanged.
  const RgbaImage picture = read_back(first->path);
  EXPECT_EQ(picture.at(0, 0), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(picture.at(2, 1), (Rgba8{200, 20, 30, 255}));

  // Again under a newer generation: from the file, which stays as it was; the frame is not decoded again
  // (it no longer could be).
  const auto written = platform::file_status(expected, platform::Links::no_follow);
  velloquin::testing::write_text(frame, "no longer an image");
  r.generationId = 6;
  // The generation is not part of the file name, so request 6 finds the file that request 5 wrote.
  auto second = render_processed_preview_body(r, counter_at(6));
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(second->path, first->path);
  EXPECT_EQ(second->generationId, 6u);
  EXPECT_EQ(second->width, 12u);
  EXPECT_EQ(second->height, 8u);
  EXPECT_TRUE(second->cacheHit);
  EXPECT_EQ(platform::file_status(expected, platform::Links::no_follow)->last_write, written->last_write);
}

TEST_F(RenderProcessedPreviewBodyTest, AppliesTheBoundsPlanWhenEnabled) {
  const std::string frame = write_frame("a.png", sprite_frame(12, 8, {2, 1, 3, 4}, {200, 20, 30, 255}));
  PreviewProcessingRequest r = request(frame);
  r.bounds.enabled = true;
  r.analysis = analysis_for(2, {1, 0, 6, 6}, {1, 1});
  auto result = render_processed_preview_body(r, counter_at(1));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(fs::path(result->path).filename(),
            "preview_v1_r4_f2_1_0_255_0_60_0_0_b1_128_1_0_1_0_6_6_1_1_1.png");
  EXPECT_EQ(result->width, 6u);
  EXPECT_EQ(result->height, 6u);
  // Source (2, 1) moves by (1, 1) and loses the crop's (1, 0): it lands at (2, 2).
  const RgbaImage picture = read_back(result->path);
  EXPECT_EQ(picture.at(2, 2), (Rgba8{200, 20, 30, 255}));
  // One pixel left of the sprite: source (1, 1) moves to (2, 2) and the crop takes 1 off x, giving
  // (1, 2). It was green background.
  EXPECT_EQ(picture.at(1, 2), (Rgba8{0, 0, 0, 0}));
}

TEST_F(RenderProcessedPreviewBodyTest, RefusesBoundsWithoutAFittingPlan) {
  const std::string frame = write_frame("a.png", sprite_frame(12, 8, {2, 1, 3, 4}, {200, 20, 30, 255}));
  struct Case {
    const char* name;
    std::optional<model::BoundsAnalysisResult> analysis;
    ErrorCode code;
    const char* message;
  };
  // The three plans differ from a plain 4 x 4 one in a single thing: revision 3 instead of 4,
  // algorithm version 2 instead of 1, or a crop 65,536 wide.
  model::BoundsAnalysisResult older = analysis_for(2, {0, 0, 4, 4}, {0, 0});
  older.sourceRevision = 3;
  model::BoundsAnalysisResult newer_algorithm = analysis_for(2, {0, 0, 4, 4}, {0, 0});
  newer_algorithm.algorithmVersion = 2;
  model::BoundsAnalysisResult huge = analysis_for(2, {0, 0, 65536, 4}, {0, 0});
  const Case cases[] = {
      {"no analysis", std::nullopt, ErrorCode::invalid_bounds,
       "Run bounds analysis before rendering a transformed preview."},
      {"older revision", older, ErrorCode::stale_analysis,
       "The bounds preview plan no longer matches the selected source."},
      {"other algorithm", newer_algorithm, ErrorCode::stale_analysis,
       "The bounds preview plan no longer matches the selected source."},
      {"frame selected later", analysis_for(3, {0, 0, 4, 4}, {0, 0}), ErrorCode::metadata_mismatch,
       "The preview frame is absent from the bounds plan."},
      {"crop too large", huge, ErrorCode::invalid_bounds,
       "The planned bounds transform exceeds Velloquin's allocation safety limit."},
  };
  for (const Case& c : cases) {
    PreviewProcessingRequest r = request(frame);
    r.bounds.enabled = true;
    r.analysis = c.analysis;
    auto result = render_processed_preview_body(r, counter_at(1));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), error::new_app_error(c.code, c.message)) << c.name;
  }
  // Nothing was written, not even a temporary file.
  EXPECT_TRUE(folder_entries(cache_).empty());

  // An existing file of the same name is answered before the plan is looked at.
  PreviewProcessingRequest stale = request(frame);
  stale.bounds.enabled = true;
  stale.analysis = older;
  // The cached picture is 3 x 2 while the plan's crop is 4 x 4 and the frame 12 x 8, so a width of
  // 3 can have come from the file alone.
  ASSERT_TRUE(image_encode::write_png_file(cache_ / preview_file_name(stale), RgbaImage(3, 2)).has_value());
  auto hit = render_processed_preview_body(stale, counter_at(1));
  ASSERT_TRUE(hit.has_value()) << hit.error().message;
  EXPECT_TRUE(hit->cacheHit);
  EXPECT_EQ(hit->width, 3u);
}

TEST_F(RenderProcessedPreviewBodyTest, RefusesWhatItCannotRender) {
  const std::string frame = write_frame("a.png", sprite_frame(4, 4, {0, 0, 1, 1}, {1, 2, 3, 255}));
  // A valid picture, so its place outside the workspace's frames folder is the reason for the
  // refusal.
  const fs::path outside = scratch_.path() / "outside.png";
  ASSERT_TRUE(image_encode::write_png_file(outside, RgbaImage(2, 2)).has_value());
  const std::string broken = (workspace_ / "frames" / "broken.png").string();
  velloquin::testing::write_text(broken, "no image here");

  const AppError superseded =
      error::new_app_error(ErrorCode::cancelled, "The preview request was superseded.");
  // A request counts as superseded when the counter has passed it, here 4 against 3, and also when
  // generation 0 comes with no counter at all.
  EXPECT_EQ(render_processed_preview_body(request(frame, 3), counter_at(4)).error(), superseded);
  EXPECT_EQ(render_processed_preview_body(request(frame, 0), nullptr).error(), superseded);

  auto unsafe = render_processed_preview_body(request(outside.string()), counter_at(1));
  ASSERT_FALSE(unsafe.has_value());
  EXPECT_EQ(unsafe.error().code, ErrorCode::unsafe_path);

  auto undecodable = render_processed_preview_body(request(broken), counter_at(1));
  ASSERT_FALSE(undecodable.has_value());
  EXPECT_EQ(undecodable.error().code, ErrorCode::preview_failed);
  EXPECT_EQ(undecodable.error().message, "The source frame could not be decoded for preview.");
  EXPECT_TRUE(undecodable.error().detail.has_value());

  // A cached name that cannot be read as an image.
  PreviewProcessingRequest r = request(frame);
  fs::create_directories(cache_);
  velloquin::testing::write_text(cache_ / preview_file_name(r), "not a png");
  // The frame itself could be rendered. The damaged file under the final name still decides the
  // answer: an error, not a fresh render over it.
  auto unreadable = render_processed_preview_body(r, counter_at(1));
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().code, ErrorCode::preview_failed);
  EXPECT_EQ(unreadable.error().message, "A cached processed preview could not be read.");
  EXPECT_TRUE(unreadable.error().detail.has_value());
}

TEST_F(RenderProcessedPreviewBodyTest, RendersOfOneGenerationNeverShareATemporaryFile) {
  // Twelve frames of twelve colours, previewed at once under one generation: each answer must show its own
  // frame. They used to share one temporary name per generation and overwrite each other's picture. Each
  // round has a workspace of its own, so that no pruning takes a picture away before it is looked at.
  constexpr int kFrames = 12;
  constexpr int kRounds = 4;
  auto counter = counter_at(9);
  for (int round = 0; round < kRounds; ++round) {
    // A new workspace also starts with an empty cache. The file names repeat in every round, so in
    // a shared folder later rounds would be answered from the first round's files and render
    // nothing.
    workspace_ = new_workspace();
    fs::create_directories(workspace_ / "frames");
    std::vector<std::string> frames;
    for (int i = 0; i < kFrames; ++i) {
      // Runs from 0 to 220 in steps of 20, so it fits a byte and no two frames share a colour.
      const auto shade = static_cast<std::uint8_t>(20 * i);
      frames.push_back(write_frame("f" + std::to_string(i) + ".png",
                                   sprite_frame(64, 64, {0, 0, 64, 64}, {shade, 0, 200, 255})));
    }
    // Sized before the threads start: each thread assigns its own element, so the vector neither
    // grows nor needs a lock, and the results are read after the joins.
    std::vector<Result<model::PreviewResult>> results(kFrames, fail(AppError{}));
    std::latch start(kFrames);
    std::vector<std::thread> threads;
    for (int i = 0; i < kFrames; ++i) {
      threads.emplace_back([&, i] {
        PreviewProcessingRequest r = request(frames[static_cast<std::size_t>(i)], 9);
        // The index is what keeps the twelve file names apart, since the frame's path is not part
        // of them.
        r.frame.index = static_cast<std::uint64_t>(i);
        // Holds every thread until all twelve are here, so that the renders overlap as much as
        // possible.
        start.arrive_and_wait();
        results[static_cast<std::size_t>(i)] = render_processed_preview_body(r, counter);
      });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kFrames; ++i) {
      const auto& result = results[static_cast<std::size_t>(i)];
      ASSERT_TRUE(result.has_value()) << i << ": " << result.error().message;
      const RgbaImage picture = read_back(result->path);
      ASSERT_EQ(picture.width, 64u);
      EXPECT_EQ(picture.at(10, 10), (Rgba8{static_cast<std::uint8_t>(20 * i), 0, 200, 255}))
          << "round " << round << ", frame " << i;
    }
    // Twelve previews, and no temporary file left behind.
    EXPECT_EQ(folder_entries(workspace_ / "processed-previews").size(), std::size_t{kFrames});
  }
}

TEST_F(RenderProcessedPreviewBodyTest, APictureLargerThanItsFrameIsCountedInTheProcessBudget) {
  // A tiny frame in a large crop: the picture and the encoder's buffers beside it are what the miss holds.
  const std::string frame = write_frame("a.png", sprite_frame(12, 8, {2, 1, 3, 4}, {200, 20, 30, 255}));
  PreviewProcessingRequest r = request(frame);
  r.bounds.enabled = true;
  r.analysis = analysis_for(2, {0, 0, 600, 400}, {0, 0});
  pixel_memory::PixelMemoryBudget& budget = pixel_memory::process_pixel_budget();
  // The budget belongs to the whole process, so a peak left by earlier work must be cleared before
  // measuring.
  budget.reset_peak();
  auto result = render_processed_preview_body(r, counter_at(1));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->width, 600u);
  // 960,000 bytes. The 12 x 8 frame takes 384 at four bytes a pixel, so the 2,880,000 expected
  // below has to come from the output side.
  constexpr std::uint64_t kPictureBytes = 600 * 400 * 4;
  // The picture, its filtered rows and the deflate room of their worst case.
  EXPECT_GE(budget.peak(), 3 * kPictureBytes);
  EXPECT_EQ(budget.admitted(), 0u);
}

TEST_F(RenderProcessedPreviewBodyTest, APreviewWaitsForPixelMemoryUntilItIsSuperseded) {
  const std::string frame = write_frame("a.png", sprite_frame(12, 8, {2, 1, 3, 4}, {200, 20, 30, 255}));
  pixel_memory::PixelMemoryBudget& budget = pixel_memory::process_pixel_budget();
  // wait_for_a_waiter looks for exactly one waiter, so the count has to start from zero.
  ASSERT_EQ(budget.waiting(), 0u);
  std::atomic<bool> done{false};
  // Until the preview waits, or has ended without waiting.
  const auto wait_for_a_waiter = [&] {
    while (budget.waiting() == 0 && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return budget.waiting() == 1;
  };
  auto counter = counter_at(3);
  // The superseded run goes first. It leaves no file, so the second run with the same request
  // misses the cache and has to wait for memory as well.
  for (const bool superseded : {true, false}) {
    // Other work holds all of it.
    std::optional<pixel_memory::PixelReservation> held =
        budget.reserve(budget.capacity(), [] { return false; });
    ASSERT_TRUE(held.has_value());
    Result<model::PreviewResult> result = fail(AppError{});
    done = false;
    std::thread preview([&] {
      result = render_processed_preview_body(request(frame, 3), counter);
      done = true;
    });
    const bool waited = wait_for_a_waiter();
    if (!waited) {
      // Memory is released before the join, or a preview that began waiting late could block it.
      // The join comes before FAIL, which returns from the test: destroying a thread that is still
      // joinable ends the process.
      held.reset();
      preview.join();
      FAIL() << "the preview did not wait for pixel memory";
    }
    if (superseded) {
      // Generation 3 is now behind the counter while the memory stays held, so giving up is the
      // way left for the preview to end.
      counter->raise(4);
      // It gives up at once; a minute of waiting means it never would.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read before the memory is released. Afterwards the preview could end because it got its
    // turn, and that would look the same as giving up.
    const bool gave_up = done;
    held.reset();
    preview.join();
    if (superseded) ASSERT_TRUE(gave_up) << "a superseded preview went on waiting";
    if (superseded) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, ErrorCode::cancelled);
      EXPECT_EQ(result.error().message, "The preview request was superseded.");
      EXPECT_FALSE(fs::exists(cache_ / preview_file_name(request(frame, 3))));
      // The old counter has been raised to 4 and would refuse generation 3 in the second run.
      counter = counter_at(3);
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_FALSE(result->cacheHit);
    }
  }
  EXPECT_EQ(budget.admitted(), 0u);
}

TEST_F(RenderProcessedPreviewBodyTest, KeepsAPreviewThatIsAlreadyInPlace) {
  const std::string frame = write_frame("a.png", sprite_frame(4, 4, {0, 0, 1, 1}, {1, 2, 3, 255}));
  // A render that lost the race to an identical one finds its file by name at the install.
  PreviewProcessingRequest r = request(frame);
  fs::create_directories(cache_);
  const fs::path final_path = cache_ / preview_file_name(r);
  fs::create_directory(final_path);  // not a file: no cache hit, and in the way of the rename
  auto result = render_processed_preview_body(r, counter_at(1));
  // An occupied final name counts as success, not failure, and the temporary file is removed: the
  // listing below has the directory as its one entry.
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_FALSE(result->cacheHit);
  EXPECT_EQ(result->width, 4u);
  EXPECT_TRUE(fs::is_directory(final_path));
  EXPECT_EQ(folder_entries(cache_), std::vector<fs::path>{final_path.filename()});
}

}  // namespace
}  // namespace velloquin::preview
