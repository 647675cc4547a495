// Placing one keyed sprite on its export canvas: the per-frame resampling of an export whose pre-pass kept
// its frames (a shared crop of 428 x 320 around a soft-rimmed sprite of 224 x 184, fitted onto 256 x 256,
// as the export bench's frames are), and the resize alone on a whole premultiplied frame.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "alpha_resampling/place_frame.hpp"
#include "alpha_resampling/triangle_resize.hpp"

namespace {

using namespace velloquin;

constexpr std::uint32_t kCropWidth = 428;
constexpr std::uint32_t kCropHeight = 320;
constexpr std::uint32_t kSpriteWidth = 224;
constexpr std::uint32_t kSpriteHeight = 184;
constexpr std::uint32_t kSpriteX = 130;
constexpr std::uint32_t kSpriteY = 70;

// A noisy sprite whose alpha falls off towards a round rim, opaque in the middle.
std::vector<std::uint8_t> sprite_pixels() {
  std::vector<std::uint8_t> pixels(std::size_t{kSpriteWidth} * kSpriteHeight * 4);
  std::uint32_t seed = 11;
  for (std::uint32_t y = 0; y < kSpriteHeight; ++y) {
    for (std::uint32_t x = 0; x < kSpriteWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double dx = (x + 0.5) / kSpriteWidth * 2 - 1, dy = (y + 0.5) / kSpriteHeight * 2 - 1;
      const double a = std::clamp(1.6 * (1 - std::hypot(dx, dy)), 0.0, 1.0);
      std::uint8_t* p = pixels.data() + (std::size_t{y} * kSpriteWidth + x) * 4;
      p[0] = static_cast<std::uint8_t>(seed >> 24);
      p[1] = static_cast<std::uint8_t>(seed >> 16);
      p[2] = static_cast<std::uint8_t>(seed >> 8);
      p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  }
  return pixels;
}

void BM_PlaceSparseFrame(benchmark::State& state) {
  const std::vector<std::uint8_t> sprite = sprite_pixels();
  const alpha_resampling::SparseFrame frame{.width = kCropWidth,
                                            .height = kCropHeight,
                                            .pixels = sprite.data(),
                                            .stride = std::size_t{kSpriteWidth} * 4,
                                            .x = kSpriteX,
                                            .y = kSpriteY,
                                            .region_width = kSpriteWidth,
                                            .region_height = kSpriteHeight};
  const model::CanvasSettings canvas{.width = 256, .height = 256};
  std::vector<std::uint8_t> cell(256 * 256 * 4);
  const alpha_resampling::CanvasView view{cell.data(), 256 * 4};
  for (auto _ : state) {
    auto placed = alpha_resampling::place_sparse_frame_into(
        frame, canvas, [&]() -> Result<alpha_resampling::CanvasView> { return view; });
    benchmark::DoNotOptimize(placed);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCropWidth * kCropHeight);
}
BENCHMARK(BM_PlaceSparseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
