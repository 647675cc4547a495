#include "image_decode/png_unfilter.hpp"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VELLOQUIN_UNFILTER_SSE2 1
#endif

namespace velloquin::image_decode {
namespace {

// Each row is written below the bytes it is read from (row y moves from y * (stride + 1) + 1 to
// y * stride), so `out` may overlap `in` from below: every byte is read before a write reaches it. `prior`
// is the row above, already reconstructed, or null for the first row.

void unfilter_up(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior, std::size_t n) {
  std::size_t i = 0;
#if VELLOQUIN_UNFILTER_SSE2
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
}

// Any pixel size, a byte at a time.
bool unfilter_bytes(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                    std::size_t n, unsigned bpp) {
  const std::size_t first = bpp < n ? bpp : n;
  switch (filter) {
    case 1:
      for (std::size_t i = 0; i < first; ++i) out[i] = in[i];
      for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + out[i - bpp]);
      return true;
    case 3:
      if (prior == nullptr) {
        for (std::size_t i = 0; i < first; ++i) out[i] = in[i];
        for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + (out[i - bpp] >> 1));
        return true;
      }
      for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(in[i] + (prior[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] + ((unsigned{out[i - bpp]} + prior[i]) >> 1));
      }
      return true;
    case 4:
      if (prior == nullptr)
        return unfilter_bytes(1, in, out, prior, n, bpp);  // the predictor is the left one
      for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
      for (std::size_t i = bpp; i < n; ++i) {
        const int a = out[i - bpp], b = prior[i], c = prior[i - bpp];
        const int p = a + b - c;
        const int pa = p > a ? p - a : a - p;
        const int pb = p > b ? p - b : b - p;
        const int pc = p > c ? p - c : c - p;
        const int predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        out[i] = static_cast<std::uint8_t>(in[i] + predicted);
      }
      return true;
    default:
      return false;
  }
}

#if VELLOQUIN_UNFILTER_SSE2
// Three- and four-byte pixels a pixel at a time in vector registers: the prediction of each depends on
// the one to its left, but all of a pixel's bytes are predicted at once.
// The pixel size is a constant in each, so that these are plain moves.
template <unsigned bpp>
__m128i load_pixel(const std::uint8_t* p) {
  int v = 0;
  std::memcpy(&v, p, bpp);
  return _mm_cvtsi32_si128(v);
}

template <unsigned bpp>
void store_pixel(std::uint8_t* p, __m128i v) {
  const int w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, bpp);
}

template <unsigned bpp>
void unfilter_sub(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += bpp) {
    a = _mm_add_epi8(a, load_pixel<bpp>(in + i));
    store_pixel<bpp>(out + i, a);
  }
}

template <unsigned bpp>
void unfilter_average(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior, std::size_t n) {
  const __m128i ones = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += bpp) {
    const __m128i b = prior != nullptr ? load_pixel<bpp>(prior + i) : _mm_setzero_si128();
    // (a + b) / 2 rounded down: the rounded-up average less the bit that rounding added.
    const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
    a = _mm_add_epi8(load_pixel<bpp>(in + i), average);
    store_pixel<bpp>(out + i, a);
  }
}

__m128i abs_i16(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

__m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <unsigned bpp>
void unfilter_paeth(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  // a: the pixel to the left, b: the one above, c: above left; 16-bit lanes.
  __m128i a = zero;
  __m128i c = zero;
  for (std::size_t i = 0; i < n; i += bpp) {
    const __m128i b = _mm_unpacklo_epi8(load_pixel<bpp>(prior + i), zero);
    const __m128i x = _mm_unpacklo_epi8(load_pixel<bpp>(in + i), zero);
    // With p = a + b - c: p - a = b - c, p - b = a - c, p - c = the two added.
    const __m128i to_a = _mm_sub_epi16(b, c);
    const __m128i to_b = _mm_sub_epi16(a, c);
    const __m128i pc = abs_i16(_mm_add_epi16(to_a, to_b));
    const __m128i pa = abs_i16(to_a);
    const __m128i pb = abs_i16(to_b);
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    // Ties go to a, then b.
    const __m128i predicted =
        select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
    // Byte lanes add modulo 256 and leave the high bytes, all zero, alone.
    a = _mm_add_epi8(x, predicted);
    store_pixel<bpp>(out + i, _mm_packus_epi16(a, a));
    c = b;
  }
}

template <unsigned bpp>
bool unfilter_pixels(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out,
                     const std::uint8_t* prior, std::size_t n) {
  switch (filter) {
    case 1:
      unfilter_sub<bpp>(in, out, n);
      return true;
    case 3:
      unfilter_average<bpp>(in, out, prior, n);
      return true;
    case 4:
      if (prior == nullptr) {
        unfilter_sub<bpp>(in, out, n);
      } else {
        unfilter_paeth<bpp>(in, out, prior, n);
      }
      return true;
    default:
      return false;
  }
}
#endif

bool unfilter_row(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                  std::size_t n, unsigned bpp) {
  if (filter == 0 || (filter == 2 && prior == nullptr)) {
    std::memmove(out, in, n);
    return true;
  }
  if (filter == 2) {
    unfilter_up(in, out, prior, n);
    return true;
  }
#if VELLOQUIN_UNFILTER_SSE2
  if (bpp == 4) return unfilter_pixels<4>(filter, in, out, prior, n);
  if (bpp == 3) return unfilter_pixels<3>(filter, in, out, prior, n);
#endif
  return unfilter_bytes(filter, in, out, prior, n, bpp);
}

}  // namespace

bool unfilter_rows_in_place(std::uint8_t* data, std::uint32_t height, std::size_t stride, unsigned bpp,
                            const std::function<bool()>& give_up) {
  // Rows reconstructed between two looks at whether the work is given up.
  constexpr std::uint32_t kRowsABand = 64;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (give_up && y % kRowsABand == 0 && give_up()) return false;
    const std::uint8_t* line = data + std::size_t{y} * (stride + 1);
    std::uint8_t* row = data + std::size_t{y} * stride;
    if (!unfilter_row(line[0], line + 1, row, y == 0 ? nullptr : row - stride, stride, bpp)) return false;
  }
  return true;
}

}  // namespace velloquin::image_decode
