// The preflight of a full batch: 100 image-sequence jobs of 100 images each (10,000 header reads),
// and 100 video jobs (100 FFprobe inspections), with the per-snapshot checks on one thread and on
// every usable core. The outputs are planned in job order either way.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "batch/preflight.hpp"
#include "image_decode/rgba_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "model/project/project_snapshot.hpp"

namespace {

using namespace velloquin;
namespace fs = std::filesystem;

// Builds one batch of image jobs and one of video jobs on disk, then times the job checks over
// each with a chosen number of workers, and the whole preflight over the image batch. Each batch
// is a function-local static, made on first use and shared by all later runs, so its files are
// written once. A PNG that cannot be written or a clip that cannot be made aborts the program,
// since there would be nothing meaningful to time.
constexpr int kJobs = 100;
constexpr int kImagesPerJob = 100;

// A scratch folder for the run, with the per-user folders pointed into it.
const fs::path& scratch() {
  static const fs::path folder = [] {
    // mkdtemp replaces the six X's in this very string, so afterwards the pattern holds the real
    // folder name.
    std::string pattern = (fs::temp_directory_path() / "velloquin-preflight-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    ::setenv("XDG_CACHE_HOME", (fs::path(pattern) / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fs::path(pattern) / "config").c_str(), 1);
    std::atexit([] { fs::remove_all(scratch()); });
    return fs::path(pattern);
  }();
  return folder;
}

model::ProjectSnapshot snapshot_over(model::ProjectSourceKind kind, std::vector<std::string> paths,
                                     std::uint32_t width, std::uint32_t height) {
  model::ProjectSnapshot s;
  s.source = {kind, std::move(paths), width, height, {}};
  // One size per path. The count comes from s.source.paths because the parameter was moved from on
  // the line above. The selected frames stay empty here, and each batch builder fills them in.
  s.source.dimensions.assign(s.source.paths.size(), {width, height});
  s.extraction = {0.0, 1.0, 1, std::nullopt};
  s.preview = {12.0, true};
  s.canvas = {64, 64, model::HorizontalAlign::center, model::VerticalAlign::bottom};
  s.sheet = {10, 0, 0};
  s.exportSettings = {true, true, 12.0};
  s.bounds.settings.alphaThreshold = 1;
  return s;
}

model::BatchSnapshot batch_of(std::vector<model::BatchJobSnapshot> jobs, const std::string& out) {
  model::BatchSnapshot batch;
  batch.defaults = {(scratch() / out).string(), "{source}-{index}", "2026-03-14",
                    model::CollisionPolicy::ask_before_run, model::FailurePolicy::continue_};
  batch.jobs = std::move(jobs);
  return batch;
}

const model::BatchSnapshot& image_batch() {
  static const model::BatchSnapshot batch = [] {
    std::vector<model::BatchJobSnapshot> jobs;
    const image_decode::RgbaImage image(64, 48);
    for (int j = 0; j < kJobs; ++j) {
      const fs::path folder = scratch() / "images" / std::to_string(j);
      fs::create_directories(folder);
      std::vector<std::string> paths;
      for (int i = 0; i < kImagesPerJob; ++i) {
        const fs::path path = folder / ("frame_" + std::to_string(i) + ".png");
        if (!image_encode::write_png_file(path, image)) std::abort();
        paths.push_back(path.string());
      }
      model::BatchJobSnapshot job;
      job.id = "images-" + std::to_string(j);
      // The size given here has to agree with the image written above, 64 x 48.
      job.snapshot = snapshot_over(model::ProjectSourceKind::image_sequence, std::move(paths), 64, 48);
      // Selects every image of the job, timed at 12 a second as in the preview and export
      // settings: image 6 falls at 0.5 s and the last, 99, at 8.25 s.
      for (std::uint64_t i = 0; i < kImagesPerJob; ++i) job.snapshot.selectedFrames.push_back({i, i / 12.0});
      jobs.push_back(std::move(job));
    }
    return batch_of(std::move(jobs), "image-out");
  }();
  return batch;
}

const model::BatchSnapshot& video_batch() {
  static const model::BatchSnapshot batch = [] {
    const fs::path clip = scratch() / "clip.mp4";
    // One second at 25 frames a second, in the size the snapshots declare. The quotes around the
    // path keep the shell from splitting it at a space. All the video jobs share this one clip.
    const std::string make =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
        "-c:v libx264 -pix_fmt yuv420p '" +
        clip.string() + "'";
    if (std::system(make.c_str()) != 0) std::abort();
    std::vector<model::BatchJobSnapshot> jobs;
    for (int j = 0; j < kJobs; ++j) {
      model::BatchJobSnapshot job;
      job.id = "video-" + std::to_string(j);
      job.snapshot = snapshot_over(model::ProjectSourceKind::video, {clip.string()}, 64, 48);
      // Distinct snapshots, so that each job is inspected.
      job.snapshot.extraction.startSeconds = j / 1000.0;
      job.snapshot.selectedFrames = {{0, 0.0}};
      jobs.push_back(std::move(job));
    }
    return batch_of(std::move(jobs), "video-out");
  }();
  return batch;
}

void run(benchmark::State& state, const model::BatchSnapshot& batch) {
  const platform::ParallelLimits limits{.workers = static_cast<std::size_t>(state.range(0))};
  for (auto _ : state) {
    auto result = batch::examine_batch_jobs(batch, std::nullopt, limits);
    // A batch with blocking errors ends the run with an error, so that its time is not taken for
    // that of a clean one.
    if (result.blockingErrorCount != 0) state.SkipWithError("the batch should be clean");
    benchmark::DoNotOptimize(result);
  }
  // Reports the real thread count: the argument 0 shows up as the number of usable cores, not as
  // 0.
  state.counters["workers"] =
      static_cast<double>(limits.workers == 0 ? platform::usable_cores() : limits.workers);
}

// The batch is an argument, so it is built before run enters its timed loop.
void BM_PreflightImageJobs(benchmark::State& state) {
  run(state, image_batch());
}

void BM_PreflightVideoJobs(benchmark::State& state) {
  run(state, video_batch());
}

// The whole command body, its validation and the free-space query included.
void BM_PreflightBodyImageJobs(benchmark::State& state) {
  // Fetched ahead of the loop; otherwise the first pass could include writing 10,000 PNG files.
  const model::BatchSnapshot& batch = image_batch();
  for (auto _ : state) benchmark::DoNotOptimize(batch::preflight_batch_body(batch));
}

// 1: the checks one after another; 0: on every usable core.
BENCHMARK(BM_PreflightImageJobs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is what counts, since the checks may run on other threads and CPU time is by default
// that of the main thread alone. The fixed count of three passes replaces the library's own search
// for one, and keeps a run to 300 job checks.
BENCHMARK(BM_PreflightVideoJobs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreflightBodyImageJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
