// analyze_bounds over 1,000 keyed 512 x 512 frames beside a bare single-threaded decode of the same frames,
// and a processed preview at 1080p answered from its cache and rendered anew. Run once as it is and once
// under `taskset -c 0`: the analysis spreads over the usable cores, the decode stays on one.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "analysis/analyze_bounds_body.hpp"
#include "analysis/render_processed_preview_body.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "workspace/create_workspace.hpp"

namespace {

using namespace velloquin;
namespace fs = std::filesystem;

constexpr std::uint32_t kSide = 512;
constexpr int kFrames = 1000;

const model::ProcessingSettings kKey{
    .enabled = true, .target = {0, 255, 0}, .tolerance = 40, .edgeSoftness = 30, .spillSuppression = 128};

// A noisy green screen with a sprite whose place moves with `shift`.
image_decode::RgbaImage green_screen(std::uint32_t width, std::uint32_t height, std::uint32_t shift) {
  image_decode::RgbaImage image(width, height);
  std::uint32_t seed = 7 + shift;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const auto noise = static_cast<std::uint8_t>(seed >> 28);
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      const bool sprite =
          x >= width / 3 + shift % 40 && x < 2 * width / 3 && y >= height / 4 && y < 3 * height / 4;
      p[0] = sprite ? static_cast<std::uint8_t>(120 + noise) : noise;
      p[1] = sprite ? 80 : static_cast<std::uint8_t>(240 + noise);
      p[2] = sprite ? 60 : noise;
      p[3] = 255;
    }
  }
  return image;
}

// One workspace of frames for the whole run, under a cache folder of its own.
struct Frames {
  fs::path root = fs::temp_directory_path() / ("velloquin-bench-" + std::to_string(::getpid()));
  std::vector<std::string> paths;

  Frames() {
    fs::create_directories(root);
    ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    const fs::path workspace = *workspace::create_workspace();
    fs::create_directories(workspace / "frames");
    for (int i = 0; i < kFrames; ++i) {
      const fs::path path = workspace / "frames" / ("frame_" + std::to_string(i) + ".png");
      (void)image_encode::write_png_file(path, green_screen(kSide, kSide, static_cast<std::uint32_t>(i)));
      paths.push_back(path.string());
    }
  }
  ~Frames() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Frames& frames() {
  static Frames made;
  return made;
}

void BM_DecodeFramesOneAfterAnother(benchmark::State& state) {
  frames();  // made once, outside the timing
  for (auto _ : state) {
    for (const std::string& path : frames().paths) {
      auto decoded = image_decode::decode_validated_image(path, ErrorCode::internal, "decode");
      benchmark::DoNotOptimize(decoded);
    }
  }
}
BENCHMARK(BM_DecodeFramesOneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalyzeBounds(benchmark::State& state) {
  model::BoundsAnalysisRequest request;
  request.generationId = 1;
  request.processing = kKey;
  request.bounds = {.enabled = true, .alphaThreshold = 16, .sharedTrim = true, .padding = 4};
  for (std::size_t i = 0; i < frames().paths.size(); ++i) {
    request.frames.push_back({.index = i, .path = frames().paths[i], .included = true});
  }
  auto generation = std::make_shared<state::RequestGeneration>();
  generation->raise(1);
  for (auto _ : state) {
    auto result = analysis::analyze_bounds_body(request, generation);
    if (!result) state.SkipWithError(result.error().message.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_AnalyzeBounds)->Unit(benchmark::kMillisecond)->UseRealTime();

model::PreviewProcessingRequest preview_request(const std::string& frame, std::uint64_t revision) {
  model::PreviewProcessingRequest request;
  request.generationId = 1;
  request.sourceRevision = revision;
  request.frame = {.index = 0, .path = frame, .included = true};
  request.processing = kKey;
  return request;
}

const std::string& hd_frame() {
  static const std::string path = [] {
    const fs::path p = fs::path(frames().paths.front()).parent_path() / "hd.png";
    (void)image_encode::write_png_file(p, green_screen(1920, 1080, 0));
    return p.string();
  }();
  return path;
}

void BM_PreviewCacheHit1080p(benchmark::State& state) {
  auto generation = std::make_shared<state::RequestGeneration>();
  generation->raise(1);
  const auto request = preview_request(hd_frame(), 1);
  (void)analysis::render_processed_preview_body(request, generation);
  for (auto _ : state) {
    auto result = analysis::render_processed_preview_body(request, generation);
    if (!result || !result->cacheHit) state.SkipWithError("not answered from the cache");
  }
}
BENCHMARK(BM_PreviewCacheHit1080p)->Unit(benchmark::kMicrosecond);

void BM_PreviewRender1080p(benchmark::State& state) {
  auto generation = std::make_shared<state::RequestGeneration>();
  generation->raise(1);
  std::uint64_t revision = 1000;
  for (auto _ : state) {
    auto result =
        analysis::render_processed_preview_body(preview_request(hd_frame(), ++revision), generation);
    if (!result || result->cacheHit) state.SkipWithError("not rendered");
  }
}
BENCHMARK(BM_PreviewRender1080p)->Unit(benchmark::kMillisecond);

}  // namespace
