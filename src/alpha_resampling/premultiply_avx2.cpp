#include "alpha_resampling/premultiply_avx2.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELLOQUIN_PREMULTIPLY_AVX2 1
#include <immintrin.h>
#define VELLOQUIN_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace velloquin::alpha_resampling {

#if defined(VELLOQUIN_PREMULTIPLY_AVX2)

namespace {

// Two pixels in 32-bit lanes, one a 128-bit half: each lane's pixel's alpha in all four of its lanes.
VELLOQUIN_TARGET_AVX2 __m256i alpha_of_pixels(__m256i pixels) {
  return _mm256_shuffle_epi32(pixels, _MM_SHUFFLE(3, 3, 3, 3));
}

// Lane by lane n / 255 rounded down, exactly for every 32-bit n: n × 0x80808081 >> 39, the 64-bit
// products made for the even and the odd lanes apart.
VELLOQUIN_TARGET_AVX2 __m256i divide_by_255(__m256i n) {
  const __m256i magic = _mm256_set1_epi64x(0x80808081);
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, magic), 39);
  const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), magic), 39);
  return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// Two pixels premultiplied: C16 = (C × A × 257 + 127) / 255, A16 = A × 257.
VELLOQUIN_TARGET_AVX2 __m256i premultiply_two(__m256i pixels) {
  const __m256i a257 = _mm256_mullo_epi32(alpha_of_pixels(pixels), _mm256_set1_epi32(257));
  const __m256i colour =
      divide_by_255(_mm256_add_epi32(_mm256_mullo_epi32(pixels, a257), _mm256_set1_epi32(127)));
  return _mm256_blend_epi32(colour, a257, 0x88);
}

// Lane by lane n / d rounded down for n below 2^24 and d from 1 to 65535: both are exact as floats and the
// quotient rounded to nearest is within a fraction of one of the true one, so its whole part is the
// answer or one off, which the remainder tells and puts right.
VELLOQUIN_TARGET_AVX2 __m256i divide_small(__m256i n, __m256i d) {
  __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
  const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
  // r < 0: one too many; r >= d: one too few (compare greater than d - 1).
  q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r));
  return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, _mm256_sub_epi32(d, _mm256_set1_epi32(1))));
}

// Two premultiplied pixels back: C8 = min(255, (C16 × 255 + A16 / 2) / A16) and A8 = (A16 × 255 + 32767)
// / 65535, all four zero where A16 <= 128.
VELLOQUIN_TARGET_AVX2 __m256i unpremultiply_two(__m256i pixels) {
  const __m256i a = alpha_of_pixels(pixels);
  const __m256i alpha_lanes = _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i half = _mm256_blendv_epi8(_mm256_srli_epi32(a, 1), _mm256_set1_epi32(32'767), alpha_lanes);
  const __m256i divisor = _mm256_blendv_epi8(a, _mm256_set1_epi32(65'535), alpha_lanes);
  const __m256i numerator = _mm256_add_epi32(_mm256_mullo_epi32(pixels, _mm256_set1_epi32(255)), half);
  const __m256i visible = _mm256_cmpgt_epi32(a, _mm256_set1_epi32(128));
  // A pixel too faint to keep divides by 1 and is then cleared.
  const __m256i q = divide_small(numerator, _mm256_blendv_epi8(_mm256_set1_epi32(1), divisor, visible));
  return _mm256_and_si256(_mm256_min_epu32(q, _mm256_set1_epi32(255)), visible);
}

// Two opaque premultiplied pixels back: (C16 × 255 + 32767) / 65535 in every lane (which gives the alpha
// lane 255).
VELLOQUIN_TARGET_AVX2 __m256i unpremultiply_opaque_two(__m256i pixels) {
  const __m256i n =
      _mm256_add_epi32(_mm256_mullo_epi32(pixels, _mm256_set1_epi32(255)), _mm256_set1_epi32(32'767));
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(1)), _mm256_srli_epi32(n, 16)), 16);
}

// Four pixels as 16-bit samples in 32-bit lanes, each 0 to 255, two pixels a register (pixels 0, 1 in
// `first`), stored as sixteen bytes in order.
VELLOQUIN_TARGET_AVX2 void store_four(__m256i first, __m256i second, std::uint8_t* out) {
  // The packs work within each 128-bit half: (pixel 0, pixel 2 | pixel 1, pixel 3) as 16-bit lanes, then as
  // bytes twice over, put back in order after them.
  const __m256i words = _mm256_packus_epi32(first, second);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

}  // namespace

bool avx2_available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

VELLOQUIN_TARGET_AVX2 void premultiply_avx2(const std::uint8_t* in, std::size_t groups, std::uint16_t* out) {
  // Keyed rows are mostly runs of transparent or of opaque pixels, which take no division: alpha 0 gives
  // zeros, alpha 255 gives C × 257 and 65535.
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (std::size_t g = 0; g < groups; ++g, in += 16, out += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i alphas = _mm_and_si128(bytes, alpha_bytes);
    if (_mm_testz_si128(alphas, alphas)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_setzero_si256());
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alpha_bytes)) == 0xFFFF) {
      // Each byte b becomes b × 257, the 16-bit word with b in both bytes.
      const __m256i wide = _mm256_cvtepu8_epi16(bytes);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(wide, _mm256_slli_epi16(wide, 8)));
      continue;
    }
    const __m256i first = premultiply_two(_mm256_cvtepu8_epi32(bytes));
    const __m256i second = premultiply_two(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
    // The pack works within each 128-bit half: pixels 0, 2 | 1, 3, put back in order after it.
    const __m256i packed = _mm256_packus_epi32(first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(packed, 0xD8));
  }
}

VELLOQUIN_TARGET_AVX2 void unpremultiply_avx2(const std::uint16_t* in, std::size_t groups,
                                              std::uint8_t* out) {
  // Runs of pixels too faint to keep and of opaque ones are common; they take no division: the first are
  // cleared, the second divide by 65535, which (n + 1 + (n >> 16)) >> 16 does exactly for every n below
  // 65536 × 255 + 32768.
  const __m256i alpha_words = _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
  const __m256i faint = _mm256_set1_epi64x(static_cast<long long>(0x0080000000000000ull));
  for (std::size_t g = 0; g < groups; ++g, in += 16, out += 16) {
    const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i alphas = _mm256_and_si256(samples, alpha_words);
    // Alpha 128 or less in every pixel: alpha words at most 0x0080, seen as 64-bit lanes (the alpha word
    // is the top of each, the rest masked off) at most `faint`.
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi64(alphas, faint)) == 0 &&
        _mm256_movemask_epi8(_mm256_cmpgt_epi64(_mm256_setzero_si256(), alphas)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_setzero_si128());
      continue;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi64(alphas, alpha_words)) == -1) {
      store_four(unpremultiply_opaque_two(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(samples))),
                 unpremultiply_opaque_two(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(samples, 1))), out);
      continue;
    }
    store_four(unpremultiply_two(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(samples))),
               unpremultiply_two(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(samples, 1))), out);
  }
}

#else

bool avx2_available() {
  return false;
}
void premultiply_avx2(const std::uint8_t*, std::size_t, std::uint16_t*) {}
void unpremultiply_avx2(const std::uint16_t*, std::size_t, std::uint8_t*) {}

#endif

}  // namespace velloquin::alpha_resampling
