// Colour keying and bounds analysis of 1080p frames: the per-frame work of analyze_bounds, of every
// processed preview and of both passes of an export, apart from decoding.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/bounds_plan.hpp"
#include "analysis/bounds_transform.hpp"
#include "analysis/frame_measurement.hpp"
#include "image_decode/rgba_image.hpp"
#include "processing/color_key.hpp"

namespace {

using namespace velloquin;

// Times keying, measuring, planning and the bounds transform on synthetic frames, one by one and
// as a chain. The frames are built before the timed loops from a fixed seed, so every run sees the
// same pixels. Keying has to come before measuring, because a generated frame has alpha 255
// everywhere and nothing sets its background apart until then. Where a step alters or takes over
// its frame, each pass gets a new copy while the timer is paused.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

const model::ProcessingSettings kKey{
    .enabled = true, .target = {0, 255, 0}, .tolerance = 40, .edgeSoftness = 30, .spillSuppression = 128};

model::BoundsSettings bounds_settings() {
  return {.enabled = true,
          .alphaThreshold = 16,
          .sharedTrim = true,
          .padding = 8,
          .motionMode = model::MotionMode::stabilizeBottomCenter};
}

// A noisy green screen with a sprite in the middle and a soft, green-tinted fringe around it, so that
// every band of the key is exercised. `shift` moves the sprite.
image_decode::RgbaImage green_screen_frame(std::uint32_t shift = 0) {
  image_decode::RgbaImage image(kWidth, kHeight);
  // The seed advances once per pixel whichever branch is taken, so a given pixel has the same
  // noise for every shift.
  std::uint32_t seed = 7;
  const std::uint32_t left = 700 + shift, right = 1200 + shift, top = 200, bottom = 900;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits give 0 to 15, so the largest sum below, 240 + 15, is exactly 255 and no
      // channel wraps around.
      const auto noise = static_cast<std::uint8_t>(seed >> 28);
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * kWidth + x) * 4;
      const bool sprite = x >= left && x < right && y >= top && y < bottom;
      // Adding 6 to x and y, not subtracting it from left and top, keeps the unsigned arithmetic
      // from going below zero. Unshifted, the fringe reaches from column 694 to 1205 around a
      // sprite of 700 to 1199.
      const bool fringe = x + 6 >= left && x < right + 6 && y + 6 >= top && y < bottom + 6;
      if (sprite) {
        p[0] = static_cast<std::uint8_t>(120 + noise), p[1] = 80,
        p[2] = static_cast<std::uint8_t>(60 + noise);
      } else if (fringe) {
        p[0] = 50, p[1] = static_cast<std::uint8_t>(200 + noise), p[2] = 50;
      } else {
        p[0] = noise, p[1] = static_cast<std::uint8_t>(240 + noise), p[2] = noise;
      }
      p[3] = 255;
    }
  }
  return image;
}

void BM_ColorKeyInPlace(benchmark::State& state) {
  const image_decode::RgbaImage source = green_screen_frame();
  image_decode::RgbaImage frame = source;
  for (auto _ : state) {
    state.PauseTiming();
    // Keying overwrites the frame, so without this restore each pass after the first would key
    // pixels already keyed.
    frame.pixels = source.pixels;
    state.ResumeTiming();
    benchmark::DoNotOptimize(processing::apply_color_key_in_place(frame, kKey));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ColorKeyInPlace)->Unit(benchmark::kMillisecond);

void BM_ColorKeyFromDecodedRgb(benchmark::State& state) {
  // A decoded RGB frame goes through the standard conversion first, as a JPEG frame does.
  const image_decode::RgbaImage rgba = green_screen_frame();
  image_decode::DecodedImage rgb =
      image_decode::make_decoded_image(kWidth, kHeight, image_decode::ColorType::rgb8);
  // i steps over four-byte pixels and j over three-byte ones, dropping alpha: pixel 1 goes from
  // bytes 4-6 to bytes 3-5.
  for (std::size_t i = 0, j = 0; i < rgba.pixels.size(); i += 4, j += 3) {
    rgb.samples8[j] = rgba.pixels[i], rgb.samples8[j + 1] = rgba.pixels[i + 1],
    rgb.samples8[j + 2] = rgba.pixels[i + 2];
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The frame is moved into the call below, so each pass needs its own. Freeing the keyed result
    // at the end of a pass is timed.
    image_decode::DecodedImage input = rgb;
    state.ResumeTiming();
    auto keyed = processing::key_frame_to_rgba8(std::move(input), kKey);
    benchmark::DoNotOptimize(keyed);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ColorKeyFromDecodedRgb)->Unit(benchmark::kMillisecond);

void BM_MeasureKeyedFrame(benchmark::State& state) {
  image_decode::RgbaImage frame = green_screen_frame();
  // Keyed once, outside the timing; after a failure here the loop does not run at all.
  if (!processing::apply_color_key_in_place(frame, kKey)) state.SkipWithError("keying failed");
  for (auto _ : state) {
    auto plan = analysis::measure_frame_bounds(0, frame, bounds_settings());
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_MeasureKeyedFrame)->Unit(benchmark::kMillisecond);

// Keying and measuring a selection of frames, then planning: analyze_bounds without the decoding.
void BM_KeyMeasureAndPlan(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::vector<image_decode::RgbaImage> sources;
  // Each sprite sits 7 pixels right of the one before, so the eighth frame's spans columns 749 to
  // 1248 and the planner has motion to work on.
  for (std::uint32_t i = 0; i < count; ++i) sources.push_back(green_screen_frame(i * 7));
  for (auto _ : state) {
    std::vector<model::FrameBoundsPlan> measurements;
    for (std::uint32_t i = 0; i < count; ++i) {
      state.PauseTiming();
      image_decode::RgbaImage frame = sources[i];
      state.ResumeTiming();
      if (!processing::apply_color_key_in_place(frame, kKey)) state.SkipWithError("keying failed");
      auto measured = analysis::measure_frame_bounds(i, frame, bounds_settings());
      if (!measured) state.SkipWithError("measuring failed");
      measurements.push_back(std::move(*measured));
    }
    auto plan =
        analysis::plan_frame_bounds(1, 1, kWidth, kHeight, std::move(measurements), bounds_settings());
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_KeyMeasureAndPlan)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// Planning alone over many measurements: the medians and the dominance test must stay cheap.
void BM_PlanManyFrames(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::vector<model::FrameBoundsPlan> measurements;
  for (std::uint32_t i = 0; i < count; ++i) {
    model::FrameBoundsPlan plan;
    plan.frameIndex = i;
    // Counts stay between 300,000 and 349,999, below the 350,000 pixels of a 500 x 700 box.
    plan.qualifyingPixelCount = 300'000 + (i * 7919) % 50'000;
    const auto x = static_cast<std::int32_t>(600 + (i * 37) % 200),
               y = static_cast<std::int32_t>(150 + (i * 53) % 100);
    plan.contentBounds = model::IntRect{x, y, 500, 700};
    // The anchor is the middle of the box's bottom row: 249 is (500 - 1) / 2, and 699 the last of
    // 700 rows. For i = 1 the box starts at 637, 203 and the anchor is 886, 902.
    plan.frameAnchor = model::IntPoint{x + 249, y + 699};
    measurements.push_back(plan);
  }
  for (auto _ : state) {
    // Passed without a move, so that the same measurements serve every pass.
    auto plan = analysis::plan_frame_bounds(1, 1, kWidth, kHeight, measurements, bounds_settings());
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlanManyFrames)->Arg(100)->Arg(10'000);

void BM_BoundsTransform(benchmark::State& state) {
  const image_decode::RgbaImage frame = green_screen_frame();
  model::FrameBoundsPlan plan;
  plan.translation = {-13, 4};
  // Leaves 10 pixels on each side of the unshifted sprite, enough for its whole fringe.
  const model::IntRect crop{690, 190, 520, 720};
  for (auto _ : state) {
    auto out = analysis::apply_bounds_transform(frame, plan, crop);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BoundsTransform)->Unit(benchmark::kMillisecond);

}  // namespace
