// Cost per pixel of large frames against small ones, for the same total pixels: 320 frames of 512 x 512
// and 20 frames of 2048 x 2048 (83,886,080 pixels each), a keyed green screen with a sprite, both sizes
// drawn alike so that they compress alike. Each round, for both sizes in turn (the order alternating from
// round to round), it measures on the same files
//   - decode: a bare decode (bare_png_decode.hpp: libdeflate and our unfilter) of every frame to 8-bit RGBA,
//     one after another on this thread, into one
//     buffer (the library's own cost; fresh_decode_ratio gives the ratio with a buffer of its own for each
//     frame, which also pays for the system's fresh pages);
//   - analyze_bounds: the command's body over every frame (key, measure, plan), on every usable core;
//   - export: the export of every frame, keyed, cropped to the shared bounds and fitted onto a canvas of
//     half its side, written as PNG frames and as one sheet (so the output, too, has the same pixels at both
//     sizes), on every usable core;
// all as CPU time of the whole process, and reports the medians per megapixel and the ratio of the 2048 x
// 2048 cost to the 512 x 512 cost for each, with the share of system time in each (fresh pages, mostly).
// Run it as it is and under `taskset -c 0`:
//     build-rel/bin/frame_size_bench --benchmark_filter=CostPerPixel --benchmark_counters_tabular=true
// The other benchmarks run one measurement alone (for a profiler) or after a pause (a first call).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stdio.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "analysis/analyze_bounds_body.hpp"
#include "bare_png_decode.hpp"
#include "export/export_pipeline.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "pixel_memory/pixel_buffer_pool.hpp"
#include "platform/memory_reuse.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "workspace/create_workspace.hpp"

namespace {

using namespace velloquin;
using bench::bare_decode;
namespace fs = std::filesystem;

constexpr std::uint64_t kTotalPixels = 320ull * 512 * 512;

const model::ProcessingSettings kKey{
    .enabled = true, .target = {0, 255, 0}, .tolerance = 40, .edgeSoftness = 30, .spillSuppression = 128};
const model::BoundsSettings kBounds{.enabled = true, .alphaThreshold = 16, .sharedTrim = true, .padding = 4};

// An RGB frame as FFmpeg extracts them: a noisy green screen with a sprite whose place moves with `shift`,
// everything in proportion to the side.
image_decode::DecodedImage green_screen(std::uint32_t side, std::uint32_t shift) {
  image_decode::DecodedImage image =
      image_decode::make_decoded_image(side, side, image_decode::ColorType::rgb8);
  std::uint32_t seed = 7 + shift;
  const std::uint32_t step = side / 512;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const auto noise = static_cast<std::uint8_t>(seed >> 28);
      std::uint8_t* p = image.samples8.data() + (std::size_t{y} * side + x) * 3;
      const bool sprite =
          x >= side / 3 + (shift % 40) * step && x < 2 * side / 3 && y >= side / 4 && y < 3 * side / 4;
      p[0] = sprite ? static_cast<std::uint8_t>(120 + noise) : noise;
      p[1] = sprite ? 80 : static_cast<std::uint8_t>(240 + noise);
      p[2] = sprite ? 60 : noise;
    }
  }
  return image;
}

struct FrameSet {
  std::uint32_t side = 0;
  std::vector<std::string> paths;
  std::uint64_t pixels() const { return std::uint64_t{side} * side * paths.size(); }
};

// Both sets in one workspace, under a cache folder of its own, for the whole run.
struct Fixture {
  fs::path root = fs::temp_directory_path() / ("velloquin-frame-size-bench-" + std::to_string(::getpid()));
  fs::path workspace;
  FrameSet small{.side = 512};
  FrameSet large{.side = 2048};

  Fixture() {
    // As the program does at start-up; the peer's decodes profit from it as much.
    platform::keep_freed_memory_for_reuse();
    fs::create_directories(root);
    ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    workspace = *workspace::create_workspace();
    for (FrameSet* set : {&small, &large}) {
      const fs::path folder = workspace / ("frames-" + std::to_string(set->side));
      fs::create_directories(folder);
      const std::uint64_t count = kTotalPixels / (std::uint64_t{set->side} * set->side);
      for (std::uint64_t i = 0; i < count; ++i)
        set->paths.push_back((folder / ("frame_" + std::to_string(i) + ".png")).string());
    }
    std::vector<std::pair<std::uint32_t, const std::string*>> jobs;
    for (const FrameSet* set : {&small, &large}) {
      for (std::size_t i = 0; i < set->paths.size(); ++i)
        jobs.emplace_back(static_cast<std::uint32_t>(i), &set->paths[i]);
    }
    const auto write = [&](std::size_t i) -> std::expected<bool, int> {
      const std::uint32_t side = jobs[i].second->find("frames-2048") != std::string::npos ? 2048 : 512;
      if (!image_encode::write_png_file(*jobs[i].second, green_screen(side, jobs[i].first)))
        return std::unexpected(1);
      return true;
    };
    (void)platform::run_in_order<bool, int>(
        jobs.size(), {}, write, [](std::size_t, bool&&) -> std::expected<void, int> { return {}; });
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

// Every frame of the set into one buffer, which is what the library itself costs; or each into a buffer
// of its own, which also pays for fresh pages of memory for every large frame.
bool bare_decode_all(const FrameSet& set, bool fresh_buffers) {
  std::vector<std::uint8_t> pixels;
  for (const std::string& path : set.paths) {
    if (fresh_buffers) pixels = std::vector<std::uint8_t>();
    if (!bare_decode(path, pixels)) return false;
  }
  return true;
}

// CPU time of the whole process, every thread's, and the part of it spent in the system (page faults,
// mostly, on fresh memory).
struct CpuTime {
  double total = 0;
  double system = 0;
};

CpuTime process_cpu_time() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_stime)};
}

template <class Work>
double cpu_seconds_of(Work&& work, double* system = nullptr) {
  const CpuTime start = process_cpu_time();
  work();
  const CpuTime end = process_cpu_time();
  if (system != nullptr) *system += end.system - start.system;
  return end.total - start.total;
}

std::vector<model::FrameInfo> frame_infos(const FrameSet& set) {
  std::vector<model::FrameInfo> frames;
  for (std::size_t i = 0; i < set.paths.size(); ++i) {
    frames.push_back({.index = i,
                      .path = set.paths[i],
                      .timestampSeconds = static_cast<double>(i) / 30,
                      .included = true,
                      .width = set.side,
                      .height = set.side});
  }
  return frames;
}

model::BoundsAnalysisRequest analysis_request(const FrameSet& set) {
  model::BoundsAnalysisRequest request;
  request.generationId = 1;
  request.processing = kKey;
  request.bounds = kBounds;
  request.frames = frame_infos(set);
  return request;
}

// The sheet is 4,096 pixels wide at both sizes: 16 cells of 256 or 4 of 1,024.
model::ExportRequest export_request(const FrameSet& set, const fs::path& destination) {
  const std::uint32_t canvas = set.side / 2;
  model::ExportRequest request;
  request.jobId = "bench";
  request.destinationPath = destination.string();
  request.baseName = "walk";
  request.sourceName = "walk";
  request.frames = frame_infos(set);
  request.canvas = {.width = canvas, .height = canvas};
  request.sheet = {.columns = 4096 / canvas};
  request.processing = kKey;
  request.bounds = kBounds;
  request.exportSequence = true;
  request.exportSheet = true;
  request.previewFps = 30;
  request.exportFps = 30;
  request.overwrite = true;
  return request;
}

struct Costs {
  std::vector<double> decode, decode_fresh, analyze, exported;
  double analyze_system = 0, analyze_total = 0, export_system = 0, export_total = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

bool measure(benchmark::State& state, const FrameSet& set, Costs& costs) {
  for (const bool fresh : {false, true}) {
    (fresh ? costs.decode_fresh : costs.decode).push_back(cpu_seconds_of([&] {
      if (!bare_decode_all(set, fresh)) state.SkipWithError("the PNG library could not decode a frame");
    }));
  }
  auto generation = std::make_shared<state::RequestGeneration>();
  generation->raise(1);
  bool ok = true;
  costs.analyze.push_back(cpu_seconds_of(
      [&] {
        auto result = analysis::analyze_bounds_body(analysis_request(set), generation);
        if (!result) state.SkipWithError(result.error().message.c_str()), ok = false;
      },
      &costs.analyze_system));
  costs.analyze_total += costs.analyze.back();
  const fs::path destination = fixture().root / ("out-" + std::to_string(set.side));
  const model::ExportRequest request = export_request(set, destination);
  costs.exported.push_back(cpu_seconds_of(
      [&] {
        auto result = export_::run_export(request, state::CancelFlag{}, {});
        if (!result) state.SkipWithError(result.error().message.c_str()), ok = false;
      },
      &costs.export_system));
  costs.export_total += costs.exported.back();
  std::error_code ec;
  fs::remove_all(destination, ec);
  return ok;
}

// The time reported is that of one round; the counters hold the median CPU nanoseconds per pixel of each
// measurement at each size and the ratio of the large frames' cost to the small ones'.
void BM_CostPerPixelBySize(benchmark::State& state) {
  const Fixture& f = fixture();
  Costs small, large;
  bool small_first = true;
  for (auto _ : state) {
    if (small_first) {
      if (!measure(state, f.small, small) || !measure(state, f.large, large)) break;
    } else {
      if (!measure(state, f.large, large) || !measure(state, f.small, small)) break;
    }
    small_first = !small_first;
  }
  const auto per_pixel = [](const std::vector<double>& seconds, const FrameSet& set) {
    return median(seconds) * 1e9 / static_cast<double>(set.pixels());
  };
  const double d512 = per_pixel(small.decode, f.small), d2048 = per_pixel(large.decode, f.large);
  const double a512 = per_pixel(small.analyze, f.small), a2048 = per_pixel(large.analyze, f.large);
  const double e512 = per_pixel(small.exported, f.small), e2048 = per_pixel(large.exported, f.large);
  state.counters["decode_512_ns_px"] = d512;
  state.counters["decode_2048_ns_px"] = d2048;
  state.counters["decode_ratio"] = d2048 / d512;
  state.counters["fresh_decode_ratio"] =
      per_pixel(large.decode_fresh, f.large) / per_pixel(small.decode_fresh, f.small);
  state.counters["analyze_512_ns_px"] = a512;
  state.counters["analyze_2048_ns_px"] = a2048;
  state.counters["analyze_ratio"] = a2048 / a512;
  state.counters["export_512_ns_px"] = e512;
  state.counters["export_2048_ns_px"] = e2048;
  state.counters["export_ratio"] = e2048 / e512;
  // The share of system time in each, at each size.
  state.counters["analyze_512_sys"] = small.analyze_system / small.analyze_total;
  state.counters["analyze_2048_sys"] = large.analyze_system / large.analyze_total;
  state.counters["export_512_sys"] = small.export_system / small.export_total;
  state.counters["export_2048_sys"] = large.export_system / large.export_total;
  state.counters["cores"] = static_cast<double>(platform::usable_cores());
}
BENCHMARK(BM_CostPerPixelBySize)->Unit(benchmark::kMillisecond)->Iterations(6);

// Each measurement alone at one size, for a profiler: --benchmark_filter=Analyze/2048, say.
const FrameSet& set_of_side(std::int64_t side) {
  return side == 512 ? fixture().small : fixture().large;
}

void BM_Decode(benchmark::State& state) {
  const FrameSet& set = set_of_side(state.range(0));
  for (auto _ : state) {
    if (!bare_decode_all(set, false)) state.SkipWithError("the PNG library could not decode a frame");
  }
}
BENCHMARK(BM_Decode)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_Analyze(benchmark::State& state) {
  const FrameSet& set = set_of_side(state.range(0));
  auto generation = std::make_shared<state::RequestGeneration>();
  generation->raise(1);
  for (auto _ : state) {
    auto result = analysis::analyze_bounds_body(analysis_request(set), generation);
    if (!result) state.SkipWithError(result.error().message.c_str());
  }
}
BENCHMARK(BM_Analyze)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state) {
  const FrameSet& set = set_of_side(state.range(0));
  const fs::path destination = fixture().root / ("out-" + std::to_string(set.side));
  const model::ExportRequest request = export_request(set, destination);
  for (auto _ : state) {
    auto result = export_::run_export(request, state::CancelFlag{}, {});
    if (!result) state.SkipWithError(result.error().message.c_str());
  }
}
BENCHMARK(BM_Export)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// Each work alone after a pause longer than the pixel buffer pool keeps freed buffers, as a first call
// finds it: every worker's first frame then takes fresh memory.
template <class Work>
void run_cold(benchmark::State& state, Work&& work) {
  double system = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(pixel_memory::kKeptBufferGrace + std::chrono::milliseconds(500));
    state.ResumeTiming();
    total += cpu_seconds_of(work, &system);
  }
  state.counters["cpu_ms"] = total * 1000 / static_cast<double>(state.iterations());
  state.counters["sys"] = system / total;
}

void BM_AnalyzeCold(benchmark::State& state) {
  const FrameSet& set = set_of_side(state.range(0));
  auto generation = std::make_shared<state::RequestGeneration>();
  generation->raise(1);
  run_cold(state, [&] {
    auto result = analysis::analyze_bounds_body(analysis_request(set), generation);
    if (!result) state.SkipWithError(result.error().message.c_str());
  });
}
BENCHMARK(BM_AnalyzeCold)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportCold(benchmark::State& state) {
  const FrameSet& set = set_of_side(state.range(0));
  const fs::path destination = fixture().root / ("out-" + std::to_string(set.side));
  const model::ExportRequest request = export_request(set, destination);
  run_cold(state, [&] {
    auto result = export_::run_export(request, state::CancelFlag{}, {});
    if (!result) state.SkipWithError(result.error().message.c_str());
  });
}
BENCHMARK(BM_ExportCold)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
