#include "image_decode/box_reduce.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

namespace velloquin::image_decode {
namespace {

// Along one axis, source pixel i spans [i * T, (i + 1) * T) and target pixel t spans
// [t * S, (t + 1) * S) in units of 1 / (S * T): the overlaps are whole numbers and the
// weights of one target pixel add up to S.
struct Span {
  std::uint32_t first = 0;
  std::vector<std::uint32_t> weights;
};

std::vector<Span> axis_spans(std::uint32_t source, std::uint32_t target) {
  std::vector<Span> spans(target);
  for (std::uint32_t t = 0; t < target; ++t) {
    const std::uint64_t lo = std::uint64_t{t} * source;
    const std::uint64_t hi = lo + source;
    const auto first = static_cast<std::uint32_t>(lo / target);
    const auto last = static_cast<std::uint32_t>((hi - 1) / target);
    Span& span = spans[t];
    span.first = first;
    for (std::uint32_t i = first; i <= last; ++i) {
      const std::uint64_t a = std::max<std::uint64_t>(lo, std::uint64_t{i} * target);
      const std::uint64_t b = std::min<std::uint64_t>(hi, std::uint64_t{i + 1} * target);
      span.weights.push_back(static_cast<std::uint32_t>(b - a));
    }
  }
  return spans;
}

// round(sum / d) with halves up, as (sum + d / 2) / d, without a division for every sample, which would cost
// more than the rest of the reduction. Below 2^31, floor(n / d) is (n * m) >> (31 + l) with l = ceil(log2 d)
// and m = floor(2^(31 + l) / d) + 1 (Granlund and Montgomery): n * m stays below 2^64. Larger sums take a
// reciprocal in double precision and an exact correction.
class RoundedDivision {
 public:
  explicit RoundedDivision(std::uint64_t d) : d_(d), half_(d / 2), inverse_(1.0 / static_cast<double>(d)) {
    while ((std::uint64_t{1} << log_) < d && log_ < 32) ++log_;
    if (d < (std::uint64_t{1} << 32)) multiplier_ = ((std::uint64_t{1} << (31 + log_)) / d) + 1;
  }

  std::uint64_t operator()(std::uint64_t sum) const {
    const std::uint64_t n = sum + half_;
    if (multiplier_ != 0 && n < (std::uint64_t{1} << 31)) return (n * multiplier_) >> (31 + log_);
    auto q = static_cast<std::uint64_t>(static_cast<double>(n) * inverse_);
    while (q * d_ > n) --q;
    while ((q + 1) * d_ <= n) ++q;
    return q;
  }

 private:
  std::uint64_t d_;
  std::uint64_t half_;
  double inverse_;
  unsigned log_ = 0;
  std::uint64_t multiplier_ = 0;
};

// sums[i] += row[i] * weight. An 8-bit sample times a weight up to 257 fits 16 bits, where vector
// multiplication is cheapest (SSE2 has none for 32-bit lanes); a weight is at most the smaller side of the
// axis, so thumbnails always take that way.
template <class Sample, class Sum>
void add_weighted_row(const Sample* row, std::uint32_t weight, Sum* sums, std::size_t n) {
  if constexpr (sizeof(Sample) == 1) {
    if (weight <= 257) {
      const auto w = static_cast<std::uint16_t>(weight);
      for (std::size_t i = 0; i < n; ++i) sums[i] += static_cast<std::uint16_t>(row[i] * w);
      return;
    }
  }
  const Sum w = weight;
  for (std::size_t i = 0; i < n; ++i) sums[i] += static_cast<Sum>(row[i] * w);
}

// Target rows reduced between two looks at whether the work is given up: a few milliseconds of work
// for the largest images.
constexpr std::uint32_t kRowsABand = 4;

using GiveUp = std::function<bool()>;

// The greatest common divisor of an axis's weights, which every one of them is divided by.
std::uint32_t divide_by_common_factor(std::vector<Span>& spans) {
  std::uint32_t common = 0;
  for (const Span& span : spans) {
    for (std::uint32_t w : span.weights) common = std::gcd(common, w);
  }
  if (common > 1) {
    for (Span& span : spans) {
      for (std::uint32_t& w : span.weights) w /= common;
    }
  }
  return std::max<std::uint32_t>(common, 1);
}

// The reduction of 8-bit samples where a target row's weights, divided by their common factor, add up to
// at most 257 (every reduction by a whole factor, and thumbnails of most frame sizes): the column sums
// then fit 16 bits, twice as many a vector instruction, and a weight of one needs no multiplication. The
// sums are those of reduce() divided by the two common factors, which are multiplied back before the
// rounded division, so every sample is the same.
template <unsigned kChannels>
bool reduce_narrow(const std::uint8_t* in, std::uint32_t sw, std::uint32_t sh, std::uint8_t* out,
                   std::uint32_t tw, std::uint32_t th, std::vector<Span> xs, std::vector<Span> ys,
                   const GiveUp& give_up) {
  const std::uint64_t factor = std::uint64_t{divide_by_common_factor(xs)} * divide_by_common_factor(ys);
  const RoundedDivision divide(std::uint64_t{sw} * sh);
  const std::size_t row_samples = std::size_t{sw} * kChannels;
  std::vector<std::uint16_t> column_sums(row_samples);
  for (std::uint32_t ty = 0; ty < th; ++ty) {
    if (give_up && ty % kRowsABand == 0 && give_up()) return false;
    const Span& ry = ys[ty];
    std::fill(column_sums.begin(), column_sums.end(), std::uint16_t{0});
    std::uint16_t* const sums = column_sums.data();
    for (std::size_t j = 0; j < ry.weights.size(); ++j) {
      const std::uint8_t* row = in + (std::size_t{ry.first} + j) * row_samples;
      const auto w = static_cast<std::uint16_t>(ry.weights[j]);
      if (w == 1) {
        for (std::size_t i = 0; i < row_samples; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
      } else {
        for (std::size_t i = 0; i < row_samples; ++i)
          sums[i] = static_cast<std::uint16_t>(sums[i] + row[i] * w);
      }
    }
    std::uint8_t* target = out + std::size_t{ty} * tw * kChannels;
    for (std::uint32_t tx = 0; tx < tw; ++tx) {
      const Span& rx = xs[tx];
      const std::uint16_t* column = sums + std::size_t{rx.first} * kChannels;
      std::uint64_t sum[kChannels] = {};
      for (std::size_t i = 0; i < rx.weights.size(); ++i) {
        const std::uint64_t w = rx.weights[i];
        for (unsigned c = 0; c < kChannels; ++c) sum[c] += column[i * kChannels + c] * w;
      }
      for (unsigned c = 0; c < kChannels; ++c) {
        target[std::size_t{tx} * kChannels + c] = static_cast<std::uint8_t>(divide(sum[c] * factor));
      }
    }
  }
  return true;
}

// Whether reduce_narrow() takes a reduction of `source` samples to `target` along the rows' axis.
bool narrow_sums_fit(const std::vector<Span>& ys, std::uint32_t source) {
  std::uint32_t common = 0;
  for (const Span& span : ys) {
    for (std::uint32_t w : span.weights) common = std::gcd(common, w);
  }
  return common != 0 && source / common <= 257;
}

// `Sum` must hold the largest sample times sw * sh: the weights of one target pixel multiply up to that.
// False when given up before the last row.
template <class Sample, class Sum, unsigned kChannels>
bool reduce(const Sample* in, std::uint32_t sw, std::uint32_t sh, Sample* out, std::uint32_t tw,
            std::uint32_t th, const GiveUp& give_up) {
  std::vector<Span> xs = axis_spans(sw, tw);
  std::vector<Span> ys = axis_spans(sh, th);
  if constexpr (sizeof(Sample) == 1) {
    if (narrow_sums_fit(ys, sh)) {
      return reduce_narrow<kChannels>(in, sw, sh, out, tw, th, std::move(xs), std::move(ys), give_up);
    }
  }
  const RoundedDivision divide(std::uint64_t{sw} * sh);
  const std::size_t row_samples = std::size_t{sw} * kChannels;
  std::vector<Sum> column_sums(row_samples);
  for (std::uint32_t ty = 0; ty < th; ++ty) {
    if (give_up && ty % kRowsABand == 0 && give_up()) return false;
    const Span& ry = ys[ty];
    // The weighted column sums of the source rows under this target row.
    std::fill(column_sums.begin(), column_sums.end(), Sum{0});
    for (std::size_t j = 0; j < ry.weights.size(); ++j) {
      const Sample* row = in + (std::size_t{ry.first} + j) * row_samples;
      add_weighted_row(row, ry.weights[j], column_sums.data(), row_samples);
    }
    Sample* target = out + std::size_t{ty} * tw * kChannels;
    for (std::uint32_t tx = 0; tx < tw; ++tx) {
      const Span& rx = xs[tx];
      const Sum* column = column_sums.data() + std::size_t{rx.first} * kChannels;
      const std::uint32_t* weights = rx.weights.data();
      const std::size_t count = rx.weights.size();
      for (unsigned c = 0; c < kChannels; ++c) {
        Sum sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += column[i * kChannels + c] * Sum{weights[i]};
        target[std::size_t{tx} * kChannels + c] = static_cast<Sample>(divide(sum));
      }
    }
  }
  return true;
}

template <class Sample, class Sum>
bool reduce_channels(const DecodedImage& image, Sample* out, std::uint32_t width, std::uint32_t height,
                     const Sample* in, const GiveUp& give_up) {
  switch (channel_count(image.color)) {
    case 1:
      return reduce<Sample, Sum, 1>(in, image.width, image.height, out, width, height, give_up);
    case 2:
      return reduce<Sample, Sum, 2>(in, image.width, image.height, out, width, height, give_up);
    case 3:
      return reduce<Sample, Sum, 3>(in, image.width, image.height, out, width, height, give_up);
    default:
      return reduce<Sample, Sum, 4>(in, image.width, image.height, out, width, height, give_up);
  }
}

// Sums of 32 bits where they cannot overflow, which vectorise twice as wide as 64-bit ones.
template <class Sample>
bool reduce_samples(const DecodedImage& image, const Sample* in, Sample* out, std::uint32_t width,
                    std::uint32_t height, const GiveUp& give_up) {
  constexpr std::uint64_t kLargest = sizeof(Sample) == 1 ? 255 : 65'535;
  if (kLargest * image.width * image.height <= 0xFFFF'FFFFull) {
    return reduce_channels<Sample, std::uint32_t>(image, out, width, height, in, give_up);
  }
  return reduce_channels<Sample, std::uint64_t>(image, out, width, height, in, give_up);
}

}  // namespace

std::optional<DecodedImage> reduce_box_unless_given_up(const DecodedImage& image, std::uint32_t width,
                                                       std::uint32_t height, const GiveUp& give_up) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) {
    return make_decoded_image(width, height, image.color);
  }
  // Every target sample is written below.
  DecodedImage out = make_decoded_image_for_overwrite(width, height, image.color);
  const bool done =
      is_16_bit(image.color)
          ? reduce_samples(image, image.samples16.data(), out.samples16.data(), width, height, give_up)
          : reduce_samples(image, image.samples8.data(), out.samples8.data(), width, height, give_up);
  if (!done) return std::nullopt;
  return out;
}

DecodedImage reduce_box(const DecodedImage& image, std::uint32_t width, std::uint32_t height) {
  return std::move(*reduce_box_unless_given_up(image, width, height, {}));
}

}  // namespace velloquin::image_decode
