/*
 * Pins the behaviour of the JSON pull reader, down to the exact text, line and column of its
 * errors. The helpers read_whole and skip_whole send a text through the two main paths: converting
 * it into a tree, or passing over it by grammar alone. Later tests drive a Reader by hand, in the
 * order its calls require: open a container, ask for a key or element, take or skip the value,
 * then ask again until the container closes, and finish. Nesting limits, number classes, string
 * escapes and the error positions that record rules rely on each have their own group.
 */
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "json/parse.hpp"

namespace velloquin::json {
namespace {

using namespace std::string_literals;

// The whole text as one value, read into the argument tree; "ok" or the error text.
std::string read_whole(std::string_view text) {
  // No finish() is needed here, since parse_value itself refuses text after the value.
  auto v = parse_value(text);
  return v ? "ok" : v.error().text();
}

// The whole text as one value, skipped.
std::string skip_whole(std::string_view text) {
  Reader r(text);
  auto s = r.skip_value();
  // finish() is what reports trailing characters, as in "{}x". It runs only after a good skip, so
  // that the first error is the one returned.
  if (s) s = r.finish();
  return s ? "ok" : s.error().text();
}

// One row drives both paths. They share the grammar errors and part where a value would have to be
// converted, which skipping does not do.
struct TextCase {
  std::string text;
  std::string read;  // error text when read, or "ok"
  std::string skip;  // when skipped: empty for the same as `read`
};

// Test names carry the printed text: letters and digits as they are, every other
// byte as _ and two hex digits, so that no test runner mistakes it for syntax.
std::string test_name(std::string_view text) {
  // For example, "[1,]" is shown as "text__5b1_2c_5d". The cut at 48 bytes keeps rows such as the
  // one with 401 digits short, and the empty text still gets a name from the prefix.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "text_";
  // The unsigned type matters: a byte from 0x80 up held in a signed char would be negative, and
  // the shift below would index outside kHex.
  for (const unsigned char ch : text.substr(0, 48)) {
    if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
      shown += static_cast<char>(ch);
    } else {
      shown += '_';
      shown += kHex[ch >> 4];
      shown += kHex[ch & 15];
    }
  }
  return shown;
}

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as TextCase.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << test_name(c.text);
}

// Empty because it only carries the parameter; the texts come from the instantiation below.
class TextErrors : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextErrors, ReadAndSkipReportReasonAndPosition) {
  const TextCase& c = GetParam();
  // Both checks are EXPECT, so a wrong reading does not hide a wrong skip of the same text.
  EXPECT_EQ(read_whole(c.text), c.read) << "read: " << c.text;
  EXPECT_EQ(skip_whole(c.text), c.skip.empty() ? c.read : c.skip) << "skip: " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, TextErrors,
    ::testing::Values(
        TextCase{"", "EOF while parsing a value at line 1 column 0", ""},
        TextCase{"   ", "EOF while parsing a value at line 1 column 3", ""},
        TextCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1", ""},
        TextCase{"/* note */ {}", "expected value at line 1 column 1", ""},
        TextCase{"\f{}", "expected value at line 1 column 1", ""},
        TextCase{"{}x", "trailing characters at line 1 column 3", ""}, TextCase{"{} \r\n\t \n", "ok", ""},
        TextCase{"[]]", "trailing characters at line 1 column 3", ""},
        TextCase{"[1]\n\n]", "trailing characters at line 3 column 1", ""},
        TextCase{"[", "EOF while parsing a list at line 1 column 1", ""},
        TextCase{"[1", "EOF while parsing a list at line 1 column 2", ""},
        TextCase{"[1,", "EOF while parsing a value at line 1 column 3", ""},
        TextCase{"[1,]", "trailing comma at line 1 column 4", ""},
        TextCase{"[1 , ]", "trailing comma at line 1 column 6", ""},
        TextCase{"[1 2]", "expected `,` or `]` at line 1 column 4", ""},
        TextCase{"[\"a\" \"b\"]", "expected `,` or `]` at line 1 column 6", ""},
        TextCase{"[,1]", "expected value at line 1 column 2", ""},
        TextCase{"[1,,2]", "expected value at line 1 column 4", ""},
        TextCase{"{", "EOF while parsing an object at line 1 column 1", ""},
        TextCase{"{\"a\"", "EOF while parsing an object at line 1 column 4", ""},
        TextCase{"{\"a\" 1}", "expected `:` at line 1 column 6", ""},
        TextCase{"{\"a\":", "EOF while parsing a value at line 1 column 5", ""},
        TextCase{"{\"a\":1", "EOF while parsing an object at line 1 column 6", ""},
        TextCase{"{\"a\":1,", "EOF while parsing a value at line 1 column 7", ""},
        TextCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8", ""},
        TextCase{"{1:2}", "key must be a string at line 1 column 2", ""},
        TextCase{"{,}", "key must be a string at line 1 column 2", ""},
        TextCase{"{\"a\":1,2}", "key must be a string at line 1 column 8", ""},
        TextCase{"{\"a\":1,}", "trailing comma at line 1 column 8", ""},
        TextCase{"{\"a\":1}}", "trailing characters at line 1 column 8", ""},
        TextCase{"tru", "EOF while parsing a value at line 1 column 3", ""},
        TextCase{"trux", "expected ident at line 1 column 4", ""},
        TextCase{"fals", "EOF while parsing a value at line 1 column 4", ""},
        TextCase{"nulL", "expected ident at line 1 column 4", ""},
        TextCase{"nan", "expected ident at line 1 column 2", ""},
        TextCase{"NaN", "expected value at line 1 column 1", ""},
        TextCase{"truex", "trailing characters at line 1 column 5", ""},
        TextCase{"01", "invalid number at line 1 column 2", ""},
        TextCase{"-01", "invalid number at line 1 column 3", ""},
        TextCase{"-", "EOF while parsing a value at line 1 column 1", ""},
        TextCase{"-a", "invalid number at line 1 column 2", ""},
        TextCase{"[- 1]", "invalid number at line 1 column 3", ""},
        TextCase{"1.", "EOF while parsing a value at line 1 column 2", ""},
        TextCase{"[1.]", "invalid number at line 1 column 4", ""},
        TextCase{"1.e5", "invalid number at line 1 column 3", ""},
        TextCase{"1e", "EOF while parsing a value at line 1 column 2", ""},
        TextCase{"1e+", "EOF while parsing a value at line 1 column 3", ""},
        TextCase{"1e+x", "invalid number at line 1 column 4", ""},
        TextCase{"1x", "trailing characters at line 1 column 2", ""},
        TextCase{"+1", "expected value at line 1 column 1", ""},
        TextCase{".5", "expected value at line 1 column 1", ""},
        // Range is a matter of conversion: a skipped number is never converted.
        TextCase{"1e400", "number out of range at line 1 column 5", "ok"},
        TextCase{"[-1e400]", "number out of range at line 1 column 7", "ok"},
        TextCase{"1" + std::string(400, '0'), "number out of range at line 1 column 401", "ok"},
        TextCase{"\"abc", "EOF while parsing a string at line 1 column 4", ""},
        TextCase{"\"a\x01\"",
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3", ""},
        TextCase{"\"a\tb\"",
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3", ""},
        TextCase{"\"\\x\"", "invalid escape at line 1 column 3", ""},
        TextCase{"\"\\u12G4\"", "invalid escape at line 1 column 6", ""},
        TextCase{"\"\\u12", "EOF while parsing a string at line 1 column 5", ""},
        TextCase{"\"\\", "EOF while parsing a string at line 1 column 2", ""},
        // Surrogates and UTF-8 belong to converting a string; a skipped one is only scanned.
        TextCase{"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7", "ok"},
        TextCase{"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8", "ok"},
        TextCase{"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9", "ok"},
        TextCase{"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13", "ok"},
        TextCase{"\"\\uD800", "EOF while parsing a string at line 1 column 7", ""},
        TextCase{"\"\xC3\"", "invalid unicode code point at line 1 column 3", "ok"},
        TextCase{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5", "ok"},
        TextCase{"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4", "ok"},
        TextCase{"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 6", "ok"},
        TextCase{"{\"\xFF\":1}", "invalid unicode code point at line 1 column 4", "ok"},
        TextCase{"{\n  \"a\": 1,\n  \"b\": [true,\n    false],\n  \"c\": x\n}",
                 "expected value at line 5 column 8", ""},
        TextCase{"[1,\r\n2 3]", "expected `,` or `]` at line 2 column 3", ""},
        TextCase{"\n\n", "EOF while parsing a value at line 3 column 0", ""}));

// nested(2, "1") gives "[[1]]"; a depth of 0 gives the inner text alone.
std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(ReaderNesting, OneHundredTwentySevenOpenContainersAreTheLimit) {
  EXPECT_EQ(read_whole(nested(127)), "ok");
  // The object counts like an array: 126 brackets and one brace make 127.
  EXPECT_EQ(read_whole(nested(126, "{\"a\":1}")), "ok");
  EXPECT_EQ(read_whole(nested(128)), "recursion limit exceeded at line 1 column 128");
  // An empty container needs its unit as well, so the brace at column 128 is refused although it
  // would close at once.
  EXPECT_EQ(read_whole(nested(127, "{}")), "recursion limit exceeded at line 1 column 128");
  // Closed containers give their unit back.
  std::string siblings = "[" + nested(126) + "," + nested(126) + "]";
  // The outer array and 126 inside it reach 127 twice. If closing gave nothing back, the second
  // element would start with the budget already spent.
  EXPECT_EQ(read_whole(siblings), "ok");
}

TEST(ReaderNesting, SkippedValuesNestWithoutLimitOrRecursion) {
  // A skip that called itself for each level would need 100,000 nested calls here, so open
  // containers must be tracked without the call stack.
  EXPECT_EQ(skip_whole(nested(100'000)), "ok");
  // The message says "list", so the skip has to know which kind of container is innermost when the
  // text ends.
  EXPECT_EQ(skip_whole(std::string(100'000, '[')), "EOF while parsing a list at line 1 column 100000");

  // Inside a record that is being read, an ignored member may nest to any depth.
  const std::string text = "{\"ignored\":" + nested(100'000, "{\"k\":{}}") + ",\"x\":1}";
  Reader r(text);
  ASSERT_TRUE(r.begin_object());
  auto key = r.next_key();
  // next_key has three outcomes: an error, a key, or an empty result at the closing brace. Both
  // levels are tested before the key itself is used.
  ASSERT_TRUE(key && *key);
  EXPECT_EQ(**key, "ignored");
  // The skip must end right after the ignored value, or the next key would not be found.
  ASSERT_TRUE(r.skip_value());
  key = r.next_key();
  ASSERT_TRUE(key && *key);
  EXPECT_EQ(**key, "x");
  // No separate call passes the colon; reading the value does.
  auto n = r.read_number();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, Number::of_unsigned(1));
  key = r.next_key();
  ASSERT_TRUE(key);
  // Success with no key means the object has been closed, which finish() needs.
  EXPECT_FALSE(*key);
  EXPECT_TRUE(r.finish());
}

TEST(ReaderNesting, BudgetedSkippedValuesCountLikeReadOnes) {
  const auto skip_budgeted = [](std::string_view text) {
    // The mode is chosen when the reader is made. Without the second argument, as in skip_whole,
    // skipped containers are not counted.
    Reader r(text, SkippedNesting::budgeted);
    auto s = r.skip_value();
    if (s) s = r.finish();
    return s ? "ok" : s.error().text();
  };
  EXPECT_EQ(skip_budgeted(nested(127)), "ok");
  EXPECT_EQ(skip_budgeted(nested(128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(skip_budgeted(nested(127, "{}")), "recursion limit exceeded at line 1 column 128");
  // Skipped containers also give their units back: the peak is 1 + 126, reached twice.
  EXPECT_EQ(skip_budgeted("[" + nested(126) + "," + nested(126) + "]"), "ok");

  // Under a record being read, the open containers around the skipped value count too.
  for (const auto& [depth, expected] : {std::pair<std::size_t, std::string>{126, "ok"},
                                        {127, "recursion limit exceeded at line 1 column 138"}}) {
    // The text before the brackets is 11 bytes long, so the 127th bracket is at column 138. The
    // record's own brace makes it the 128th container, while a depth of 126 just fits.
    const std::string text = "{\"ignored\":" + nested(depth) + "}";
    Reader r(text, SkippedNesting::budgeted);
    ASSERT_TRUE(r.begin_object());
    auto key = r.next_key();
    ASSERT_TRUE(key && *key);
    auto s = r.skip_value();
    // The record's closing brace is still unread here, since only the skip is being tested.
    EXPECT_EQ(s ? "ok" : s.error().text(), expected) << depth;
  }
}

TEST(ReaderNesting, CommandPayloadOfHundredThousandBracketsIsRefused) {
  const std::string payload(100'000, '[');
  auto value = parse_value(payload);
  ASSERT_FALSE(value);
  // The limit stops the reading at the 128th bracket, long before the missing closing brackets
  // could be noticed.
  EXPECT_EQ(value.error().text(), "recursion limit exceeded at line 1 column 128");
  auto buffered = parse_buffered(payload);
  ASSERT_FALSE(buffered);
  EXPECT_EQ(buffered.error().text(), "recursion limit exceeded at line 1 column 128");
  // The second brace stands where a key must be, so this fails on grammar before nesting comes
  // into it.
  EXPECT_EQ(read_whole(std::string(50'000, '{')), "key must be a string at line 1 column 2");
  std::string objects;
  for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
  // Each opening takes 5 bytes, so 127 of them fill 635 columns and the next brace is at column
  // 636.
  EXPECT_EQ(read_whole(objects), "recursion limit exceeded at line 1 column 636");
}

TEST(ReaderStrings, NonUtf8IsRefusedOnlyWhereTheStringIsRead) {
  const std::string text = "{\"ignored\": \"\xFF\xFE\", \"read\": \"\xFF\xFE\"}";
  Reader r(text);
  ASSERT_TRUE(r.begin_object());
  ASSERT_TRUE(r.next_key());
  // The same two bytes pass here because a skipped string is only scanned for its end.
  EXPECT_TRUE(r.skip_value());
  ASSERT_TRUE(r.next_key());
  auto s = r.read_string();
  ASSERT_FALSE(s);
  // Column 30 is the closing quote of the second string; its bad bytes are at 28 and 29.
  EXPECT_EQ(s.error().text(), "invalid unicode code point at line 1 column 30");
}

// The expected number is built with the factory for its class, so a row states both the value and
// how it must be classed.
struct NumberCase {
  std::string text;
  Number expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << test_name(c.text);
}

class NumberClasses : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberClasses, AreClassedAsRead) {
  const NumberCase& c = GetParam();
  Reader r(c.text);
  auto n = r.read_number();
  ASSERT_TRUE(n) << c.text << ": " << n.error().text();
  // The fields are compared one by one, so a failure names the one that differs.
  EXPECT_EQ(n->cls, c.expected.cls) << c.text;
  EXPECT_EQ(n->u, c.expected.u) << c.text;
  EXPECT_EQ(n->i, c.expected.i) << c.text;
  EXPECT_EQ(n->f, c.expected.f) << c.text;
  // -0.0 equals 0.0 under ==, so the sign needs a check of its own for rows such as "-0" and
  // "-1e-400".
  EXPECT_EQ(std::signbit(n->f), std::signbit(c.expected.f)) << c.text;
  EXPECT_TRUE(r.finish()) << c.text;
}

// An integer is unsigned up to 2^64 - 1, or signed down to -2^63 when negative; one step past
// either end makes it floating. "-0" is floating because an integer would lose the sign. A
// fraction or exponent makes a number floating even when its value is whole, as with "3.0" and
// "1e2". A value too small for a double becomes a zero with its sign kept, unlike one too large,
// which is an error. A zero with a huge exponent is still zero.
INSTANTIATE_TEST_SUITE_P(
    Classes, NumberClasses,
    ::testing::Values(NumberCase{"0", Number::of_unsigned(0)}, NumberCase{"7", Number::of_unsigned(7)},
                      NumberCase{"18446744073709551615", Number::of_unsigned(18446744073709551615ULL)},
                      NumberCase{"18446744073709551616", Number::of_float(18446744073709551616.0)},
                      NumberCase{"-1", Number::of_signed(-1)},
                      NumberCase{"-9223372036854775808", Number::of_signed(INT64_MIN)},
                      NumberCase{"-9223372036854775809", Number::of_float(-9223372036854775809.0)},
                      NumberCase{"-0", Number::of_float(-0.0)}, NumberCase{"-0.0", Number::of_float(-0.0)},
                      NumberCase{"3.0", Number::of_float(3.0)}, NumberCase{"1e2", Number::of_float(100.0)},
                      NumberCase{"1E+2", Number::of_float(100.0)},
                      NumberCase{"25e-2", Number::of_float(0.25)}, NumberCase{"0.1", Number::of_float(0.1)},
                      NumberCase{"1.7976931348623157e308", Number::of_float(1.7976931348623157e308)},
                      NumberCase{"5e-324", Number::of_float(5e-324)},
                      NumberCase{"1e-400", Number::of_float(0.0)},
                      NumberCase{"-1e-400", Number::of_float(-0.0)},
                      NumberCase{"123456789012345678901234567890", Number::of_float(1.2345678901234568e29)},
                      NumberCase{"0e999999999999999999999", Number::of_float(0.0)}));

// Integers beyond 64 bits are floats, but keep their exact value for the one member type
// that takes them, as far as 128 bits reach.
TEST(NumberClasses, WholeNumbersBeyondSixtyFourBitsKeepTheirExactValue) {
  // A number that cannot be read is recorded as a failure and replaced by a default Number, since
  // a lambda that returns a value cannot use ASSERT_.
  const auto read = [](std::string_view text) {
    Reader r(text);
    auto n = r.read_number();
    EXPECT_TRUE(n) << text;
    return n ? *n : Number{};
  };
  // These are 2^64, the first value past 64 bits, then 2^100, and 2^128 - 1, the largest that
  // UInt128 holds.
  const std::pair<std::string_view, UInt128> exact[] = {
      {"18446744073709551616", UInt128{1} << 64},
      {"1267650600228229401496703205376", UInt128{1} << 100},
      {"340282366920938463463374607431768211455", ~UInt128{0}},
  };
  for (const auto& [text, value] : exact) {
    const Number n = read(text);
    // The class stays floating although the exact value is known, so code that looks only at the
    // class sees an ordinary float.
    EXPECT_EQ(n.cls, NumberClass::floating) << text;
    EXPECT_EQ(n.wide, WideInteger::exact) << text;
    EXPECT_TRUE(n.wide_value() == value) << text;
  }
  // This is 2^128, one more than the last exact value above.
  EXPECT_EQ(read("340282366920938463463374607431768211456").wide, WideInteger::beyond);
  EXPECT_EQ(read(std::string(300, '9')).wide, WideInteger::beyond);
  // Nothing wide is kept for a value that fits in 64 bits, for a negative one, or for one written
  // with a fraction or exponent, even where its value is exactly 2^64.
  for (std::string_view text : {"18446744073709551615", "-18446744073709551616", "18446744073709551616.0",
                                "18446744073709551616e0", "1e20"}) {
    EXPECT_EQ(read(text).wide, WideInteger::none) << text;
  }
}

// What a reader of a file names in its out-of-range error: the integer as it was written.
TEST(NumberClasses, IntegersBeyondSixtyFourBitsKeepTheirText) {
  const auto text_of = [](std::string_view text) -> std::optional<std::string> {
    Reader r(text);
    auto n = r.read_number();
    EXPECT_TRUE(n) << text;
    // A number without kept text gives the same empty result as one that failed to read; the
    // EXPECT above tells the two apart.
    if (!n || !n->integer_text) return std::nullopt;
    return *n->integer_text;
  };
  // The text goes further than the exact value does: it is kept for negative integers and for
  // those past 128 bits too.
  for (std::string_view text :
       {"18446744073709551616", "-18446744073709551616", "-9223372036854775809",
        "340282366920938463463374607431768211456", "123456789012345678901234567890123456789012345678901"}) {
    EXPECT_EQ(text_of(text), std::string(text)) << text;
  }
  // The first two are the outermost integers that still fit in 64 bits. "-0" is floating but not
  // too large, and the forms with a fraction or exponent are not integers as written.
  for (std::string_view text : {"18446744073709551615", "-9223372036854775808", "-0", "0",
                                "18446744073709551616.0", "18446744073709551616e0", "1e20", "-1.5"}) {
    EXPECT_EQ(text_of(text), std::nullopt) << text;
  }
  // A copy shares it; it takes no part in equality.
  Reader r("18446744073709551616");
  const Number read = *r.read_number();
  const Number copy = read;
  EXPECT_EQ(copy.integer_text, read.integer_text);
  // The right side is built from the two values with no source text given, so the comparison holds
  // only if equality leaves the text out.
  EXPECT_EQ(copy, Number::of_wide_integer(18446744073709551616.0, UInt128{1} << 64));
}

TEST(ReaderStrings, EscapesAreResolved) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"caf\xC3\xA9 \\n\"", "caf\xC3\xA9 \n"},
      {"\"\x7F\"", "\x7F"},
  };
  for (const auto& [text, expected] : cases) {
    Reader r(text);
    auto s = r.read_string();
    ASSERT_TRUE(s) << text << ": " << s.error().text();
    EXPECT_EQ(*s, expected) << text;
  }
}

TEST(ReaderStrings, KeysMatchAfterEscapesAreResolved) {
  Reader r(R"({"\u0066ormat": 1})");
  ASSERT_TRUE(r.begin_object());
  auto key = r.next_key();
  ASSERT_TRUE(key && *key);
  EXPECT_EQ(**key, "format");
}

TEST(ReaderStrings, BytesOfAByteSpanAreReadAsText) {
  const std::vector<std::uint8_t> bytes = {'"', 0xC3, 0xA9, '"'};
  // The bytes outside ASCII check that the span is taken as UTF-8 text as it stands.
  Reader r{std::span<const std::uint8_t>(bytes)};
  auto s = r.read_string();
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, "\xC3\xA9");
}

// The record engine's view of the reader: positions of errors raised by record rules.
TEST(ReaderRecords, MissingFieldStandsJustPastTheClosingBrace) {
  Reader r("{\n  \"a\": 1\n}  ");
  ASSERT_TRUE(r.begin_object());
  auto key = r.next_key();
  ASSERT_TRUE(key && *key);
  ASSERT_TRUE(r.read_number());
  // This call takes the closing brace, which moves the position that error_here reports.
  key = r.next_key();
  ASSERT_TRUE(key);
  ASSERT_FALSE(*key);
  EXPECT_EQ(r.error_here("missing field `b`").text(), "missing field `b` at line 3 column 1");
  EXPECT_TRUE(r.finish());
}

TEST(ReaderRecords, DuplicateKeyStandsJustPastTheKey) {
  Reader r(R"({"x":1,"x":2})");
  ASSERT_TRUE(r.begin_object());
  ASSERT_TRUE(r.next_key());
  ASSERT_TRUE(r.read_number());
  // The reader hands out a repeated key like any other; refusing it is left to the caller.
  auto key = r.next_key();
  ASSERT_TRUE(key && *key);
  // The second key covers columns 8 to 10. Its colon is not yet taken, so the error stands at the
  // key's closing quote.
  EXPECT_EQ(r.error_here("duplicate field `x`").text(), "duplicate field `x` at line 1 column 10");
}

TEST(ReaderRecords, ColonIsCheckedWhenTheValueIsReached) {
  Reader r(R"({"a" 1})");
  ASSERT_TRUE(r.begin_object());
  ASSERT_TRUE(r.next_key());
  // next_key succeeded although the colon is missing. Peeking at the value is what looks for it,
  // and finds the 1 at column 6 instead.
  auto kind = r.peek();
  ASSERT_FALSE(kind);
  EXPECT_EQ(kind.error().text(), "expected `:` at line 1 column 6");
}

TEST(ReaderRecords, UnexpectedScalarsAreReadAndContainersLeftInPlace) {
  Reader r(R"({"a": "str", "b": [1, {"c": 1}]})");
  ASSERT_TRUE(r.begin_object());
  ASSERT_TRUE(r.next_key());
  auto found = r.read_unexpected();
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, Value("str"));
  // The string has been read, so the position is its closing quote at column 11.
  EXPECT_EQ(r.error_here("invalid type").column, 11u);

  ASSERT_TRUE(r.next_key());
  ASSERT_TRUE(r.begin_array());
  // has_next_element has to come before each element, as it also deals with the comma between
  // them.
  ASSERT_TRUE(*r.has_next_element());
  ASSERT_TRUE(r.skip_value());
  ASSERT_TRUE(*r.has_next_element());
  found = r.read_unexpected();
  ASSERT_TRUE(found);
  // The result tells the kind of container although its brace has not been taken; the column below
  // shows this, as the brace is at 23.
  EXPECT_TRUE(found->is_object());
  EXPECT_EQ(r.error_here("invalid type").column, 22u);  // just before the brace

  // A malformed scalar reports its own syntax error, not a type error.
  Reader bad(R"(["\q"])");
  ASSERT_TRUE(bad.begin_array());
  ASSERT_TRUE(*bad.has_next_element());
  auto broken = bad.read_unexpected();
  ASSERT_FALSE(broken);
  // Column 4 is the letter after the backslash.
  EXPECT_EQ(broken.error().text(), "invalid escape at line 1 column 4");
}

// A record of `fields` members read from its array form, every element a number.
std::string read_fixed(std::string_view text, int fields) {
  Reader r(text);
  // Each step returns the text of its own error at once, so the result shows which call refused
  // the input.
  if (auto s = r.begin_array(); !s) return s.error().text();
  for (int i = 0; i < fields; ++i) {
    auto more = r.has_next_element();
    if (!more) return more.error().text();
    // The array closed early; `i` is the number of elements read so far.
    if (!*more) return r.error_here("invalid length " + std::to_string(i)).text();
    if (auto n = r.read_number(); !n) return n.error().text();
  }
  // After the last field this takes the place of another has_next_element: it accepts only the
  // closing bracket.
  if (auto s = r.end_fixed_array(); !s) return s.error().text();
  if (auto s = r.finish(); !s) return s.error().text();
  return "ok";
}

TEST(ReaderRecords, ArrayFormEndsAfterItsLastField) {
  EXPECT_EQ(read_fixed("[1, 2]", 2), "ok");
  // Column 6 is the 3: the comma before it is passed before the surplus element is refused.
  EXPECT_EQ(read_fixed("[1,2,3]", 2), "trailing characters at line 1 column 6");
  EXPECT_EQ(read_fixed("[1,2,]", 2), "trailing comma at line 1 column 6");
  EXPECT_EQ(read_fixed("[1,2 3]", 2), "trailing characters at line 1 column 6");
  // The text ends after the comma, yet the message is about trailing characters, not the end of
  // input as in the next case, where no comma follows the 2.
  EXPECT_EQ(read_fixed("[1,2,", 2), "trailing characters at line 1 column 5");
  EXPECT_EQ(read_fixed("[1,2", 2), "EOF while parsing a list at line 1 column 4");
  // The closing bracket has already been taken when the length is found to be wrong, hence column
  // 3.
  EXPECT_EQ(read_fixed("[1]", 2), "invalid length 1 at line 1 column 3");
  // The array itself is fine here; the error comes from finish().
  EXPECT_EQ(read_fixed("[1,2] x", 2), "trailing characters at line 1 column 7");
}

TEST(ReaderRecords, ErrorsAtSavedPositions) {
  Reader r("{\"a\":\n1}");
  ASSERT_TRUE(r.begin_object());
  const std::size_t after_brace = r.offset();
  ASSERT_TRUE(r.next_key());
  ASSERT_TRUE(r.read_number());
  EXPECT_EQ(r.error_here("here").text(), "here at line 2 column 1");
  EXPECT_EQ(r.error_at(after_brace, "there").text(), "there at line 1 column 1");
  // The object's closing brace is still unread, so one container stays open.
  EXPECT_EQ(r.open_containers(), 1u);
}

}  // namespace
}  // namespace velloquin::json
