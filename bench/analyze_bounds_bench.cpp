// analyze_bounds over 1,000 keyed 512 x 512 frames side by side with a bare decode of the same frames on
// the same cores (bare_png_decode.hpp: libdeflate inflating each file in one call, our vector unfilter, 8-bit
// RGBA out), and a processed preview at 1080p answered from its cache and rendered anew. Each iteration of
// BM_AnalyzeBoundsBesideDecode decodes every frame, on one thread per usable core as the body's workers
// are, then runs the command's body over them, and reports both times and their ratio (the body's time over
// the decode's): on a shared machine the two see the same load. Run once as it is and once under
// `taskset -c 0` (or any other set of cores); it prints five rounds, then their median and min-max
// (--benchmark_repetitions sets another count).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "analysis/analyze_bounds_body.hpp"
#include "bare_png_decode.hpp"
#include "image_encode/png_encoder.hpp"
#include "platform/memory_reuse.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "preview/render_processed_preview_body.hpp"
#include "workspace/create_workspace.hpp"

namespace {

using namespace velloquin;
using bench::bare_decode;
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
    // As the program does at start-up; the peer's decodes profit from it as much.
    platform::keep_freed_memory_for_reuse();
    fs::create_directories(root);
    ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    const fs::path workspace = *workspace::create_workspace();
    fs::create_directories(workspace / "frames");
    for (int i = 0; i < kFrames; ++i) {
      paths.push_back((workspace / "frames" / ("frame_" + std::to_string(i) + ".png")).string());
    }
    // Encoded on every usable core: written one after another, they take longer than the whole run.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < platform::usable_cores(); ++w) {
      writers.emplace_back([&] {
        for (std::size_t i = next++; i < paths.size(); i = next++) {
          (void)image_encode::write_png_file(paths[i], green_screen(kSide, kSide, static_cast<std::uint32_t>(i)));
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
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

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the whole process, every thread's.
double process_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The time reported is the command's; the counters hold the decode's and the command's milliseconds per
// iteration, the ratio of their sums, and the CPU time the command took on all its threads (beside its
// time on the clock times the cores, it tells how busy the cores were kept), the decode's too, and the ratio
// of the two CPU times.
void BM_AnalyzeBoundsBesideDecode(benchmark::State& state) {
  model::BoundsAnalysisRequest request;
  request.generationId = 1;
  request.processing = kKey;
  request.bounds = {.enabled = true, .alphaThreshold = 16, .sharedTrim = true, .padding = 4};
  for (std::size_t i = 0; i < frames().paths.size(); ++i) {
    request.frames.push_back({.index = i, .path = frames().paths[i], .included = true});
  }
  auto generation = std::make_shared<state::RequestGeneration>();
  generation->raise(1);
  double decode_seconds = 0, decode_cpu_seconds = 0, command_seconds = 0, command_cpu_seconds = 0;
  for (auto _ : state) {
    const auto decode_start = std::chrono::steady_clock::now();
    const double decode_cpu_start = process_cpu_seconds();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> decoders;
    for (std::size_t t = 0; t < platform::usable_cores(); ++t) {
      decoders.emplace_back([&] {
        for (std::size_t i = next++; i < frames().paths.size(); i = next++) {
          // A fresh buffer per frame, as any decode of a frame of its own gets.
          std::vector<std::uint8_t> pixels;
          if (!bare_decode(frames().paths[i], pixels)) failed = true;
          benchmark::DoNotOptimize(pixels.data());
        }
      });
    }
    for (std::thread& decoder : decoders) decoder.join();
    if (failed) state.SkipWithError("the bare decode could not decode a frame");
    decode_seconds += seconds_since(decode_start);
    decode_cpu_seconds += process_cpu_seconds() - decode_cpu_start;

    const auto command_start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    auto result = analysis::analyze_bounds_body(request, generation);
    const double command = seconds_since(command_start);
    command_cpu_seconds += process_cpu_seconds() - cpu_start;
    command_seconds += command;
    if (!result) state.SkipWithError(result.error().message.c_str());
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(command);
  }
  const auto per_iteration = [&](double seconds) { return seconds * 1000 / static_cast<double>(state.iterations()); };
  state.counters["decode_ms"] = per_iteration(decode_seconds);
  state.counters["command_ms"] = per_iteration(command_seconds);
  state.counters["command_cpu_ms"] = per_iteration(command_cpu_seconds);
  state.counters["decode_cpu_ms"] = per_iteration(decode_cpu_seconds);
  state.counters["ratio"] = command_seconds / decode_seconds;
  // On a machine shared with other work the CPU time's ratio is the steadier one.
  state.counters["cpu_ratio"] = command_cpu_seconds / decode_cpu_seconds;
  state.counters["cores"] = static_cast<double>(platform::usable_cores());
}
// Every round is printed, then the median and the min-max of every figure, the ratios' too.
BENCHMARK(BM_AnalyzeBoundsBesideDecode)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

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
  (void)preview::render_processed_preview_body(request, generation);
  for (auto _ : state) {
    auto result = preview::render_processed_preview_body(request, generation);
    if (!result) state.SkipWithError(result.error().message.c_str());
    if (result && !result->cacheHit) state.SkipWithError("not answered from the cache");
  }
}
BENCHMARK(BM_PreviewCacheHit1080p)->Unit(benchmark::kMicrosecond);

void BM_PreviewRender1080p(benchmark::State& state) {
  auto generation = std::make_shared<state::RequestGeneration>();
  generation->raise(1);
  // Kept across the runs the library makes of this function, so that no revision is rendered twice.
  static std::uint64_t revision = 1000;
  for (auto _ : state) {
    auto result =
        preview::render_processed_preview_body(preview_request(hd_frame(), ++revision), generation);
    if (!result) state.SkipWithError(result.error().message.c_str());
    if (result && result->cacheHit) state.SkipWithError("answered from the cache");
  }
}
BENCHMARK(BM_PreviewRender1080p)->Unit(benchmark::kMillisecond);

}  // namespace
