#include "alpha_resampling/triangle_resize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "alpha_resampling/premultiply_avx2.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velloquin::alpha_resampling {
namespace {

constexpr std::uint32_t kWeightOne = 65'536;
constexpr std::uint32_t kRound = kWeightOne / 2;
// Target rows of a column pass that read more source rows than this (a shrink of more than 32 times) are
// weighed by the scalar loop alone.
constexpr std::uint32_t kMostVectorRows = 64;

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

// axis_taps() of the sizes, from those this thread made last: the frames of one export, or of one preview,
// share a scale, and each of them would otherwise work out the same weights again. Only taps of frame-sized
// axes are kept (a few hundred KiB a thread at most); others are made afresh.
std::shared_ptr<const AxisTaps> recent_axis_taps(std::uint32_t source, std::uint32_t target) {
  struct Made {
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    std::shared_ptr<const AxisTaps> taps;
  };
  constexpr std::size_t kKept = 4;
  constexpr std::uint64_t kLargestKept = 8192;  // source and target together
  thread_local std::array<Made, kKept> made;
  thread_local std::size_t next = 0;
  for (const Made& m : made) {
    if (m.taps && m.source == source && m.target == target) return m.taps;
  }
  auto taps = std::make_shared<const AxisTaps>(axis_taps(source, target));
  if (std::uint64_t{source} + target > kLargestKept) return taps;
  made[next] = {source, target, taps};
  next = (next + 1) % kKept;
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

// Whether four samples from `p` on are all 0, read as one word.
bool zero_quad(const std::uint16_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word == 0;
}

constexpr std::size_t kGroup = 32;

// Whether the kGroup samples from `p` on are all 0.
bool zero_group(const std::uint16_t* p) {
#if defined(__SSE2__)
  const auto* v = reinterpret_cast<const __m128i*>(p);
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                   _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
#else
  for (std::size_t s = 0; s < kGroup; s += 4) {
    if (!zero_quad(p + s)) return false;
  }
  return true;
#endif
}

// Rows are scanned kGroup samples at a time while whole groups are 0, as most of a keyed row is, then a
// word of four samples at a time.
RowSpan nonzero_span(const std::uint16_t* row, std::size_t samples) {
  std::size_t lo = 0;
  while (lo + kGroup <= samples && zero_group(row + lo)) lo += kGroup;
  while (lo + 4 <= samples && zero_quad(row + lo)) lo += 4;
  while (lo < samples && row[lo] == 0) ++lo;
  if (lo == samples) return {};
  std::size_t hi = samples;
  while (hi - lo >= kGroup && zero_group(row + hi - kGroup)) hi -= kGroup;
  while (hi - lo >= 4 && zero_quad(row + hi - 4)) hi -= 4;
  while (row[hi - 1] == 0) --hi;
  return {lo, hi};
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELLOQUIN_RESIZE_SSE41 1
// One target pixel of a row pass: its four samples in the four 32-bit lanes, weighted and summed as the
// scalar loop below does (each product and each sum fits 32 bits: the weights sum to kWeightOne).
__attribute__((target("sse4.1"))) void resize_pixels_sse41(const std::uint16_t* row, const AxisTaps& taps,
                                                           std::uint32_t from, std::uint32_t to,
                                                           std::uint16_t* dst) {
  for (std::uint32_t x = from; x < to; ++x) {
    const std::uint16_t* src = row + std::size_t{taps.first[x]} * 4;
    const std::uint32_t* w = taps.weights.data() + taps.offset[x];
    __m128i acc = _mm_set1_epi32(static_cast<int>(kRound));
    for (std::uint32_t k = 0; k < taps.count[x]; ++k, src += 4) {
      const __m128i samples = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
      acc = _mm_add_epi32(acc, _mm_mullo_epi32(samples, _mm_set1_epi32(static_cast<int>(w[k]))));
    }
    const __m128i shifted = _mm_srli_epi32(acc, 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + std::size_t{x} * 4),
                     _mm_packus_epi32(shifted, shifted));
  }
}

// The samples lo to hi - 1 of a target row of the column pass, sixteen at a time, each the weighted sum of
// the same sample of `count` source rows as the scalar loop of resize_column_row makes it; the sums stay in
// registers until they are rounded. Answers where it stopped: the rest is left to the caller.
__attribute__((target("avx2"))) std::size_t weigh_rows_avx2(const std::uint16_t* const* rows,
                                                            const std::uint32_t* weights, std::uint32_t count,
                                                            std::size_t lo, std::size_t hi,
                                                            std::uint16_t* dst) {
  std::size_t s = lo;
  for (; s + 16 <= hi; s += 16) {
    __m256i low = _mm256_set1_epi32(static_cast<int>(kRound));
    __m256i high = low;
    for (std::uint32_t k = 0; k < count; ++k) {
      const __m256i weight = _mm256_set1_epi32(static_cast<int>(weights[k]));
      const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + s));
      low = _mm256_add_epi32(
          low, _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(samples)), weight));
      high = _mm256_add_epi32(
          high, _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(samples, 1)), weight));
    }
    // Packing works within each 128-bit half: the quarters are put back in order after it.
    const __m256i packed = _mm256_packus_epi32(_mm256_srli_epi32(low, 16), _mm256_srli_epi32(high, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + s), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return s;
}

bool sse41_available() {
  static const bool available = __builtin_cpu_supports("sse4.1");
  return available;
}
#endif

// Along a row: the target row of `width` pixels from a source row, every sample written.
void resize_row(const std::uint16_t* row, std::size_t row_samples, const AxisTaps& taps, std::uint32_t width,
                std::uint16_t* dst) {
  const RowSpan span = nonzero_span(row, row_samples);
  if (span.lo == span.hi) {
    std::fill_n(dst, std::size_t{width} * 4, std::uint16_t{0});
    return;
  }
  // The pixels that hold the span.
  const std::size_t first_pixel = span.lo / 4;
  const std::size_t end_pixel = (span.hi + 3) / 4;
#if defined(VELLOQUIN_RESIZE_SSE41)
  if (sse41_available()) {
    // The targets whose taps reach into the span lie together, as the taps move along the row.
    std::uint32_t from = 0;
    while (from < width && std::size_t{taps.first[from]} + taps.count[from] <= first_pixel) ++from;
    std::uint32_t to = from;
    while (to < width && taps.first[to] < end_pixel) ++to;
    std::fill_n(dst, std::size_t{from} * 4, std::uint16_t{0});
    resize_pixels_sse41(row, taps, from, to, dst);
    std::fill(dst + std::size_t{to} * 4, dst + std::size_t{width} * 4, std::uint16_t{0});
    return;
  }
#endif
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

// The rows that the target rows of a column pass read, as a window that moves down the source: each
// source row is made once, by `make(y, row)`, into a ring of as many rows as one target row reads at most,
// with the span of its samples that can be other than 0. Target rows read ascending, overlapping ranges
// of source rows, so a row leaves the ring only once no later target row reads it. Rows outside `content`
// are not made: they are zeros, and read as `zeros` (row_samples_ samples of 0), as is every row whose
// span is empty.
class RowWindow {
 public:
  RowWindow(std::size_t row_samples, const AxisTaps& taps, SourceRows content, const std::uint16_t* zeros)
      : row_samples_(row_samples), content_(content), zeros_(zeros) {
    std::uint32_t most = 1;
    for (const std::uint32_t count : taps.count) most = std::max(most, count);
    slots_ = most;
    rows_.resize(row_samples * slots_);
    spans_.resize(slots_);
  }

  // Makes source rows up to `end` - 1 that are not made yet.
  template <class Make>
  void fill_to(std::uint32_t end, Make&& make) {
    for (; next_ < end; ++next_) {
      if (next_ < content_.first || next_ >= content_.end) {
        spans_[slot(next_)] = {};
        continue;
      }
      std::uint16_t* row = rows_.data() + slot(next_) * row_samples_;
      make(next_, row);
      spans_[slot(next_)] = nonzero_span(row, row_samples_);
    }
  }
  const std::uint16_t* row(std::uint32_t y) const {
    const RowSpan& made = span(y);
    return made.lo == made.hi ? zeros_ : rows_.data() + slot(y) * row_samples_;
  }
  const RowSpan& span(std::uint32_t y) const { return spans_[slot(y)]; }

 private:
  std::size_t slot(std::uint32_t y) const { return y % slots_; }

  const std::size_t row_samples_;
  const SourceRows content_;
  const std::uint16_t* const zeros_;
  std::size_t slots_ = 1;
  pixel_memory::PixelWords rows_;
  std::vector<RowSpan> spans_;
  std::uint32_t next_ = 0;
};

// Target row y of a column pass from the window's source rows, every sample written; whole rows are
// weighted and summed, which keeps the inner loop over contiguous samples; only the samples within the
// union of the source rows' spans are. False, with nothing written, when every sample is 0.
bool resize_column_row(const RowWindow& window, const AxisTaps& taps, std::uint32_t y,
                       std::size_t row_samples, std::vector<std::uint32_t>& acc, std::uint16_t* dst) {
  std::size_t lo = row_samples;
  std::size_t hi = 0;
  for (std::uint32_t k = 0; k < taps.count[y]; ++k) {
    const RowSpan& span = window.span(taps.first[y] + k);
    if (span.lo == span.hi) continue;
    lo = std::min(lo, span.lo);
    hi = std::max(hi, span.hi);
  }
  if (lo >= hi) return false;
  const std::uint32_t* w = taps.weights.data() + taps.offset[y];
  std::fill(dst, dst + lo, std::uint16_t{0});
  std::fill(dst + hi, dst + row_samples, std::uint16_t{0});
#if defined(VELLOQUIN_RESIZE_SSE41)
  if (avx2_available() && taps.count[y] <= kMostVectorRows) {
    const std::uint16_t* rows[kMostVectorRows];
    for (std::uint32_t k = 0; k < taps.count[y]; ++k) rows[k] = window.row(taps.first[y] + k);
    lo = weigh_rows_avx2(rows, w, taps.count[y], lo, hi, dst);
    if (lo == hi) return true;
  }
#endif
  std::fill(acc.begin() + lo, acc.begin() + hi, kRound);
  for (std::uint32_t k = 0; k < taps.count[y]; ++k) {
    const std::uint16_t* src = window.row(taps.first[y] + k);
    const std::uint32_t weight = w[k];
    for (std::size_t s = lo; s < hi; ++s) acc[s] += weight * src[s];
  }
  for (std::size_t s = lo; s < hi; ++s) dst[s] = static_cast<std::uint16_t>(acc[s] >> 16);
  return true;
}

}  // namespace

void resize_triangle_rows(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width,
                          std::uint32_t height, const ReadRow& read_row, const WriteRow& write_row,
                          SourceRows content) {
  const bool rows = width != source_width;
  const bool columns = height != source_height;
  const std::size_t source_samples = std::size_t{source_width} * 4;
  const std::size_t target_samples = std::size_t{width} * 4;
  pixel_memory::PixelWords source_row;
  pixel_memory::PixelWords target_row;
  // What a target row that comes out all 0 is handed on as, and what is read for a source row of 0s.
  const pixel_memory::PixelWords zeros(std::max(source_samples, target_samples), std::uint16_t{0});
  if (!columns) {
    source_row.resize(source_samples);
    if (rows) target_row.resize(target_samples);
    const std::shared_ptr<const AxisTaps> row_taps = rows ? recent_axis_taps(source_width, width) : nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
      if (y < content.first || y >= content.end) {
        write_row(y, zeros.data());
        continue;
      }
      read_row(y, source_row.data());
      if (!rows) {
        write_row(y, source_row.data());
        continue;
      }
      resize_row(source_row.data(), source_samples, *row_taps, width, target_row.data());
      write_row(y, target_row.data());
    }
    return;
  }
  const std::shared_ptr<const AxisTaps> column_taps_made = recent_axis_taps(source_height, height);
  const AxisTaps& column_taps = *column_taps_made;
  // The pass that leaves the smaller intermediate image goes first: along rows when the rows shrink more.
  const bool rows_first =
      rows && std::uint64_t{width} * source_height <= std::uint64_t{source_width} * height;
  const std::shared_ptr<const AxisTaps> row_taps_made = rows ? recent_axis_taps(source_width, width) : nullptr;
  const AxisTaps no_taps;
  const AxisTaps& row_taps = row_taps_made ? *row_taps_made : no_taps;
  const std::size_t between_samples = rows_first ? target_samples : source_samples;
  RowWindow window(between_samples, column_taps, content, zeros.data());
  std::vector<std::uint32_t> acc(between_samples);
  if (rows_first) source_row.resize(source_samples);
  pixel_memory::PixelWords between(between_samples);
  if (rows && !rows_first) target_row.resize(target_samples);
  for (std::uint32_t y = 0; y < height; ++y) {
    window.fill_to(column_taps.first[y] + column_taps.count[y], [&](std::uint32_t r, std::uint16_t* row) {
      if (!rows_first) return read_row(r, row);
      read_row(r, source_row.data());
      resize_row(source_row.data(), source_samples, row_taps, width, row);
    });
    if (!resize_column_row(window, column_taps, y, between_samples, acc, between.data())) {
      write_row(y, zeros.data());
      continue;
    }
    if (!rows || rows_first) {
      write_row(y, between.data());
      continue;
    }
    resize_row(between.data(), between_samples, row_taps, width, target_row.data());
    write_row(y, target_row.data());
  }
}

Rgba16Image resize_triangle(Rgba16Image&& image, std::uint32_t width, std::uint32_t height) {
  Rgba16Image source = std::move(image);
  if (width == source.width && height == source.height) return source;
  Rgba16Image out = Rgba16Image::for_overwrite(width, height);
  const std::size_t source_samples = std::size_t{source.width} * 4;
  const std::size_t target_samples = std::size_t{width} * 4;
  resize_triangle_rows(
      source.width, source.height, width, height,
      [&](std::uint32_t y, std::uint16_t* row) {
        std::copy_n(source.samples.data() + y * source_samples, source_samples, row);
      },
      [&](std::uint32_t y, const std::uint16_t* row) {
        std::copy_n(row, target_samples, out.samples.data() + y * target_samples);
      });
  return out;
}

}  // namespace velloquin::alpha_resampling
