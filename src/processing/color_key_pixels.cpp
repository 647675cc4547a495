#include "processing/color_key_pixels.hpp"

#include <algorithm>

#include "processing/color_key_alpha_avx2.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#define VELLOQUIN_COLOR_KEY_SSE2 1
#include <emmintrin.h>
#endif

namespace velloquin::processing {
namespace {

constexpr std::uint32_t distance(std::uint8_t a, std::uint8_t b) {
  return a > b ? std::uint32_t{a} - b : std::uint32_t{b} - a;
}

std::uint32_t pixel_distance(const ColorKey& key, const std::uint8_t* in) {
  return std::max(std::max(distance(in[0], key.target.r), distance(in[1], key.target.g)),
                  distance(in[2], key.target.b));
}

// One pixel through the tables. The bands of the keep factor live in `keep`, and the spill reduction of a
// pixel off the soft edge is 0 through its zero spill factor. Dominant is the key's dominant channel, or
// -1 without spill suppression.
template <int Dominant>
void key_one(const ColorKey& key, const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t rgb[3] = {in[0], in[1], in[2]};
  const std::uint32_t a = in[3];
  const std::uint32_t d = pixel_distance(key, in);
  const std::uint32_t keep = key.keep[d];
  if constexpr (Dominant >= 0) {
    constexpr int kOther1 = Dominant == 0 ? 1 : 0;
    constexpr int kOther2 = Dominant == 2 ? 1 : 2;
    const std::uint32_t c = rgb[Dominant];
    const std::uint32_t other = std::max(rgb[kOther1], rgb[kOther2]);
    const std::uint32_t excess = c > other ? c - other : 0;
    const std::uint32_t reduction = (key.spill_factor[d] * excess + 32'512) / 65'025;
    rgb[Dominant] = c - std::min(reduction, c);
  }
  out[0] = static_cast<std::uint8_t>(rgb[0]);
  out[1] = static_cast<std::uint8_t>(rgb[1]);
  out[2] = static_cast<std::uint8_t>(rgb[2]);
  // With keep 255 this is A itself: (255 * A + 127) / 255 = A.
  out[3] = static_cast<std::uint8_t>((keep * a + 127) / 255);
}

std::uint8_t alpha_one(const ColorKey& key, const std::uint8_t* in) {
  return static_cast<std::uint8_t>((std::uint32_t{key.keep[pixel_distance(key, in)]} * in[3] + 127) / 255);
}

#if defined(VELLOQUIN_COLOR_KEY_SSE2)

// Eight pixels at a time: colour distances and alphas are brought into 16-bit lanes, where the keep factor,
// the alpha and the spill reduction are computed for all eight at once.
//
// Keep factor: clamping d - t to 0..s makes the three bands one expression, D = ((clamp(d - t, 0, s) x 255
// + s / 2) / s): clamped to 0 it gives 0 (s / 2 < s), clamped to s it gives 255. An edge softness of 0 is
// counted as 1, which leaves the soft edge just as empty. The division by s runs in single precision as
// n x (1/s) + 0.5/s, truncated: the quotient of n < 65,536 by s <= 255 lies at least 1/s from the next
// integer above, the 0.5/s lift keeps it at least 0.5/s from both neighbours, and the float error stays
// below 1e-4, far inside that.
//
// Alpha: (D x A + 127) / 255 as the high half of x 0x8081, shifted by 7 more: exact for every x below
// 65,536, since 255 x 0x8081 = 2^23 + 127 and 127 < 2^7.
//
// Spill: ((255 - D) x p x excess + 32,512) / 65,025 with the 32-bit numerator (below 2^24) divided in
// single precision, which lands within one of the quotient, then corrected by its remainder.
struct Lanes {
  __m128i key_colour;  // (r, g, b, 0) in every pixel
  __m128i tolerance;
  __m128i softness;
  __m128i half_softness;
  __m128 reciprocal;
  __m128 lift;
  __m128i spill_strength;

  explicit Lanes(const ColorKey& key)
      : key_colour(_mm_set1_epi32(static_cast<int>(std::uint32_t{key.target.r} | std::uint32_t{key.target.g} << 8 |
                                                   std::uint32_t{key.target.b} << 16))),
        tolerance(_mm_set1_epi16(static_cast<short>(key.tolerance))),
        softness(_mm_set1_epi16(static_cast<short>(key.divisor))),
        half_softness(_mm_set1_epi16(static_cast<short>(key.half_softness))),
        reciprocal(_mm_set1_ps(1.0f / static_cast<float>(key.divisor))),
        lift(_mm_set1_ps(0.5f / static_cast<float>(key.divisor))),
        spill_strength(_mm_set1_epi16(static_cast<short>(key.spill_suppression))) {}
};

// The colour distance of four pixels, each in the low byte of its 32-bit lane.
inline __m128i distances(__m128i pixels, const Lanes& k) {
  __m128i diff = _mm_or_si128(_mm_subs_epu8(pixels, k.key_colour), _mm_subs_epu8(k.key_colour, pixels));
  diff = _mm_and_si128(diff, _mm_set1_epi32(0x00FFFFFF));
  __m128i most = _mm_max_epu8(diff, _mm_srli_epi32(diff, 8));
  most = _mm_max_epu8(most, _mm_srli_epi32(most, 16));
  return _mm_and_si128(most, _mm_set1_epi32(0xFF));
}

template <int Shift>
inline __m128i channel16(__m128i low, __m128i high) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, Shift), byte),
                         _mm_and_si128(_mm_srli_epi32(high, Shift), byte));
}

inline __m128i keep_factors(__m128i d, const Lanes& k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i band = _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(d, k.tolerance), zero), k.softness);
  const __m128i numerator = _mm_add_epi16(_mm_mullo_epi16(band, _mm_set1_epi16(255)), k.half_softness);
  const __m128 low = _mm_cvtepi32_ps(_mm_unpacklo_epi16(numerator, zero));
  const __m128 high = _mm_cvtepi32_ps(_mm_unpackhi_epi16(numerator, zero));
  return _mm_packs_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(low, k.reciprocal), k.lift)),
                         _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(high, k.reciprocal), k.lift)));
}

inline __m128i keyed_alphas(__m128i keep, __m128i alpha) {
  const __m128i rounded = _mm_add_epi16(_mm_mullo_epi16(keep, alpha), _mm_set1_epi16(127));
  return _mm_srli_epi16(_mm_mulhi_epu16(rounded, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// (numerator) / 65,025 for four 32-bit numerators below 2^24.
inline __m128i divide_by_65025(__m128i numerator) {
  const __m128i guess =
      _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(numerator), _mm_set1_ps(1.0f / 65'025.0f)));
  // guess x 65,025 = guess x 2^16 - guess x 2^9 + guess, without a 32-bit multiply.
  const __m128i product =
      _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(guess, 16), _mm_slli_epi32(guess, 9)), guess);
  const __m128i remainder = _mm_sub_epi32(numerator, product);
  const __m128i too_small = _mm_cmpgt_epi32(remainder, _mm_set1_epi32(65'024));  // -1 where one short
  const __m128i too_large = _mm_cmplt_epi32(remainder, _mm_setzero_si128());     // -1 where one over
  return _mm_add_epi32(_mm_sub_epi32(guess, too_small), too_large);
}

// The spill-reduced dominant channel of eight pixels.
inline __m128i reduced_channel(__m128i channel, __m128i other, __m128i keep, const Lanes& k) {
  const __m128i excess = _mm_subs_epu16(channel, other);
  // (255 - D) on the soft edge, 0 elsewhere: D = 255 gives 0 by itself, D = 0 is masked.
  const __m128i weight = _mm_and_si128(_mm_sub_epi16(_mm_set1_epi16(255), keep),
                                       _mm_cmpgt_epi16(keep, _mm_setzero_si128()));
  const __m128i scaled = _mm_mullo_epi16(k.spill_strength, excess);  // at most 65,025
  const __m128i low16 = _mm_mullo_epi16(weight, scaled);
  const __m128i high16 = _mm_mulhi_epu16(weight, scaled);
  const __m128i rounding = _mm_set1_epi32(32'512);
  const __m128i reduction =
      _mm_packs_epi32(divide_by_65025(_mm_add_epi32(_mm_unpacklo_epi16(low16, high16), rounding)),
                      divide_by_65025(_mm_add_epi32(_mm_unpackhi_epi16(low16, high16), rounding)));
  return _mm_subs_epu16(channel, reduction);
}

// Eight pixels from `in`: their keep factors and keyed alphas in 16-bit lanes.
struct EightPixels {
  __m128i low, high;  // pixels 0-3 and 4-7
  __m128i keep, alpha;
};

inline EightPixels load_and_key(const std::uint8_t* in, const Lanes& k) {
  EightPixels p;
  p.low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  p.high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  p.keep = keep_factors(_mm_packs_epi32(distances(p.low, k), distances(p.high, k)), k);
  p.alpha = keyed_alphas(p.keep, channel16<24>(p.low, p.high));
  return p;
}

template <int Dominant>
void key_pixels_wide(const ColorKey& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  const Lanes k(key);
  const __m128i zero = _mm_setzero_si128();
  constexpr int kShift = Dominant < 0 ? 0 : 8 * Dominant;
  constexpr std::uint32_t kKept = Dominant < 0 ? 0x00FFFFFFu : 0x00FFFFFFu & ~(0xFFu << kShift);
  const __m128i kept = _mm_set1_epi32(static_cast<int>(kKept));
  for (std::size_t b = 0; b < blocks; ++b, in += 32, out += 32) {
    const EightPixels p = load_and_key(in, k);
    __m128i low = _mm_or_si128(_mm_and_si128(p.low, kept), _mm_slli_epi32(_mm_unpacklo_epi16(p.alpha, zero), 24));
    __m128i high =
        _mm_or_si128(_mm_and_si128(p.high, kept), _mm_slli_epi32(_mm_unpackhi_epi16(p.alpha, zero), 24));
    if constexpr (Dominant >= 0) {
      constexpr int kOther1 = 8 * (Dominant == 0 ? 1 : 0);
      constexpr int kOther2 = 8 * (Dominant == 2 ? 1 : 2);
      const __m128i other = _mm_max_epi16(channel16<kOther1>(p.low, p.high), channel16<kOther2>(p.low, p.high));
      const __m128i channel = reduced_channel(channel16<kShift>(p.low, p.high), other, p.keep, k);
      low = _mm_or_si128(low, _mm_slli_epi32(_mm_unpacklo_epi16(channel, zero), kShift));
      high = _mm_or_si128(high, _mm_slli_epi32(_mm_unpackhi_epi16(channel, zero), kShift));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
  }
}

void key_alpha_wide(const ColorKey& key, const std::uint8_t* in, std::uint8_t* alpha, std::size_t blocks) {
  const Lanes k(key);
  for (std::size_t b = 0; b < blocks; ++b, in += 32, alpha += 8) {
    const EightPixels p = load_and_key(in, k);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(alpha), _mm_packus_epi16(p.alpha, p.alpha));
  }
}

constexpr std::size_t kBlockPixels = 8;

#else

template <int Dominant>
void key_pixels_wide(const ColorKey&, const std::uint8_t*, std::uint8_t*, std::size_t) {}
void key_alpha_wide(const ColorKey&, const std::uint8_t*, std::uint8_t*, std::size_t) {}

// Every pixel goes through the tables.
constexpr std::size_t kBlockPixels = 0;

#endif

template <int Dominant>
void key_pixels_with(const ColorKey& key, const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  if constexpr (kBlockPixels > 0) {
    const std::size_t blocks = count / kBlockPixels;
    key_pixels_wide<Dominant>(key, in, out, blocks);
    done = blocks * kBlockPixels;
  }
  for (std::size_t i = done; i < count; ++i) key_one<Dominant>(key, in + 4 * i, out + 4 * i);
}

}  // namespace

void key_pixels(const ColorKey& key, const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (!key.spill_active) return key_pixels_with<-1>(key, in, out, count);
  switch (key.dominant) {
    case 0:
      return key_pixels_with<0>(key, in, out, count);
    case 1:
      return key_pixels_with<1>(key, in, out, count);
    default:
      return key_pixels_with<2>(key, in, out, count);
  }
}

std::vector<KeyAlphaWidth> key_alpha_widths() {
  std::vector<KeyAlphaWidth> widths{KeyAlphaWidth::one};
  if (kBlockPixels > 0) widths.push_back(KeyAlphaWidth::eight);
  if (avx2_available()) widths.push_back(KeyAlphaWidth::sixteen);
  return widths;
}

void key_alpha_at(KeyAlphaWidth width, const ColorKey& key, const std::uint8_t* in, std::uint8_t* alpha,
                  std::size_t count) {
  std::size_t done = 0;
  if (width == KeyAlphaWidth::sixteen && avx2_available()) {
    const std::size_t blocks = count / 16;
    key_alpha_avx2(key, in, alpha, blocks);
    done = blocks * 16;
  }
  if constexpr (kBlockPixels > 0) {
    if (width != KeyAlphaWidth::one) {
      const std::size_t blocks = (count - done) / kBlockPixels;
      key_alpha_wide(key, in + 4 * done, alpha + done, blocks);
      done += blocks * kBlockPixels;
    }
  }
  for (std::size_t i = done; i < count; ++i) alpha[i] = alpha_one(key, in + 4 * i);
}

void key_alpha(const ColorKey& key, const std::uint8_t* in, std::uint8_t* alpha, std::size_t count) {
  key_alpha_at(avx2_available() ? KeyAlphaWidth::sixteen : KeyAlphaWidth::eight, key, in, alpha, count);
}

}  // namespace velloquin::processing
