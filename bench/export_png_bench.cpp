// Encoding the PNGs of an export: one 256 × 256 frame canvas (a keyed, scaled sprite on transparent
// black) and a 5120 × 3840 sheet of 300 such cells, through our export encoder (adaptive rows; a whole
// frame deflated by libdeflate, the sheet in 1 MiB bands by zlib, here one band after another on one
// thread) against libspng at its fast setting.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "image_encode/export_png.hpp"
#include "image_encode/png_encoder.hpp"

namespace {

using namespace velloquin;
using image_decode::RgbaImage;

// Smooth gradients, a few hard stripes and a soft alpha edge around an ellipse, like a keyed sprite.
RgbaImage canvas() {
  RgbaImage image(256, 256);
  std::uint32_t seed = 7;
  for (std::uint32_t y = 32; y < 224; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      const double dx = (x - 128.0) / 120.0, dy = (y - 128.0) / 96.0;
      const double r = dx * dx + dy * dy;
      if (r > 1.0) continue;
      seed = seed * 1664525u + 1013904223u;
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * 256 + x) * 4;
      p[0] = static_cast<std::uint8_t>(x + (seed >> 30));
      p[1] = static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 200 : 40);
      p[2] = static_cast<std::uint8_t>(y);
      p[3] = r > 0.9 ? static_cast<std::uint8_t>((1.0 - r) * 2550) : 255;
    }
  }
  return image;
}

RgbaImage sheet() {
  const RgbaImage cell = canvas();
  RgbaImage image(20 * 256, 15 * 256);
  for (std::uint32_t i = 0; i < 300; ++i) {
    const std::uint32_t cx = (i % 20) * 256, cy = (i / 20) * 256;
    for (std::uint32_t y = 0; y < 256; ++y) {
      std::copy_n(cell.pixels.data() + std::size_t{y} * 1024, 1024,
                  image.pixels.data() + (std::size_t{cy + y} * image.width + cx) * 4);
    }
  }
  return image;
}

void report(benchmark::State& state, std::size_t bytes, const RgbaImage& image) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.pixels.size()));
}

void BM_FrameExportEncoder(benchmark::State& state) {
  const RgbaImage image = canvas();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = image_encode::encode_export_png(image)->size();
  report(state, bytes, image);
}
BENCHMARK(BM_FrameExportEncoder);

void BM_FrameSpngFast(benchmark::State& state) {
  const RgbaImage image = canvas();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = image_encode::encode_png(image, image_encode::PngCompression::fast)->size();
  report(state, bytes, image);
}
BENCHMARK(BM_FrameSpngFast);

void BM_SheetExportBands(benchmark::State& state) {
  const RgbaImage image = sheet();
  const std::uint32_t band_rows = (1u << 20) / (image.width * 4 + 1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::uint32_t first = 0; first < image.height; first += band_rows) {
      const std::uint32_t rows = std::min(band_rows, image.height - first);
      bytes += image_encode::encode_export_png_band(image, first, rows, first + rows == image.height)->bytes.size();
    }
  }
  report(state, bytes, image);
}
BENCHMARK(BM_SheetExportBands)->Unit(benchmark::kMillisecond);

void BM_SheetSpngFast(benchmark::State& state) {
  const RgbaImage image = sheet();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = image_encode::encode_png(image, image_encode::PngCompression::fast)->size();
  report(state, bytes, image);
}
BENCHMARK(BM_SheetSpngFast)->Unit(benchmark::kMillisecond);

}  // namespace
