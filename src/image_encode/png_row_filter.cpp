#include "image_encode/png_row_filter.hpp"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velloquin::image_encode {
namespace {

// The cost of a filtered byte: bytes near 0 (as signed values) compress best. Each filter below adds up
// the cost of its row as it writes it, so that no row is read twice.
inline std::uint32_t cost_of(std::uint8_t byte) {
  const std::int8_t value = static_cast<std::int8_t>(byte);
  return static_cast<std::uint8_t>(value < 0 ? -value : value);
}

std::uint32_t cost(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += cost_of(bytes[i]);
  return sum;
}

bool all_zero(const std::uint8_t* bytes, std::size_t n) {
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= bytes[i];
  return any == 0;
}

// The loops below run over whole rows without a branch per byte, so that the compiler can vectorise
// them: the first pixel, which has no left neighbour, is filtered on its own.

// The pixel size is a constant in each, so that the loops vectorise.
template <std::size_t kBytesPerPixel>
std::uint32_t filter_sub(const std::uint8_t* x, std::uint8_t* out, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kBytesPerPixel; ++i) sum += cost_of(out[i] = x[i]);
  for (std::size_t i = kBytesPerPixel; i < n; ++i) {
    sum += cost_of(out[i] = static_cast<std::uint8_t>(x[i] - x[i - kBytesPerPixel]));
  }
  return sum;
}

std::uint32_t filter_up(const std::uint8_t* x, const std::uint8_t* up, std::uint8_t* out, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += cost_of(out[i] = static_cast<std::uint8_t>(x[i] - up[i]));
  return sum;
}

template <std::size_t kBytesPerPixel>
std::uint32_t filter_average(const std::uint8_t* x, const std::uint8_t* up, std::uint8_t* out,
                             std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kBytesPerPixel; ++i)
    sum += cost_of(out[i] = static_cast<std::uint8_t>(x[i] - (up[i] >> 1)));
  for (std::size_t i = kBytesPerPixel; i < n; ++i) {
    const std::uint16_t both = static_cast<std::uint16_t>(x[i - kBytesPerPixel] + up[i]);
    sum += cost_of(out[i] = static_cast<std::uint8_t>(x[i] - static_cast<std::uint8_t>(both >> 1)));
  }
  return sum;
}

// The predictor: whichever of left (a), up (b) and up-left (c) lies closest to a + b - c, ties in
// that order.
template <std::size_t kBytesPerPixel>
std::uint32_t filter_paeth(const std::uint8_t* x, const std::uint8_t* up, std::uint8_t* out, std::size_t n) {
  std::uint32_t sum = 0;
  // Without a left neighbour a = c = 0, so the predictor is b.
  for (std::size_t i = 0; i < kBytesPerPixel; ++i)
    sum += cost_of(out[i] = static_cast<std::uint8_t>(x[i] - up[i]));
  for (std::size_t i = kBytesPerPixel; i < n; ++i) {
    const std::int16_t a = x[i - kBytesPerPixel];
    const std::int16_t b = up[i];
    const std::int16_t c = up[i - kBytesPerPixel];
    const std::int16_t pa = static_cast<std::int16_t>(b > c ? b - c : c - b);
    const std::int16_t pb = static_cast<std::int16_t>(a > c ? a - c : c - a);
    const std::int16_t p = static_cast<std::int16_t>(a + b - c - c);
    const std::int16_t pc = static_cast<std::int16_t>(p < 0 ? -p : p);
    const std::int16_t b_or_c = pb <= pc ? b : c;
    const std::int16_t predicted = (pa <= pb) & (pa <= pc) ? a : b_or_c;
    sum += cost_of(out[i] = static_cast<std::uint8_t>(x[i] - predicted));
  }
  return sum;
}

template <std::size_t kBytesPerPixel>
void filter_adaptive(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                     std::span<std::uint8_t> out, std::span<std::uint8_t> scratch) {
  const std::size_t n = row.size();
  const std::uint8_t* x = row.data();
  std::uint8_t* sub = scratch.data();
  std::uint8_t* up = sub + n;
  std::uint8_t* average = up + n;
  std::uint8_t* paeth = average + n;
  std::array<const std::uint8_t*, 5> candidates{x, sub, up, average, paeth};
  std::array<std::uint32_t, 5> costs{};
  costs[0] = cost(x, n);
  costs[1] = filter_sub<kBytesPerPixel>(x, sub, n);
  if (previous.empty()) {
    // The row above reads as zeros: up is none, average halves only the left, Paeth is sub.
    candidates[2] = x;
    costs[2] = costs[0];
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kBytesPerPixel && i < n; ++i) sum += cost_of(average[i] = x[i]);
    for (std::size_t i = kBytesPerPixel; i < n; ++i) {
      sum += cost_of(average[i] = static_cast<std::uint8_t>(x[i] - (x[i - kBytesPerPixel] >> 1)));
    }
    costs[3] = sum;
    candidates[4] = sub;
    costs[4] = costs[1];
  } else {
    costs[2] = filter_up(x, previous.data(), up, n);
    costs[3] = filter_average<kBytesPerPixel>(x, previous.data(), average, n);
    costs[4] = filter_paeth<kBytesPerPixel>(x, previous.data(), paeth, n);
  }

  std::size_t best = 0;
  for (std::size_t f = 1; f < candidates.size(); ++f) {
    if (costs[f] < costs[best]) best = f;
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out.data() + 1, candidates[best], n);
}

#if defined(__SSE2__)
// Four bytes a pixel, sixteen bytes at a time. Every filter of a byte depends only on the unfiltered row and
// the row above, so all five are computed at once, their costs summed in one pass over the two rows, and
// then only the chosen filter is written: the rows are read twice instead of each candidate being written
// out and one copied. Bytes and tie-breaks as the loops above; the costs are summed in 64 bits and cut to
// 32 as those loops wrap.

// |v| of each byte read as signed, as an unsigned byte (|-128| = 128).
inline __m128i byte_costs(__m128i v) {
  return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
}

// Whether the sixteen bytes, the pixel left of them and those above are all zero: every filter then leaves
// zeros there, at no cost (Paeth's predictor is then the left pixel, whatever the one above it holds). A
// sheet's rows cross every cell of a row of cells, and most of each cell is transparent.
inline bool all_zero_around(__m128i v, __m128i a, __m128i b) {
  const __m128i any = _mm_or_si128(_mm_or_si128(v, a), b);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

// Tells the passes below which blocks they may skip as all_zero_around(): it looks at the first block of
// every 64 bytes, and at each block after one that it skipped, so that a stretch of zeros is skipped from
// the first such block on and an opaque row pays for one look in four blocks.
class ZeroStretches {
 public:
  bool skip(std::size_t i, __m128i v, __m128i a, __m128i b) {
    if ((i & 63) != 0 && !in_stretch_) return false;
    in_stretch_ = all_zero_around(v, a, b);
    return in_stretch_;
  }

 private:
  bool in_stretch_ = false;
};

inline __m128i average_of(__m128i a, __m128i b) {
  // _mm_avg_epu8 rounds up; the filter rounds down.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Eight predictors in 16-bit lanes.
inline __m128i paeth_half(__m128i a, __m128i b, __m128i c) {
  const __m128i b_c = _mm_sub_epi16(b, c);
  const __m128i a_c = _mm_sub_epi16(a, c);
  const __m128i both = _mm_add_epi16(b_c, a_c);
  const __m128i pa = _mm_max_epi16(b_c, _mm_sub_epi16(_mm_setzero_si128(), b_c));
  const __m128i pb = _mm_max_epi16(a_c, _mm_sub_epi16(_mm_setzero_si128(), a_c));
  const __m128i pc = _mm_max_epi16(both, _mm_sub_epi16(_mm_setzero_si128(), both));
  const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i not_b = _mm_cmpgt_epi16(pb, pc);
  const __m128i b_or_c = _mm_or_si128(_mm_and_si128(not_b, c), _mm_andnot_si128(not_b, b));
  return _mm_or_si128(_mm_and_si128(not_a, b_or_c), _mm_andnot_si128(not_a, a));
}

inline __m128i paeth_of(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low =
      paeth_half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
  const __m128i high =
      paeth_half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
  return _mm_packus_epi16(low, high);
}

// Calls `block(i, x, a, b, c)` for each whole block of sixteen bytes at offset i, with x the row's bytes
// there, a those one pixel to the left (0 left of the first), b the row above and c left of that; answers
// where the whole blocks end.
template <class Block>
std::size_t for_each_block(const std::uint8_t* x, const std::uint8_t* up, std::size_t n, Block&& block) {
  if (n < 16) return 0;
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
  const __m128i first_up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up));
  block(std::size_t{0}, first, _mm_slli_si128(first, 4), first_up, _mm_slli_si128(first_up, 4));
  std::size_t i = 16;
  for (; i + 16 <= n; i += 16) {
    block(i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i - 4)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i - 4)));
  }
  return i;
}

inline std::uint8_t predicted_byte(std::size_t filter, int a, int b, int c) {
  switch (filter) {
    case 1:
      return static_cast<std::uint8_t>(a);
    case 2:
      return static_cast<std::uint8_t>(b);
    case 3:
      return static_cast<std::uint8_t>((a + b) >> 1);
    case 4: {
      const int pa = b > c ? b - c : c - b;
      const int pb = a > c ? a - c : c - a;
      const int p = a + b - c - c;
      const int pc = p < 0 ? -p : p;
      return static_cast<std::uint8_t>((pa <= pb) & (pa <= pc) ? a : (pb <= pc ? b : c));
    }
    default:
      return 0;
  }
}

void filter_adaptive_rgba(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                          std::span<std::uint8_t> out, std::span<std::uint8_t> scratch) {
  const std::size_t n = row.size();
  const std::uint8_t* x = row.data();
  // Without a row above it reads as zeros; each candidate then equals one of a lower type, which the ties
  // keep.
  const std::uint8_t* up = previous.data();
  if (previous.empty()) {
    std::memset(scratch.data(), 0, n);
    up = scratch.data();
  }

  const __m128i zero = _mm_setzero_si128();
  __m128i sums[5] = {zero, zero, zero, zero, zero};
  ZeroStretches costless;
  const std::size_t tail =
      for_each_block(x, up, n, [&](std::size_t i, __m128i v, __m128i a, __m128i b, __m128i c) {
        if (costless.skip(i, v, a, b)) return;
        sums[0] = _mm_add_epi64(sums[0], _mm_sad_epu8(byte_costs(v), zero));
        sums[1] = _mm_add_epi64(sums[1], _mm_sad_epu8(byte_costs(_mm_sub_epi8(v, a)), zero));
        sums[2] = _mm_add_epi64(sums[2], _mm_sad_epu8(byte_costs(_mm_sub_epi8(v, b)), zero));
        sums[3] = _mm_add_epi64(sums[3], _mm_sad_epu8(byte_costs(_mm_sub_epi8(v, average_of(a, b))), zero));
        sums[4] = _mm_add_epi64(sums[4], _mm_sad_epu8(byte_costs(_mm_sub_epi8(v, paeth_of(a, b, c))), zero));
      });
  std::array<std::uint32_t, 5> costs{};
  for (std::size_t f = 0; f < costs.size(); ++f) {
    costs[f] = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums[f])) +
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums[f], sums[f]))));
  }
  for (std::size_t i = tail; i < n; ++i) {
    const int a = i >= 4 ? x[i - 4] : 0;
    const int b = up[i];
    const int c = i >= 4 ? up[i - 4] : 0;
    for (std::size_t f = 0; f < costs.size(); ++f) {
      costs[f] += cost_of(static_cast<std::uint8_t>(x[i] - predicted_byte(f, a, b, c)));
    }
  }

  std::size_t best = 0;
  for (std::size_t f = 1; f < costs.size(); ++f) {
    if (costs[f] < costs[best]) best = f;
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::uint8_t* to = out.data() + 1;
  if (best == 0) {
    std::memcpy(to, x, n);
    return;
  }
  ZeroStretches zeros;
  const auto store = [to](std::size_t i, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
  };
  switch (best) {
    case 1:
      for_each_block(x, up, n, [&](std::size_t i, __m128i v, __m128i a, __m128i, __m128i) {
        store(i, _mm_sub_epi8(v, a));
      });
      break;
    case 2:
      for_each_block(x, up, n, [&](std::size_t i, __m128i v, __m128i, __m128i b, __m128i) {
        store(i, _mm_sub_epi8(v, b));
      });
      break;
    case 3:
      for_each_block(x, up, n, [&](std::size_t i, __m128i v, __m128i a, __m128i b, __m128i) {
        store(i, zeros.skip(i, v, a, b) ? v : _mm_sub_epi8(v, average_of(a, b)));
      });
      break;
    default:
      for_each_block(x, up, n, [&](std::size_t i, __m128i v, __m128i a, __m128i b, __m128i c) {
        store(i, zeros.skip(i, v, a, b) ? v : _mm_sub_epi8(v, paeth_of(a, b, c)));
      });
      break;
  }
  for (std::size_t i = tail; i < n; ++i) {
    const int a = i >= 4 ? x[i - 4] : 0;
    const int c = i >= 4 ? up[i - 4] : 0;
    to[i] = static_cast<std::uint8_t>(x[i] - predicted_byte(best, a, up[i], c));
  }
}
#endif

}  // namespace

void filter_row_adaptive(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                         std::span<std::uint8_t> out, std::span<std::uint8_t> scratch, unsigned bpp) {
  // A transparent row costs nothing unfiltered, and no filter can beat that.
  if (all_zero(row.data(), row.size())) {
    out[0] = static_cast<std::uint8_t>(PngFilter::none);
    std::memset(out.data() + 1, 0, row.size());
    return;
  }
  switch (bpp) {
    case 1:
      return filter_adaptive<1>(row, previous, out, scratch);
    case 2:
      return filter_adaptive<2>(row, previous, out, scratch);
    case 3:
      return filter_adaptive<3>(row, previous, out, scratch);
    case 6:
      return filter_adaptive<6>(row, previous, out, scratch);
    case 8:
      return filter_adaptive<8>(row, previous, out, scratch);
    default:
#if defined(__SSE2__)
      return filter_adaptive_rgba(row, previous, out, scratch);
#else
      return filter_adaptive<4>(row, previous, out, scratch);
#endif
  }
}

}  // namespace velloquin::image_encode
