/*
 * Sorts paths the way a person counts. Each path is first turned into a lowercased text key, and
 * the keys are then compared by walking two decoders side by side, one token at a time: white
 * space is skipped, digit runs are compared as a whole, and other characters are compared one by
 * one. Both decoders advance in step, so each loop round starts where the two texts have so far
 * compared equal.
 */
#include "media/natural_order.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "text/ascii.hpp"
#include "text/lossy_utf8.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace velloquin::media {
namespace {

// Lies above U+10FFFF, the last Unicode code point, so no decoded character can be mistaken for
// the end of the text.
constexpr char32_t kEnd = 0xFFFFFFFF;

// Reads one code point at a time, as a lossy UTF-8 conversion would: a malformed sequence reads as
// U+FFFD.
class CodePoints {
 public:
  explicit CodePoints(std::string_view text) : text_(text) { decode(); }

  char32_t current() const { return current_; }
  void advance() {
    pos_ = next_;
    decode();
  }

 private:
  void decode() {
    // At the end next_ stays at pos_, so a further advance() remains there and keeps answering
    // kEnd.
    if (pos_ >= text_.size()) {
      current_ = kEnd;
      next_ = pos_;
      return;
    }
    const text::Decoded decoded = text::decode_utf8_lossy_at(text_, pos_);
    current_ = decoded.scalar;
    next_ = pos_ + decoded.length;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
  char32_t current_ = kEnd;
};

bool is_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

std::strong_ordering compare_code_points(char32_t a, char32_t b) {
  return a <=> b;
}

}  // namespace

std::strong_ordering natural_compare(std::string_view a, std::string_view b) {
  CodePoints left(a);
  CodePoints right(b);
  for (;;) {
    while (left.current() != kEnd && text::is_white_space(left.current())) left.advance();
    while (right.current() != kEnd && text::is_white_space(right.current())) right.advance();
    const char32_t l = left.current();
    const char32_t r = right.current();
    if (l == kEnd || r == kEnd) {
      if (l == r) return std::strong_ordering::equal;
      return l == kEnd ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (is_digit(l) && is_digit(r)) {
      // Example: in 1.05 against 1.5 the parts after the dot meet here, and 0 before 5 puts 1.05
      // first. If one run is a prefix of the other, the longer is greater: 01 comes before 010.
      if (l == U'0' || r == U'0') {
        // A leading zero makes the run a fraction: compare digit by digit, left-aligned.
        while (is_digit(left.current()) && is_digit(right.current())) {
          if (auto order = compare_code_points(left.current(), right.current()); order != 0) return order;
          left.advance();
          right.advance();
        }
        if (is_digit(left.current())) return std::strong_ordering::greater;
        if (is_digit(right.current())) return std::strong_ordering::less;
        continue;
      }
      // Whole numbers: the longer run is larger; equal lengths go by the first difference.
      std::strong_ordering first_difference = std::strong_ordering::equal;
      // The first difference is only remembered, because a longer run outweighs it: for 10 against
      // 2 it says less, but the left run still has a digit, so the answer is greater.
      while (is_digit(left.current()) && is_digit(right.current())) {
        if (first_difference == 0) first_difference = compare_code_points(left.current(), right.current());
        left.advance();
        right.advance();
      }
      if (is_digit(left.current())) return std::strong_ordering::greater;
      if (is_digit(right.current())) return std::strong_ordering::less;
      if (first_difference != 0) return first_difference;
      continue;
    }
    if (auto order = compare_code_points(l, r); order != 0) return order;
    left.advance();
    right.advance();
  }
}

std::string path_order_key(const std::filesystem::path& path) {
  return text::ascii_lowercase(text::lossy_path_text(path));
}

void sort_paths_naturally(std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  // Keys are built once per path, so the comparisons of the sort do not convert the text again.
  for (const auto& path : paths) keys.push_back(path_order_key(path));
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Indices are sorted, not paths, which keeps keys and paths aligned. They start in input order,
  // so stability leaves A.png and a.png, whose keys are equal, as they were given.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return natural_compare(keys[x], keys[y]) < 0; });
  std::vector<std::filesystem::path> sorted;
  sorted.reserve(paths.size());
  for (std::size_t i : order) sorted.push_back(std::move(paths[i]));
  paths = std::move(sorted);
}

}  // namespace velloquin::media
