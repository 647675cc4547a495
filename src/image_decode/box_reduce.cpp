#include "image_decode/box_reduce.hpp"

#include <algorithm>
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

// Target rows reduced between two looks at whether the work is given up: a few milliseconds of work
// for the largest images.
constexpr std::uint32_t kRowsABand = 4;

// False when given up before the last row.
template <class Sample>
bool reduce(const Sample* in, std::uint32_t sw, std::uint32_t sh, unsigned channels, Sample* out,
            std::uint32_t tw, std::uint32_t th, const std::function<bool()>& give_up) {
  const std::vector<Span> xs = axis_spans(sw, tw);
  const std::vector<Span> ys = axis_spans(sh, th);
  // Sums stay exact in 64 bits: a sample (at most 65,535) times weights whose products
  // add up to sw * sh (below 2^32) stays below 2^48.
  const std::uint64_t denominator = std::uint64_t{sw} * sh;
  const std::size_t row_samples = std::size_t{sw} * channels;
  std::vector<std::uint64_t> column_sums(row_samples);
  for (std::uint32_t ty = 0; ty < th; ++ty) {
    if (give_up && ty % kRowsABand == 0 && give_up()) return false;
    std::fill(column_sums.begin(), column_sums.end(), 0);
    const Span& ry = ys[ty];
    for (std::size_t j = 0; j < ry.weights.size(); ++j) {
      const Sample* row = in + (std::size_t{ry.first} + j) * row_samples;
      const std::uint64_t wy = ry.weights[j];
      for (std::size_t i = 0; i < row_samples; ++i) column_sums[i] += row[i] * wy;
    }
    Sample* target = out + std::size_t{ty} * tw * channels;
    for (std::uint32_t tx = 0; tx < tw; ++tx) {
      const Span& rx = xs[tx];
      for (unsigned c = 0; c < channels; ++c) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < rx.weights.size(); ++i) {
          sum += column_sums[(std::size_t{rx.first} + i) * channels + c] * rx.weights[i];
        }
        target[std::size_t{tx} * channels + c] = static_cast<Sample>((sum + denominator / 2) / denominator);
      }
    }
  }
  return true;
}

}  // namespace

std::optional<DecodedImage> reduce_box_unless_given_up(const DecodedImage& image, std::uint32_t width,
                                                       std::uint32_t height,
                                                       const std::function<bool()>& give_up) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) {
    return make_decoded_image(width, height, image.color);
  }
  // Every target sample is written below.
  DecodedImage out = make_decoded_image_for_overwrite(width, height, image.color);
  const unsigned channels = channel_count(image.color);
  const bool done = is_16_bit(image.color) ? reduce(image.samples16.data(), image.width, image.height,
                                                    channels, out.samples16.data(), width, height, give_up)
                                           : reduce(image.samples8.data(), image.width, image.height,
                                                    channels, out.samples8.data(), width, height, give_up);
  if (!done) return std::nullopt;
  return out;
}

DecodedImage reduce_box(const DecodedImage& image, std::uint32_t width, std::uint32_t height) {
  return std::move(*reduce_box_unless_given_up(image, width, height, {}));
}

}  // namespace velloquin::image_decode
