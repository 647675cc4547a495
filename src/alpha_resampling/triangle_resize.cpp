#include "alpha_resampling/triangle_resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace velloquin::alpha_resampling {
namespace {

constexpr std::uint32_t kWeightOne = 65'536;
constexpr std::uint32_t kRound = kWeightOne / 2;

// The source samples and weights of every target sample along one axis. Target i reads `count[i]` samples
// from `first[i]` on, with the weights from `weights[offset[i]]` on.
struct AxisTaps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::size_t> offset;
  std::vector<std::uint32_t> weights;
};

AxisTaps axis_taps(std::uint32_t source, std::uint32_t target) {
  AxisTaps taps;
  taps.first.resize(target);
  taps.count.resize(target);
  taps.offset.resize(target);
  const double scale = static_cast<double>(source) / target;
  const double support = std::max(1.0, scale);
  std::vector<double> raw;
  for (std::uint32_t i = 0; i < target; ++i) {
    const double centre = (i + 0.5) * scale;
    const double low = std::floor(centre - support);
    const double high = std::ceil(centre + support);
    const auto begin = static_cast<std::int64_t>(std::max(0.0, low));
    const auto end = static_cast<std::int64_t>(std::min<double>(source, high));  // one past the last
    raw.clear();
    std::int64_t first = -1;
    double total = 0;
    for (std::int64_t j = begin; j < end; ++j) {
      const double w = 1.0 - std::abs((static_cast<double>(j) + 0.5 - centre) / support);
      if (w <= 0) {
        if (first >= 0) break;
        continue;
      }
      if (first < 0) first = j;
      raw.push_back(w);
      total += w;
    }
    // The nearest source sample always lies within half a sample of the centre, so it has weight.
    taps.first[i] = static_cast<std::uint32_t>(first);
    taps.count[i] = static_cast<std::uint32_t>(raw.size());
    taps.offset[i] = taps.weights.size();
    // Cumulative rounding: each weight is the step between rounded running totals, so the weights sum to
    // exactly kWeightOne and none is negative.
    double running = 0;
    std::uint32_t given = 0;
    for (const double w : raw) {
      running += w;
      const auto upto = static_cast<std::uint32_t>(std::lround(running / total * kWeightOne));
      const std::uint32_t next = std::min(upto, kWeightOne);
      taps.weights.push_back(next - std::min(next, given));
      given = std::max(given, next);
    }
    taps.weights.back() += kWeightOne - given;
  }
  return taps;
}

// The samples of one row that can be other than 0, as a half-open range; empty (lo == hi) for a row of
// zeros. Keyed frames are mostly transparent, and a target sample whose taps all read 0 is 0 (the rounding
// constant alone shifts out): only samples with taps in a row's range are computed, the others are written
// as 0. Every sample of the new image is written, so it is not cleared first.
struct RowSpan {
  std::size_t lo = 0;
  std::size_t hi = 0;
};

RowSpan nonzero_span(const std::uint16_t* row, std::size_t samples) {
  std::size_t lo = 0;
  while (lo < samples && row[lo] == 0) ++lo;
  if (lo == samples) return {};
  std::size_t hi = samples;
  while (row[hi - 1] == 0) --hi;
  return {lo, hi};
}

// Along rows: width changes, height stays.
Rgba16Image resize_rows(const Rgba16Image& in, std::uint32_t width) {
  const AxisTaps taps = axis_taps(in.width, width);
  Rgba16Image out = Rgba16Image::for_overwrite(width, in.height);
  const std::size_t row_samples = std::size_t{in.width} * 4;
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint16_t* row = in.samples.data() + std::size_t{y} * row_samples;
    const RowSpan span = nonzero_span(row, row_samples);
    std::uint16_t* dst = out.samples.data() + std::size_t{y} * width * 4;
    if (span.lo == span.hi) {
      std::fill_n(dst, std::size_t{width} * 4, std::uint16_t{0});
      continue;
    }
    // The pixels that hold the span.
    const std::size_t first_pixel = span.lo / 4;
    const std::size_t end_pixel = (span.hi + 3) / 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      if (taps.first[x] >= end_pixel || std::size_t{taps.first[x]} + taps.count[x] <= first_pixel) {
        std::fill_n(dst + std::size_t{x} * 4, 4, std::uint16_t{0});
        continue;
      }
      const std::uint16_t* src = row + std::size_t{taps.first[x]} * 4;
      const std::uint32_t* w = taps.weights.data() + taps.offset[x];
      std::uint32_t acc[4] = {kRound, kRound, kRound, kRound};
      for (std::uint32_t k = 0; k < taps.count[x]; ++k, src += 4) {
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * src[c];
      }
      for (int c = 0; c < 4; ++c) dst[std::size_t{x} * 4 + c] = static_cast<std::uint16_t>(acc[c] >> 16);
    }
  }
  return out;
}

// Along columns: height changes, width stays. Whole rows are weighted and summed, which keeps the inner
// loop over contiguous samples; only the samples within the union of the source rows' spans are.
Rgba16Image resize_columns(const Rgba16Image& in, std::uint32_t height) {
  const AxisTaps taps = axis_taps(in.height, height);
  Rgba16Image out = Rgba16Image::for_overwrite(in.width, height);
  const std::size_t row_samples = std::size_t{in.width} * 4;
  std::vector<RowSpan> spans(in.height);
  for (std::uint32_t y = 0; y < in.height; ++y) {
    spans[y] = nonzero_span(in.samples.data() + std::size_t{y} * row_samples, row_samples);
  }
  std::vector<std::uint32_t> acc(row_samples);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::size_t lo = row_samples;
    std::size_t hi = 0;
    for (std::uint32_t k = 0; k < taps.count[y]; ++k) {
      const RowSpan& span = spans[taps.first[y] + k];
      if (span.lo == span.hi) continue;
      lo = std::min(lo, span.lo);
      hi = std::max(hi, span.hi);
    }
    std::uint16_t* dst = out.samples.data() + std::size_t{y} * row_samples;
    if (lo >= hi) {
      std::fill_n(dst, row_samples, std::uint16_t{0});
      continue;
    }
    std::fill(acc.begin() + lo, acc.begin() + hi, kRound);
    const std::uint32_t* w = taps.weights.data() + taps.offset[y];
    for (std::uint32_t k = 0; k < taps.count[y]; ++k) {
      const std::uint16_t* src = in.samples.data() + (std::size_t{taps.first[y]} + k) * row_samples;
      const std::uint32_t weight = w[k];
      for (std::size_t s = lo; s < hi; ++s) acc[s] += weight * src[s];
    }
    std::fill(dst, dst + lo, std::uint16_t{0});
    for (std::size_t s = lo; s < hi; ++s) dst[s] = static_cast<std::uint16_t>(acc[s] >> 16);
    std::fill(dst + hi, dst + row_samples, std::uint16_t{0});
  }
  return out;
}

}  // namespace

Rgba16Image resize_triangle(Rgba16Image&& image, std::uint32_t width, std::uint32_t height) {
  Rgba16Image source = std::move(image);
  const bool rows = width != source.width;
  const bool columns = height != source.height;
  if (!rows && !columns) return source;
  if (!rows) return resize_columns(source, height);
  if (!columns) return resize_rows(source, width);
  // The pass that leaves the smaller intermediate image goes first.
  if (std::uint64_t{width} * source.height <= std::uint64_t{source.width} * height) {
    Rgba16Image between = resize_rows(source, width);
    source = Rgba16Image();
    return resize_columns(between, height);
  }
  Rgba16Image between = resize_columns(source, height);
  source = Rgba16Image();
  return resize_rows(between, width);
}

}  // namespace velloquin::alpha_resampling
