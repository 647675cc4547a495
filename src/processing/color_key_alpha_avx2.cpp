#include "processing/color_key_alpha_avx2.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELLOQUIN_COLOR_KEY_AVX2 1
#include <immintrin.h>
#define VELLOQUIN_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace velloquin::processing {

#if defined(VELLOQUIN_COLOR_KEY_AVX2)

namespace {

// The steps and the exactness arguments of the eight-pixel pass (color_key_pixels.cpp), in lanes twice as
// wide. The 256-bit packs work within each 128-bit half, so the 16-bit lanes hold pixels 0-3, 8-11, 4-7 and
// 12-15 in that order; every step is per lane, and the order is put right before the alphas are stored.
struct WideLanes {
  __m256i key_colour;
  __m256i tolerance;
  __m256i softness;
  __m256i half_softness;
  __m256 reciprocal;
  __m256 lift;
};

VELLOQUIN_TARGET_AVX2 WideLanes lanes_for(const ColorKey& key) {
  return {_mm256_set1_epi32(static_cast<int>(std::uint32_t{key.target.r} | std::uint32_t{key.target.g} << 8 |
                                             std::uint32_t{key.target.b} << 16)),
          _mm256_set1_epi16(static_cast<short>(key.tolerance)),
          _mm256_set1_epi16(static_cast<short>(key.divisor)),
          _mm256_set1_epi16(static_cast<short>(key.half_softness)),
          _mm256_set1_ps(1.0f / static_cast<float>(key.divisor)),
          _mm256_set1_ps(0.5f / static_cast<float>(key.divisor))};
}

// The colour distance of eight pixels, each in the low byte of its 32-bit lane.
VELLOQUIN_TARGET_AVX2 inline __m256i distances(__m256i pixels, const WideLanes& k) {
  __m256i diff =
      _mm256_or_si256(_mm256_subs_epu8(pixels, k.key_colour), _mm256_subs_epu8(k.key_colour, pixels));
  diff = _mm256_and_si256(diff, _mm256_set1_epi32(0x00FFFFFF));
  __m256i most = _mm256_max_epu8(diff, _mm256_srli_epi32(diff, 8));
  most = _mm256_max_epu8(most, _mm256_srli_epi32(most, 16));
  return _mm256_and_si256(most, _mm256_set1_epi32(0xFF));
}

VELLOQUIN_TARGET_AVX2 inline __m256i keep_factors(__m256i d, const WideLanes& k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i band =
      _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(d, k.tolerance), zero), k.softness);
  const __m256i numerator = _mm256_add_epi16(_mm256_mullo_epi16(band, _mm256_set1_epi16(255)), k.half_softness);
  const __m256 low = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(numerator, zero));
  const __m256 high = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(numerator, zero));
  return _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(low, k.reciprocal), k.lift)),
                            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(high, k.reciprocal), k.lift)));
}

}  // namespace

bool avx2_available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

VELLOQUIN_TARGET_AVX2 void key_alpha_avx2(const ColorKey& key, const std::uint8_t* in, std::uint8_t* alpha,
                                          std::size_t blocks) {
  const WideLanes k = lanes_for(key);
  for (std::size_t b = 0; b < blocks; ++b, in += 64, alpha += 16) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
    // Transparent pixels stay transparent, whatever their colour: the background of a frame that was keyed
    // before costs nothing.
    if (_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_set1_epi32(static_cast<int>(0xFF000000u)))) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha), _mm_setzero_si128());
      continue;
    }
    const __m256i keep = keep_factors(_mm256_packs_epi32(distances(low, k), distances(high, k)), k);
    const __m256i source_alpha = _mm256_packs_epi32(_mm256_srli_epi32(low, 24), _mm256_srli_epi32(high, 24));
    const __m256i rounded = _mm256_add_epi16(_mm256_mullo_epi16(keep, source_alpha), _mm256_set1_epi16(127));
    const __m256i keyed =
        _mm256_srli_epi16(_mm256_mulhi_epu16(rounded, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
    // Pixels 0-3, 8-11, 4-7, 12-15 to 0-7 and 8-15, then one byte each.
    const __m256i ordered = _mm256_permute4x64_epi64(keyed, 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha),
                     _mm_packus_epi16(_mm256_castsi256_si128(ordered), _mm256_extracti128_si256(ordered, 1)));
  }
}

#else

bool avx2_available() { return false; }

void key_alpha_avx2(const ColorKey&, const std::uint8_t*, std::uint8_t*, std::size_t) {}

#endif

}  // namespace velloquin::processing
