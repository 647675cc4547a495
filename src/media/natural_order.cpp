#include "media/natural_order.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace velloquin::media {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEnd = 0xFFFFFFFF;

// Reads one code point at a time. A malformed sequence becomes one U+FFFD per maximal
// ill-formed subpart, as a lossy UTF-8 conversion produces.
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
    if (pos_ >= text_.size()) {
      current_ = kEnd;
      next_ = pos_;
      return;
    }
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text_[i]); };
    const std::uint8_t lead = byte(pos_);
    if (lead < 0x80) {
      current_ = lead;
      next_ = pos_ + 1;
      return;
    }
    std::size_t need = 0;
    char32_t value = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2, value = lead & 0x0F;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3, value = lead & 0x07;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      current_ = kReplacement;
      next_ = pos_ + 1;
      return;
    }
    std::size_t i = pos_ + 1;
    for (std::size_t k = 0; k < need; ++k, ++i) {
      const std::uint8_t low = k == 0 ? lo : 0x80;
      const std::uint8_t high = k == 0 ? hi : 0xBF;
      if (i >= text_.size() || byte(i) < low || byte(i) > high) {
        current_ = kReplacement;
        next_ = i;
        return;
      }
      value = (value << 6) | (byte(i) & 0x3F);
    }
    current_ = value;
    next_ = i;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
  char32_t current_ = kEnd;
};

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

std::strong_ordering compare_code_points(char32_t a, char32_t b) {
  return a <=> b;
}

// Appends the code point as UTF-8.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::strong_ordering natural_compare(std::string_view a, std::string_view b) {
  CodePoints left(a);
  CodePoints right(b);
  for (;;) {
    while (left.current() != kEnd && is_white_space(left.current())) left.advance();
    while (right.current() != kEnd && is_white_space(right.current())) right.advance();
    const char32_t l = left.current();
    const char32_t r = right.current();
    if (l == kEnd || r == kEnd) {
      if (l == r) return std::strong_ordering::equal;
      return l == kEnd ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (is_digit(l) && is_digit(r)) {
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
  const std::string& native = path.native();
  std::string key;
  key.reserve(native.size());
  CodePoints points(native);
  for (char32_t c = points.current(); c != kEnd; points.advance(), c = points.current()) {
    append_utf8(key, c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
  }
  return key;
}

void sort_paths_naturally(std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const auto& path : paths) keys.push_back(path_order_key(path));
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return natural_compare(keys[x], keys[y]) < 0; });
  std::vector<std::filesystem::path> sorted;
  sorted.reserve(paths.size());
  for (std::size_t i : order) sorted.push_back(std::move(paths[i]));
  paths = std::move(sorted);
}

}  // namespace velloquin::media
