#pragma once

#include <cstddef>
#include <cstdint>

// The scan that measuring a frame's bounds makes of its alpha, over runs of alpha bytes (one per pixel, in
// order). On x86-64 sixteen bytes are compared at once with SSE2; elsewhere, and for the last bytes of a
// run, one at a time.
namespace velloquin::analysis {

// The alpha bytes of a run that reach the threshold: how many, and the positions of the first and the last
// (both 0 when none does).
struct AlphaRun {
  std::uint64_t count = 0;
  std::size_t first = 0;
  std::size_t last = 0;
};

AlphaRun scan_alpha_run(const std::uint8_t* alpha, std::size_t count, std::uint8_t threshold);

// The alpha byte of each of `count` 8-bit RGBA pixels, into `alpha`.
void extract_alpha(const std::uint8_t* rgba, std::uint8_t* alpha, std::size_t count);

}  // namespace velloquin::analysis
