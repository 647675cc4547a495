/*
 * Samples pixels from frames in a managed workspace through the request body, first with files
 * that stay put and then while another thread keeps replacing them. The swap tests share one loop:
 * a swapper thread changes the path, the test thread samples and judges each answer, and a
 * watchdog ends the process if a sample never returns. Colours tell the files apart, since the
 * frame inside the workspace is red and the one outside is blue.
 */
#include "processing/sample_frame_pixel_body.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image_encode/png_encoder.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::processing {
namespace {

using workspace::WorkspaceTest;

class SampleFramePixelBodyTest : public WorkspaceTest {
 protected:
  // Writes a 3 x 2 frame with a single marked pixel at (2, 1) and hands the path back. The check
  // is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  std::filesystem::path write_frame(const std::filesystem::path& path) {
    image_decode::RgbaImage image(3, 2);
    const std::uint8_t pixel[4] = {10, 200, 30, 128};
    // Row 1, column 2 starts at byte 20 of 24, the last pixel; the others stay fully zero, which
    // the sample at (0, 0) relies on.
    std::copy(pixel, pixel + 4, image.pixels.begin() + (1 * 3 + 2) * 4);
    EXPECT_TRUE(image_encode::write_png_file(path, image).has_value());
    return path;
  }
};

TEST_F(SampleFramePixelBodyTest, SamplesAManagedFrame) {
  const auto workspace = new_workspace();
  const auto frame = write_frame(workspace / "frame_0001.png");
  auto sample = sample_frame_pixel_body({frame.string(), 2, 1});
  ASSERT_TRUE(sample.has_value()) << sample.error().message;
  EXPECT_EQ(*sample, (model::PixelSample{10, 200, 30, 128}));
  EXPECT_EQ(*sample_frame_pixel_body({frame.string(), 0, 0}), (model::PixelSample{0, 0, 0, 0}));
}

TEST_F(SampleFramePixelBodyTest, RefusesFramesOutsideTheWorkspaceAndPointsOutsideTheFrame) {
  const auto outside = write_frame(scratch_.path() / "outside.png");
  auto refused = sample_frame_pixel_body({outside.string(), 0, 0});
  ASSERT_FALSE(refused.has_value());
  workspace::expect_error(refused.error(), ErrorCode::unsafe_path, workspace::kFrameNotManaged, std::nullopt);

  const auto frame = write_frame(new_workspace() / "frame.png");
  // Columns run from 0 to 2, so x = 3 is the first one outside.
  auto beyond = sample_frame_pixel_body({frame.string(), 3, 0});
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().code, ErrorCode::invalid_input);
  EXPECT_EQ(beyond.error().message, "The selected point is outside the source frame.");
}

// A frame path swapped under the sampler, over and over, while it samples: the answer is the frame's own
// pixel, unsafe_path or a decode error, never the pixel of a file outside the workspace, and never no
// answer at all.
class SwappedFrameTest : public SampleFramePixelBodyTest {
 protected:
  void SetUp() override {
    workspace_ = new_workspace();
    frames_ = workspace_ / "frames";
    std::filesystem::create_directories(frames_);
    solid(frames_ / "spare.png", {200, 10, 10, 255});  // the frame's own colour
    std::filesystem::create_directories(scratch_.path() / "outside");
    solid(scratch_.path() / "outside" / "frame.png", {0, 0, 255, 255});
    // A second name for the same file. Replacing `frame.png` leaves `spare.png` intact, and the
    // swaps restore the frame by linking to it again.
    std::filesystem::create_hard_link(frames_ / "spare.png", frames_ / "frame.png");
  }

  static void solid(const std::filesystem::path& path, image_decode::Rgba8 colour) {
    image_decode::RgbaImage image(2, 2);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      image.pixels[i] = colour.r, image.pixels[i + 1] = colour.g, image.pixels[i + 2] = colour.b;
      image.pixels[i + 3] = colour.a;
    }
    ASSERT_TRUE(image_encode::write_png_file(path, image).has_value());
  }

  // Runs `swap` in a loop on another thread while sampling; each answer is checked.
  void sample_while(const std::function<void()>& swap, int samples) {
    // Declared before the threads that capture them by reference, the flags outlive both, which
    // are joined before this function returns.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop) swap();
    });
    // A sampler stuck on a pipe never returns: give up loudly rather than hang the suite.
    std::atomic<bool> done{false};
    // Waits up to 1200 * 100 ms, two minutes, in short sleeps, so that a finished run is noticed
    // within about a tenth of a second.
    std::thread watchdog([&] {
      for (int i = 0; i < 1200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done) {
        std::fprintf(stderr, "sampling a swapped frame never returned\n");
        // Ends the process without joining anything: the test thread is still inside the sample
        // and would never reach the joins.
        std::_Exit(1);
      }
    });
    int own = 0;
    for (int i = 0; i < samples; ++i) {
      auto sample = sample_frame_pixel_body({(frames_ / "frame.png").string(), 1, 1});
      if (sample) {
        const bool is_own = *sample == model::PixelSample{200, 10, 10, 255};
        EXPECT_TRUE(is_own) << "sample " << i << " read another file: " << int{sample->b};
        // Leaves the loop but not the function. Returning here would destroy threads that can
        // still be joined, and that terminates the program.
        if (!is_own) break;
        ++own;
      } else {
        const ErrorCode code = sample.error().code;
        // A refusal by the path check and a failure to open or decode are both fair answers to a
        // path in motion; another code is a failure.
        const bool refused = code == ErrorCode::unsafe_path || code == ErrorCode::pixel_access_failed;
        EXPECT_TRUE(refused) << sample.error().message;
        if (!refused) break;
      }
    }
    done = true;
    stop = true;
    swapper.join();
    watchdog.join();
    // Without this, a sampler that refused every request would pass.
    EXPECT_GT(own, 0);
  }

  std::filesystem::path workspace_;
  std::filesystem::path frames_;
};

TEST_F(SwappedFrameTest, AFrameSwappedForALinkOutsideIsNeverRead) {
  const auto link = frames_ / ".link";
  const auto copy = frames_ / ".copy";
  sample_while(
      [&] {
        // The overloads taking an error code do not throw on a failed file operation; an exception
        // leaving the swapper thread would end the whole process.
        std::error_code ec;
        std::filesystem::create_symlink(scratch_.path() / "outside" / "frame.png", link, ec);
        // A rename replaces the old name in one step, so `frame.png` is at each moment either the
        // link or the real frame and is never absent.
        std::filesystem::rename(link, frames_ / "frame.png", ec);
        std::filesystem::create_hard_link(frames_ / "spare.png", copy, ec);
        std::filesystem::rename(copy, frames_ / "frame.png", ec);
      },
      2000);
}

TEST_F(SwappedFrameTest, AFolderSwappedForALinkOutsideIsNeverRead) {
  // The frames folder is real when the path is verified, and a link to a folder outside a moment later.
  const auto away = workspace_ / ".frames-away";
  const auto link = workspace_ / ".frames-link";
  sample_while(
      [&] {
        std::error_code ec;
        std::filesystem::create_directory_symlink(scratch_.path() / "outside", link, ec);
        // The folder cannot be replaced by a link in one rename, so it moves aside first. For a
        // moment `frames` does not exist, and a sample taken then may fail with an accepted error.
        std::filesystem::rename(frames_, away, ec);
        std::filesystem::rename(link, frames_, ec);
        // Removes the link itself, not the folder it points to. It has to go before the real
        // folder moves back, since a directory cannot be renamed over a link.
        std::filesystem::remove(frames_, ec);
        std::filesystem::rename(away, frames_, ec);
      },
      2000);
}

TEST_F(SwappedFrameTest, AFrameSwappedForAPipeIsAnsweredAtOnce) {
  const auto pipe = frames_ / ".pipe";
  const auto copy = frames_ / ".copy";
  sample_while(
      [&] {
        std::error_code ec;
        ::mkfifo(pipe.c_str(), 0600);
        // Opening a pipe to read normally waits for a writer, and none ever comes here. A sampler
        // that opened it that way would hang until the watchdog stepped in.
        std::filesystem::rename(pipe, frames_ / "frame.png", ec);
        std::filesystem::create_hard_link(frames_ / "spare.png", copy, ec);
        std::filesystem::rename(copy, frames_ / "frame.png", ec);
      },
      1000);
}

}  // namespace
}  // namespace velloquin::processing
