/*
 * Measures how fast Writer turns one record, dominated by a list of 1000 doubles, into JSON text
 * in the compact and the pretty style, with the record built once and a fresh Writer on every
 * pass.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.hpp"

namespace {

using velloquin::json::Style;
using velloquin::json::Writer;

struct Sample {
  std::string job_id = "job-7f3a";
  std::string sheet_path = "C:\\Users\\someone\\Exports\\walk cycle.png";
  std::string frames_directory = "C:\\Users\\someone\\Exports\\walk cycle_frames";
  std::uint32_t width = 4096;
  std::uint32_t height = 2048;
  std::uint64_t frame_count = 1000;
  bool exceeds_limit = false;
  // Stays empty, so the record also covers an optional without a value.
  std::optional<double> target_fps;
  double source_fps = 29.97;
  std::int32_t offset = -12;
  std::vector<double> times;
};

void write_sample(Writer& w, const Sample& s) {
  w.begin_object();
  w.member("jobId", s.job_id);
  w.member("sheetPath", s.sheet_path);
  w.member("framesDirectory", s.frames_directory);
  w.member("width", s.width);
  w.member("height", s.height);
  w.member("frameCount", s.frame_count);
  w.member("exceedsCommonTextureLimit", s.exceeds_limit);
  w.member("targetFps", s.target_fps);
  w.member("sourceFps", s.source_fps);
  w.member("offset", s.offset);
  w.member("times", s.times);
  w.end_object();
}

Sample make_sample() {
  Sample s;
  // Every entry after the first has no finite decimal form, such as 1 / 29.97 = 0.0333667...,
  // which makes number formatting work hard.
  for (int i = 0; i < 1000; ++i) s.times.push_back(i / 29.97);
  return s;
}

void write_record(benchmark::State& state, Style style) {
  const Sample s = make_sample();
  std::size_t bytes = 0;
  for (auto _ : state) {
    Writer w(style);
    write_sample(w, s);
    // Counts the JSON text produced, so the rate reported below is output bytes per second.
    bytes += w.text().size();
    benchmark::DoNotOptimize(w.text().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_CompactRecordWithFloatList(benchmark::State& state) {
  write_record(state, Style::compact);
}
void BM_PrettyRecordWithFloatList(benchmark::State& state) {
  write_record(state, Style::pretty);
}

BENCHMARK(BM_CompactRecordWithFloatList);
BENCHMARK(BM_PrettyRecordWithFloatList);

}  // namespace
