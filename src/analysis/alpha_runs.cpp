/*
 * Finds how many alpha bytes reach a threshold and where the first and last lie, and gathers such
 * bytes out of RGBA pixels. Both functions take whole blocks of sixteen with SSE2 and let a scalar
 * loop finish from the same index, so buffers need no alignment or padding.
 */
#include "analysis/alpha_runs.hpp"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#define VELLOQUIN_ALPHA_RUNS_SSE2 1
#include <emmintrin.h>
#endif

namespace velloquin::analysis {

AlphaRun scan_alpha_run(const std::uint8_t* alpha, std::size_t count, std::uint8_t threshold) {
  AlphaRun run;
  bool found = false;
  std::size_t i = 0;
#if defined(VELLOQUIN_ALPHA_RUNS_SSE2)
  // The cast keeps the bit pattern, and the unsigned maximum below reads 200 as 200, not -56.
  const __m128i floor = _mm_set1_epi8(static_cast<char>(threshold));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  // Counted in the lanes (a byte reaches the threshold when max(byte, threshold) is the byte), summed per
  // 64-bit half; the first and last positions come from the compare's bit mask.
  __m128i counted = zero;
  std::size_t last_block = 0;
  unsigned last_mask = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
    const __m128i reached = _mm_cmpeq_epi8(_mm_max_epu8(bytes, floor), bytes);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(reached));
    if (mask == 0) continue;
    counted = _mm_add_epi64(counted, _mm_sad_epu8(_mm_and_si128(reached, one), zero));
    if (!found) {
      run.first = i + static_cast<std::size_t>(std::countr_zero(mask));
      found = true;
    }
    last_block = i;
    last_mask = mask;
  }
  if (found) {
    // The mask fills the low 16 of 32 bits: 0x14 has 27 leading zeros, so the last hit is byte 31
    // - 27 = 4 of its block. Blocks with a zero mask are never stored here.
    run.last = last_block + 31 - static_cast<std::size_t>(std::countl_zero(last_mask));
    run.count = static_cast<std::uint64_t>(_mm_cvtsi128_si32(counted)) +
                static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(counted, 8)));
  }
#endif
  // Keeps the first position found by the blocks and adds to their count.
  for (; i < count; ++i) {
    if (alpha[i] < threshold) continue;
    if (!found) {
      run.first = i;
      found = true;
    }
    run.last = i;
    ++run.count;
  }
  return run;
}

void extract_alpha(const std::uint8_t* rgba, std::uint8_t* alpha, std::size_t count) {
  std::size_t i = 0;
#if defined(VELLOQUIN_ALPHA_RUNS_SSE2)
  for (; i + 16 <= count; i += 16) {
    const auto* in = reinterpret_cast<const __m128i*>(rgba + 4 * i);
    const __m128i a0 = _mm_srli_epi32(_mm_loadu_si128(in), 24);
    const __m128i a1 = _mm_srli_epi32(_mm_loadu_si128(in + 1), 24);
    const __m128i a2 = _mm_srli_epi32(_mm_loadu_si128(in + 2), 24);
    const __m128i a3 = _mm_srli_epi32(_mm_loadu_si128(in + 3), 24);
    // Each lane holds 0 to 255 after the shift, so neither saturating pack alters a value.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + i),
                     _mm_packus_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3)));
  }
#endif
  for (; i < count; ++i) alpha[i] = rgba[4 * i + 3];
}

}  // namespace velloquin::analysis
