/*
 * Checks two shorter export decoding routes, keying inside a crop and measuring a frame left
 * unkeyed, against the plain route that keys the whole frame first. Each comparison runs both
 * routes on the same frame and settings and requires equal results, so the whole-frame route is
 * the reference and no expected pixels or bounds are written down. The last test does the same for
 * errors.
 */
#include "export/frame_source.hpp"

#include <random>

#include <gtest/gtest.h>

#include "analysis/bounds_transform.hpp"
#include "analysis/frame_measurement.hpp"
#include "support/export_test_support.hpp"

namespace velloquin::export_ {
namespace {

using testing::ExportTest;
namespace ti = test_images;

// Pixels of every kind a key treats apart: the key colour, near it (on a soft edge), far from it, and of
// every alpha, transparent black included.
ti::Bytes mixed_pixels(std::uint32_t width, std::uint32_t height) {
  // The standard fixes the output of mt19937, so this seed gives the same pixels on each run.
  // Adding or moving a draw below changes the pixels after it.
  std::mt19937 random(3);
  ti::Bytes pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // About a quarter of the pixels are exactly green, a quarter near it (red and blue 0 to 59,
    // green 200 to 255), and the rest have random colour.
    switch (random() % 4) {
      case 0:
        pixels[i] = 0, pixels[i + 1] = 255, pixels[i + 2] = 0;
        break;
      case 1:
        pixels[i] = static_cast<std::uint8_t>(random() % 60), pixels[i + 1] = static_cast<std::uint8_t>(200 + random() % 56);
        pixels[i + 2] = static_cast<std::uint8_t>(random() % 60);
        break;
      default:
        for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<std::uint8_t>(random());
    }
    // About two thirds stay opaque, whatever their colour, so pixels of the key colour can be
    // partly transparent too.
    pixels[i + 3] = random() % 3 == 0 ? static_cast<std::uint8_t>(random()) : 255;
  }
  return pixels;
}

// Keying after the cut must give what cutting the keyed frame gives, for any key and any placement of the
// crop, partly outside the frame included.
TEST_F(ExportTest, KeyingTheCropGivesTheCutOfTheKeyedFrame) {
  const std::uint32_t width = 23, height = 17;
  const ti::Bytes pixels = mixed_pixels(width, height);
  const model::FrameInfo rgba = add_frame("rgba.png", ti::spng_encode({.width = width, .height = height}, pixels), 0);
  ti::Bytes rgb_samples;
  // The range stops before the alpha at i + 3, so each pixel adds three bytes: 23 x 17 pixels give
  // the 1173 samples that colour type 2, RGB without alpha, needs.
  for (std::size_t i = 0; i < pixels.size(); i += 4) rgb_samples.insert(rgb_samples.end(), &pixels[i], &pixels[i + 3]);
  const model::FrameInfo rgb = add_frame(
      "rgb.png", ti::spng_encode({.width = width, .height = height, .color_type = 2}, rgb_samples), 1);

  // The first two entries differ only in the leading flag, so the same colour and numbers run
  // under both its values.
  const model::ProcessingSettings keys[] = {
      {false, {0, 255, 0}, 40, 0, 0},
      {true, {0, 255, 0}, 40, 0, 0},
      {true, {0, 255, 0}, 30, 60, 200},
      {true, {0, 0, 0}, 0, 10, 255},
      {true, {10, 20, 250}, 255, 0, 0},
  };
  struct Placement {
    model::IntPoint translation;
    model::IntRect crop;
  };
  // With the shift of 100, more than the frame's width of 23, the last crop holds no frame pixel
  // at all.
  const Placement placements[] = {
      {{0, 0}, {0, 0, width, height}},
      {{0, 0}, {3, 2, 9, 8}},
      {{-5, 4}, {0, 0, width, height}},
      {{7, -3}, {-4, -6, 40, 30}},
      {{100, 0}, {1, 1, 5, 5}},
  };
  for (const model::FrameInfo& frame : {rgba, rgb}) {
    for (const model::ProcessingSettings& key : keys) {
      for (const Placement& place : placements) {
        model::FrameBoundsPlan entry;
        entry.frameIndex = frame.index;
        entry.translation = place.translation;
        auto whole = decode_frame_for_export(frame, key);
        ASSERT_TRUE(whole.has_value());
        auto want = analysis::apply_bounds_transform(whole->image, entry, place.crop);
        ASSERT_TRUE(want.has_value());
        auto got = decode_frame_in_crop_for_export(frame, key, entry, place.crop);
        ASSERT_TRUE(got.has_value());
        // Compares the raw buffers, so even colour hidden under a zero alpha must agree.
        EXPECT_EQ(got->image.pixels, want->pixels)
            << frame.path << " tolerance " << int{key.tolerance} << " at " << place.translation.x << ","
            << place.translation.y;
        // The image has the size of the crop, while the width and height beside it stay those of
        // the source frame.
        EXPECT_EQ(got->image.width, place.crop.width);
        EXPECT_EQ(got->width, width);
        EXPECT_EQ(got->height, height);
        EXPECT_EQ(got->canonical_path, whole->canonical_path);
      }
    }
  }
}

// The bounds pre-pass measures the keyed alpha of the unkeyed frame; it must find what measuring the keyed
// frame finds, for every key and threshold.
TEST_F(ExportTest, MeasuringTheKeyedAlphaOfTheUnkeyedFrameMeasuresTheKeyedFrame) {
  const std::uint32_t width = 31, height = 19;
  const model::FrameInfo frame =
      add_frame("mixed.png", ti::spng_encode({.width = width, .height = height}, mixed_pixels(width, height)), 4);
  const model::ProcessingSettings keys[] = {
      {false, {0, 255, 0}, 40, 0, 0}, {true, {0, 255, 0}, 40, 0, 0}, {true, {0, 255, 0}, 30, 60, 200}};
  for (const model::ProcessingSettings& key : keys) {
    for (const std::uint8_t threshold : {1, 16, 128, 255}) {
      for (const auto motion : {model::MotionMode::preserveSourceMotion, model::MotionMode::stabilizeCenter}) {
        const model::BoundsSettings bounds{true, threshold, true, 0, motion};
        auto keyed = decode_frame_for_export(frame, key);
        auto unkeyed = decode_frame_unkeyed_for_export(frame);
        ASSERT_TRUE(keyed.has_value() && unkeyed.has_value());
        EXPECT_EQ(unkeyed->width, keyed->width);
        EXPECT_EQ(unkeyed->canonical_path, keyed->canonical_path);
        // Both calls get the same index and bounds. The key is already in the pixels for the first
        // and is applied by the measurement itself in the second.
        const auto want = analysis::measure_frame_bounds(frame.index, keyed->image, bounds);
        const auto got = analysis::measure_keyed_frame_bounds(frame.index, unkeyed->image, key, bounds);
        ASSERT_TRUE(want.has_value() && got.has_value());
        EXPECT_EQ(*got, *want) << "threshold " << int{threshold} << " tolerance " << int{key.tolerance};
      }
    }
  }
}

TEST_F(ExportTest, TheCropPathFailsAsTheWholeFramePathDoes) {
  model::FrameBoundsPlan entry;
  const model::ProcessingSettings key{true, {0, 255, 0}, 40, 0, 0};
  const model::FrameInfo broken = add_frame("broken.png", ti::Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}, 0);
  model::FrameInfo outside = broken;
  // Only the path differs from the broken frame. The file written there is a valid PNG, so its
  // bytes give no reason to fail.
  outside.path = (scratch_.path() / "elsewhere.png").string();
  ti::write_bytes(outside.path, ti::spng_encode({.width = 2, .height = 2}, ti::flat(2, 2, {1, 2, 3, 4})));
  const model::FrameInfo fine = add_frame("fine.png", ti::spng_encode({.width = 2, .height = 2}, ti::flat(2, 2, {1, 2, 3, 4})), 2);
  struct Case {
    const model::FrameInfo* frame;
    model::IntRect crop;
  };
  // A broken file and a file outside the workspace fail before the crop is looked at; a crop too large is
  // the transform's own error.
  const Case cases[] = {{&broken, {0, 0, 70'000, 1}}, {&outside, {0, 0, 70'000, 1}}, {&fine, {0, 0, 70'000, 1}}};
  // The oversized crop is shared, so the first two cases have two reasons to fail, and the
  // comparison shows which one is reported.
  for (const Case& c : cases) {
    auto got = decode_frame_in_crop_for_export(*c.frame, key, entry, c.crop);
    ASSERT_FALSE(got.has_value()) << c.frame->path;
    auto whole = decode_frame_for_export(*c.frame, key);
    AppError want;
    // The expected error is that of the first step to fail: decoding for broken and outside, the
    // cut for fine.
    if (!whole) {
      want = whole.error();
    } else {
      auto cut = analysis::apply_bounds_transform(whole->image, entry, c.crop);
      ASSERT_FALSE(cut.has_value());
      want = cut.error();
    }
    EXPECT_TRUE(got.error() == want) << c.frame->path << ": " << got.error().message << " / " << want.message;
  }
}

}  // namespace
}  // namespace velloquin::export_
