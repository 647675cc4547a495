/*
 * Pulls JSON values one at a time from a text, with pos_ as the single cursor and a value's first
 * byte deciding how it is read. After begin_object or begin_array the caller asks next_key or
 * has_next_element before each member or element, and the call that finds no more also closes the
 * container. frames_ and open_ record the open containers and whether a comma is due;
 * pending_colon_ records a key whose colon is not yet taken. Strings come back as views, into the
 * text or into the shared scratch_.
 */
#include "json/reader.hpp"

#include <array>
#include <cassert>
#include <charconv>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "text/decimal_magnitude.hpp"
#include "text/utf8.hpp"

namespace velloquin::json {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// What a byte can begin, so that peek() costs one table load.
enum Begins : std::uint8_t { kNothing, kNull, kBoolean, kNumber, kString, kArray, kObject };

// Entries not set here stay 0, which is kNothing, and are refused as the start of a value.
constexpr std::array<std::uint8_t, 256> kBegins = [] {
  std::array<std::uint8_t, 256> t{};
  t['n'] = kNull;
  t['t'] = kBoolean;
  t['f'] = kBoolean;
  t['-'] = kNumber;
  for (int c = '0'; c <= '9'; ++c) t[c] = kNumber;
  t['"'] = kString;
  t['['] = kArray;
  t['{'] = kObject;
  return t;
}();

// Bytes that end the plain run of a string: the quote, the backslash, raw controls.
constexpr std::array<bool, 256> kStringStop = [] {
  // Bytes from 0x80 up count as plain, so multi-byte characters pass in the run and their UTF-8 is
  // checked later.
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

constexpr bool is_whitespace(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
constexpr bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Counts the byte under pos_ as well: with pos_ at 3 the error stands at 4. error_at_pos serves
// bytes already consumed and the end of the text.
ReaderError Reader::error_at_byte(std::string_view reason) const {
  return error_at(pos_ + 1, std::string(reason));
}

ReaderError Reader::error_at_pos(std::string_view reason) const {
  return error_at(pos_, std::string(reason));
}

void Reader::skip_whitespace() {
  while (!at_end() && is_whitespace(byte())) ++pos_;
}

ReadStatus Reader::colon() {
  skip_whitespace();
  if (at_end()) return std::unexpected(error_at_pos(kEofObject));
  if (byte() != ':') return std::unexpected(error_at_byte(kExpectedColon));
  ++pos_;
  return {};
}

// Brings the cursor to the first byte of a value, taking the colon that next_key left behind. A
// missing colon is thus reported when the value is read, after the caller has seen the key. The
// flag drops before colon() runs, so settling twice takes one colon; a peek followed by a read
// relies on that.
ReadStatus Reader::settle() {
  if (pending_colon_) {
    pending_colon_ = false;
    if (auto s = colon(); !s) return s;
  }
  skip_whitespace();
  return {};
}

// Takes no byte of the value, so peek can be repeated or a read follow. One byte decides: `nope`
// is answered as null and fails in read_null.
ReadResult<ValueKind> Reader::peek() {
  if (auto s = settle(); !s) return std::unexpected(std::move(s.error()));
  if (at_end()) return std::unexpected(error_at_pos(kEofValue));
  switch (kBegins[byte()]) {
    case kNull:
      return ValueKind::null;
    case kBoolean:
      return ValueKind::boolean;
    case kNumber:
      return ValueKind::number;
    case kString:
      return ValueKind::string;
    case kArray:
      return ValueKind::array;
    case kObject:
      return ValueKind::object;
    default:
      return std::unexpected(error_at_byte(kExpectedValue));
  }
}

// The caller has taken the first letter. Nothing looks past the last one, so `nullx` succeeds here
// and leaves the x to the next call.
ReadStatus Reader::literal(std::string_view rest) {
  for (const char expected : rest) {
    if (at_end()) return std::unexpected(error_at_pos(kEofValue));
    if (text_[pos_] != expected) return std::unexpected(error_at_byte(kExpectedIdent));
    ++pos_;
  }
  return {};
}

ReadStatus Reader::read_null() {
  if (auto s = settle(); !s) return s;
  if (at_end() || byte() != 'n') return std::unexpected(error_at_byte(kExpectedValue));
  ++pos_;
  return literal("ull");
}

ReadResult<bool> Reader::read_bool() {
  if (auto s = settle(); !s) return std::unexpected(std::move(s.error()));
  if (!at_end() && byte() == 't') {
    ++pos_;
    if (auto s = literal("rue"); !s) return std::unexpected(std::move(s.error()));
    return true;
  }
  if (!at_end() && byte() == 'f') {
    ++pos_;
    if (auto s = literal("alse"); !s) return std::unexpected(std::move(s.error()));
    return false;
  }
  return std::unexpected(error_at_byte(kExpectedValue));
}

ReadResult<Number> Reader::read_number() {
  if (auto s = settle(); !s) return std::unexpected(std::move(s.error()));
  if (at_end() || kBegins[byte()] != kNumber) return std::unexpected(error_at_byte(kExpectedValue));
  return number(true);
}

// Scans one number at the position (a minus sign or a digit). With `convert`, classes
// it; without, only its syntax is checked.
ReadResult<Number> Reader::number(bool convert) {
  const std::size_t start = pos_;
  const bool negative = byte() == '-';
  if (negative) ++pos_;
  if (at_end()) return std::unexpected(error_at_pos(kEofValue));

  std::uint64_t significand = 0;
  bool overflowed = false;
  // Past 64 bits the digits go on into 128, for the members that take such integers.
  UInt128 wide = 0;
  bool beyond = false;
  if (byte() == '0') {
    ++pos_;
    // A leading zero must stand alone: `0`, `0.5` and `0e1` go on, `01` is refused at the 1.
    if (!at_end() && is_digit(byte())) return std::unexpected(error_at_byte(kInvalidNumber));
  } else if (is_digit(byte())) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    constexpr UInt128 kWideMax = ~UInt128{0};
    for (; !at_end() && is_digit(byte()); ++pos_) {
      const std::uint64_t digit = byte() - '0';
      if (!overflowed) {
        // Tests before multiplying, so the product cannot wrap. At 1844674407370955161 a further 5
        // still fits, giving the 64-bit maximum 18446744073709551615; a 6 does not, and the digits
        // so far move into wide, where the 6 is added.
        if (significand <= (kMax - digit) / 10) {
          significand = significand * 10 + digit;
          continue;
        }
        overflowed = true;
        wide = significand;
      }
      if (!beyond && wide > (kWideMax - digit) / 10) beyond = true;
      if (!beyond) wide = wide * 10 + digit;
    }
  } else {
    return std::unexpected(error_at_byte(kInvalidNumber));
  }

  // An integer past 64 bits is converted to a double as well; written_as_integer keeps it apart
  // from numbers with a fraction or an exponent.
  bool floating = overflowed;
  bool written_as_integer = true;
  if (!at_end() && byte() == '.') {
    ++pos_;
    if (at_end()) return std::unexpected(error_at_pos(kEofValue));
    if (!is_digit(byte())) return std::unexpected(error_at_byte(kInvalidNumber));
    while (!at_end() && is_digit(byte())) ++pos_;
    floating = true;
    written_as_integer = false;
  }
  if (!at_end() && (byte() == 'e' || byte() == 'E')) {
    ++pos_;
    if (!at_end() && (byte() == '+' || byte() == '-')) ++pos_;
    if (at_end()) return std::unexpected(error_at_pos(kEofValue));
    if (!is_digit(byte())) return std::unexpected(error_at_byte(kInvalidNumber));
    while (!at_end() && is_digit(byte())) ++pos_;
    floating = true;
    written_as_integer = false;
  }
  // A skipped number is judged by its form alone, so `1e999` can be skipped though reading it is
  // an error.
  if (!convert) return Number{};

  if (!floating) {
    if (!negative) return Number::of_unsigned(significand);
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    // Negative zero has no integer form; it stays the float it reads as.
    if (significand == 0) return Number::of_float(-0.0);
    // Below 2^63 the magnitude fits a signed 64-bit integer and can be negated there. 2^63 itself
    // does not, so -9223372036854775808 gets its own line, and greater magnitudes fall through to
    // the float path.
    if (significand < kMinMagnitude) return Number::of_signed(-static_cast<std::int64_t>(significand));
    if (significand == kMinMagnitude) return Number::of_signed(std::numeric_limits<std::int64_t>::min());
  }

  const std::string_view digits = text_.substr(start, pos_ - start);
  // A negative number can leave the signed range without overflowing the unsigned significand:
  // -9223372036854775809 gathers 9223372036854775809, which fits, yet lies one past the smallest
  // signed value.
  const bool integer_beyond_64_bits =
      written_as_integer && (overflowed || (negative && significand > (std::uint64_t{1} << 63)));
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars reports too large and too small by the same code and leaves value untouched, so the
  // written digits have to tell which it was.
  if (ec == std::errc::result_out_of_range) {
    // Too large is an error; too small reads as zero.
    if (text::decimal_magnitude(digits) >= 0) return std::unexpected(error_at_pos(kNumberOutOfRange));
    return Number::of_float(negative ? -0.0 : 0.0);
  }
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return std::unexpected(error_at_pos(kInvalidNumber));
  }
  Number read = Number::of_float(value);
  // `18446744073709551616.5` overflowed too but is no integer, and wide holds a magnitude without
  // its sign, so a negative integer stays a float that carries its text.
  if (overflowed && !negative && written_as_integer) {
    read = beyond ? Number::of_integer_beyond_128_bits(value) : Number::of_wide_integer(value, wide);
  }
  if (integer_beyond_64_bits) read.integer_text = std::make_shared<const std::string>(digits);
  return read;
}

ReadResult<std::string_view> Reader::read_string() {
  if (auto s = settle(); !s) return std::unexpected(std::move(s.error()));
  if (at_end() || byte() != '"') return std::unexpected(error_at_byte(kExpectedValue));
  return string(true);
}

// Reads one string at the position (its opening quote). With `convert`, resolves
// its escapes and checks the result for UTF-8; without, checks its syntax only.
ReadResult<std::string_view> Reader::string(bool convert) {
  ++pos_;
  // run marks the start of the plain stretch not yet copied. Without escapes the result is a view
  // of the text itself; the first escape switches to scratch_. For `a\nb` the a is appended, then
  // the newline by escape, then the b at the closing quote. The next converted string clears
  // scratch_ and ends such a view.
  std::size_t run = pos_;
  bool copied = false;
  if (convert) scratch_.clear();
  for (;;) {
    while (!at_end() && !kStringStop[byte()]) ++pos_;
    if (at_end()) return std::unexpected(error_at_pos(kEofString));
    const unsigned char c = byte();
    if (c == '"') {
      std::string_view out;
      if (convert) {
        if (copied) {
          scratch_.append(text_.substr(run, pos_ - run));
          out = scratch_;
        } else {
          out = text_.substr(run, pos_ - run);
        }
      }
      ++pos_;
      // The closing quote is already consumed, so the error stands at it.
      if (convert && !text::is_valid_utf8(out)) return std::unexpected(error_at_pos(kInvalidCodePoint));
      return out;
    }
    if (c == '\\') {
      if (convert) {
        scratch_.append(text_.substr(run, pos_ - run));
        copied = true;
      }
      ++pos_;
      if (auto s = escape(convert); !s) return std::unexpected(std::move(s.error()));
      run = pos_;
      continue;
    }
    return std::unexpected(error_at_byte(kControlCharacter));
  }
}

// Takes exactly four digits of either case, so the result lies in 0 to 0xFFFF: `00e9` builds 0, 0,
// 14, 233. On a bad digit pos_ stays on it, and the error stands there.
ReadResult<std::uint32_t> Reader::hex4() {
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return std::unexpected(error_at_pos(kEofString));
    const int h = hex_value(byte());
    if (h < 0) return std::unexpected(error_at_byte(kInvalidEscape));
    ++pos_;
    n = n * 16 + static_cast<std::uint32_t>(h);
  }
  return n;
}

// One escape, the backslash already consumed.
ReadStatus Reader::escape(bool convert) {
  if (at_end()) return std::unexpected(error_at_pos(kEofString));
  const unsigned char c = byte();
  ++pos_;
  char plain = 0;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      plain = static_cast<char>(c);
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u':
      break;
    default:
      return std::unexpected(error_at_pos(kInvalidEscape));
  }
  if (c != 'u') {
    if (convert) scratch_.push_back(plain);
    return {};
  }

  auto first = hex4();
  if (!first) return std::unexpected(std::move(first.error()));
  // A skipped string is not converted, so its escapes need only be well-formed.
  if (!convert) return {};
  std::uint32_t cp = *first;
  // A trailing surrogate may not come first, and a leading one must be followed at once by an
  // escaped trailing one, since neither alone is a character UTF-8 can encode.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error_at_pos(kLoneSurrogate));
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (at_end()) return std::unexpected(error_at_pos(kEofString));
    if (byte() != '\\') return std::unexpected(error_at_byte(kEndOfHexEscape));
    ++pos_;
    if (at_end()) return std::unexpected(error_at_pos(kEofString));
    if (byte() != 'u') return std::unexpected(error_at_byte(kEndOfHexEscape));
    ++pos_;
    auto second = hex4();
    if (!second) return std::unexpected(std::move(second.error()));
    if (*second < 0xDC00 || *second > 0xDFFF) return std::unexpected(error_at_pos(kLoneSurrogate));
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
  }
  text::append_utf8(scratch_, cp);
  return {};
}

// The frame passed in is a _first one, meaning no comma is due yet. A refused bracket leaves pos_
// and open_ as they were.
ReadStatus Reader::open(Frame frame) {
  // The bracket is examined before it is taken, so the error stands at it.
  if (open_ + 1 >= kNestingBudget) return std::unexpected(error_at_byte(kRecursionLimit));
  frames_[open_++] = frame;
  ++pos_;
  return {};
}

ReadStatus Reader::begin_object() {
  if (auto s = settle(); !s) return s;
  if (at_end()) return std::unexpected(error_at_pos(kEofValue));
  if (byte() != '{') return std::unexpected(error_at_byte(kExpectedValue));
  return open(Frame::object_first);
}

ReadStatus Reader::begin_array() {
  if (auto s = settle(); !s) return s;
  if (at_end()) return std::unexpected(error_at_pos(kEofValue));
  if (byte() != '[') return std::unexpected(error_at_byte(kExpectedValue));
  return open(Frame::array_first);
}

// The closing brace is tested before the comma, so both `{}` and the end after a value pass; it
// gives an empty optional. After a key, its value must be read or skipped before the next call, as
// the assert on the pending colon demands.
ReadResult<std::optional<std::string_view>> Reader::next_key() {
  assert(open_ > 0 && !pending_colon_);
  Frame& frame = frames_[open_ - 1];
  assert(frame == Frame::object_first || frame == Frame::object_next);
  skip_whitespace();
  if (at_end()) return std::unexpected(error_at_pos(kEofObject));
  if (byte() == '}') {
    ++pos_;
    --open_;
    return std::optional<std::string_view>();
  }
  if (frame == Frame::object_first) {
    frame = Frame::object_next;
  } else {
    if (byte() != ',') return std::unexpected(error_at_byte(kExpectedObjectCommaOrEnd));
    ++pos_;
    skip_whitespace();
    if (at_end()) return std::unexpected(error_at_pos(kEofValue));
    // Without this test `{"a":1,}` would be reported as a key that is not a string.
    if (byte() == '}') return std::unexpected(error_at_byte(kTrailingComma));
  }
  if (byte() != '"') return std::unexpected(error_at_byte(kKeyMustBeString));
  auto key = string(true);
  if (!key) return std::unexpected(std::move(key.error()));
  pending_colon_ = true;
  return std::optional<std::string_view>(*key);
}

// After true the caller must take one value before asking again, or the same element is met where
// a comma is due. True does not promise a value: `[,1]` gets it, and the element's read reports
// the error.
ReadResult<bool> Reader::has_next_element() {
  assert(open_ > 0 && !pending_colon_);
  Frame& frame = frames_[open_ - 1];
  assert(frame == Frame::array_first || frame == Frame::array_next);
  skip_whitespace();
  if (at_end()) return std::unexpected(error_at_pos(kEofList));
  if (byte() == ']') {
    ++pos_;
    --open_;
    return false;
  }
  if (frame == Frame::array_first) {
    frame = Frame::array_next;
    return true;
  }
  if (byte() != ',') return std::unexpected(error_at_byte(kExpectedListCommaOrEnd));
  ++pos_;
  skip_whitespace();
  if (at_end()) return std::unexpected(error_at_pos(kEofValue));
  if (byte() == ']') return std::unexpected(error_at_byte(kTrailingComma));
  return true;
}

// Accepts nothing but the closing bracket once the wanted elements have been read. With two
// wanted, `[1,2,3]` fails at the 3 and `[1,2,]` as a trailing comma.
ReadStatus Reader::end_fixed_array() {
  assert(open_ > 0 && !pending_colon_);
  skip_whitespace();
  if (at_end()) return std::unexpected(error_at_pos(kEofList));
  if (byte() == ']') {
    ++pos_;
    --open_;
    return {};
  }
  if (byte() == ',') {
    ++pos_;
    skip_whitespace();
    if (!at_end() && byte() == ']') return std::unexpected(error_at_byte(kTrailingComma));
  }
  return std::unexpected(error_at_byte(kTrailingCharacters));
}

ReadStatus Reader::finish() {
  assert(open_ == 0 && !pending_colon_);
  skip_whitespace();
  if (!at_end()) return std::unexpected(error_at_byte(kTrailingCharacters));
  return {};
}

// Reads a scalar whole but answers a container with an empty one, leaving its bracket unread.
// number and string are called directly, since peek has already settled the cursor on the first
// byte.
ReadResult<Value> Reader::read_unexpected() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    case ValueKind::null:
      if (auto s = read_null(); !s) return std::unexpected(std::move(s.error()));
      return Value();
    case ValueKind::boolean: {
      auto b = read_bool();
      if (!b) return std::unexpected(std::move(b.error()));
      return Value(*b);
    }
    case ValueKind::number: {
      auto n = number(true);
      if (!n) return std::unexpected(std::move(n.error()));
      return Value(*n);
    }
    case ValueKind::string: {
      auto s = string(true);
      if (!s) return std::unexpected(std::move(s.error()));
      return Value(std::string(*s));
    }
    case ValueKind::array:
      return Value(Array{});
    case ValueKind::object:
      return Value(Object{});
  }
  return Value();
}

// Takes the bracket of a container inside a skipped value. Budgeted, it counts as if it
// were read: with every container open around it, the readers' ones and the skipped
// ones, it must leave a unit of the budget, and fails at its bracket otherwise.
ReadStatus Reader::open_skipped() {
  // The stack holds the skipped containers already open; the + 1 counts the new one. With 100 read
  // and 26 skipped ones open, another passes as the 127th; with 27 it is refused.
  if (skipped_ == SkippedNesting::budgeted && open_ + skip_stack_.size() + 1 >= kNestingBudget) {
    return std::unexpected(error_at_byte(kRecursionLimit));
  }
  ++pos_;
  return {};
}

// Iterative: the open containers of the skipped value live in skip_stack_ (true for
// an object), never on the call stack.
ReadStatus Reader::skip_value() {
  if (auto s = settle(); !s) return s;
  // An earlier skip that failed may have left entries behind.
  skip_stack_.clear();
  // The outer loop takes the start of a value, the inner loop what follows a finished one.
  // `[1,{"a":2}]` pushes false, takes 1, goes round at the comma, takes the key and pushes true,
  // takes 2, then pops twice and returns.
  for (;;) {
    // A value begins here.
    skip_whitespace();
    if (at_end()) return std::unexpected(error_at_pos(kEofValue));
    bool opened = false;
    switch (kBegins[byte()]) {
      case kNull:
        ++pos_;
        if (auto s = literal("ull"); !s) return s;
        break;
      case kBoolean: {
        const bool yes = byte() == 't';
        ++pos_;
        if (auto s = literal(yes ? "rue" : "alse"); !s) return s;
        break;
      }
      case kNumber:
        if (auto n = number(false); !n) return std::unexpected(std::move(n.error()));
        break;
      case kString:
        // Not converting leaves scratch_ alone, so a key view from next_key still holds after its
        // value is skipped.
        if (auto s = string(false); !s) return std::unexpected(std::move(s.error()));
        break;
      case kArray:
        if (auto s = open_skipped(); !s) return s;
        skip_whitespace();
        if (at_end()) return std::unexpected(error_at_pos(kEofList));
        // An empty container is finished on the spot and never goes on the stack; the inner loop
        // then treats it like a scalar.
        if (byte() == ']') {
          ++pos_;
        } else {
          skip_stack_.push_back(false);
          opened = true;
        }
        break;
      case kObject:
        if (auto s = open_skipped(); !s) return s;
        skip_whitespace();
        if (at_end()) return std::unexpected(error_at_pos(kEofObject));
        if (byte() == '}') {
          ++pos_;
        } else {
          if (byte() != '"') return std::unexpected(error_at_byte(kKeyMustBeString));
          if (auto k = string(false); !k) return std::unexpected(std::move(k.error()));
          if (auto s = colon(); !s) return s;
          skip_stack_.push_back(true);
          opened = true;
        }
        break;
      default:
        return std::unexpected(error_at_byte(kExpectedValue));
    }
    if (opened) continue;

    // A value ended: close what it ends, until a separator asks for the next value.
    for (;;) {
      // Tested before any whitespace is skipped, so pos_ ends right behind the skipped value.
      if (skip_stack_.empty()) return {};
      const bool in_object = skip_stack_.back();
      const char close = in_object ? '}' : ']';
      skip_whitespace();
      if (at_end()) return std::unexpected(error_at_pos(in_object ? kEofObject : kEofList));
      if (byte() == close) {
        ++pos_;
        // The closed container is itself a finished value of the one around it, so the inner loop
        // goes on.
        skip_stack_.pop_back();
        continue;
      }
      if (byte() != ',') {
        return std::unexpected(
            error_at_byte(in_object ? kExpectedObjectCommaOrEnd : kExpectedListCommaOrEnd));
      }
      ++pos_;
      skip_whitespace();
      if (at_end()) return std::unexpected(error_at_pos(kEofValue));
      if (byte() == close) return std::unexpected(error_at_byte(kTrailingComma));
      // The next key and colon are taken here, as the first ones are at the opening brace, so that
      // the outer loop starts at a value.
      if (in_object) {
        if (byte() != '"') return std::unexpected(error_at_byte(kKeyMustBeString));
        if (auto k = string(false); !k) return std::unexpected(std::move(k.error()));
        if (auto s = colon(); !s) return s;
      }
      break;
    }
  }
}

}  // namespace velloquin::json
