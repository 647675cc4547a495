/*
 * Times match_selected_frames on growing inputs and fits the times to a linear cost, so a lookup
 * that rescans the frames shows up as a poor fit.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/project/match_selected_frames.hpp"

namespace {

using velloquin::model::FrameInfo;
using velloquin::model::SelectedFrameIdentity;

// Every frame selected, in reverse order: the worst case for a scan from the start.
void BM_MatchSelectedFrames(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  std::vector<FrameInfo> frames;
  std::vector<SelectedFrameIdentity> selection;
  for (std::uint64_t i = 0; i < count; ++i) {
    frames.push_back(
        FrameInfo{i, "/w/frames/" + std::to_string(i) + ".png", "/w/thumbnails/t.png", 0.0, false, 64, 64});
    // With count 4 the selection asks for 3, 2, 1, 0.
    selection.push_back(SelectedFrameIdentity{count - 1 - i, static_cast<double>(i)});
  }
  for (auto _ : state) {
    auto matched = velloquin::model::match_selected_frames(selection, frames);
    benchmark::DoNotOptimize(matched);
  }
  state.SetComplexityN(state.range(0));
}
// Runs 64, 256, 1024, 4096, 16384 and 65536 frames.
BENCHMARK(BM_MatchSelectedFrames)->RangeMultiplier(4)->Range(64, 65536)->Complexity(benchmark::oN);

}  // namespace
