#include "image_encode/png_row_filter.hpp"

#include <array>
#include <cstring>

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
  for (std::size_t i = 0; i < kBytesPerPixel; ++i) sum += cost_of(out[i] = static_cast<std::uint8_t>(x[i] - (up[i] >> 1)));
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
  for (std::size_t i = 0; i < kBytesPerPixel; ++i) sum += cost_of(out[i] = static_cast<std::uint8_t>(x[i] - up[i]));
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
  // A transparent row costs nothing unfiltered, and no filter can beat that.
  if (all_zero(x, n)) {
    out[0] = static_cast<std::uint8_t>(PngFilter::none);
    std::memset(out.data() + 1, 0, n);
    return;
  }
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

}  // namespace

void filter_row_adaptive(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                         std::span<std::uint8_t> out, std::span<std::uint8_t> scratch, unsigned bpp) {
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
      return filter_adaptive<4>(row, previous, out, scratch);
  }
}

}  // namespace velloquin::image_encode
