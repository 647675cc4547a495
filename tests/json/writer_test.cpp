/*
 * These tests compare JSON text from the Writer, from to_compact_json and to_pretty_json, and from
 * the float and string helpers with exact expected strings. Two small records with
 * write_json_value overloads check that a user type can go wherever a built-in value can, and that
 * hand-made begin, key, member and end calls give the same text. Floats are checked from a table
 * of fixed forms and then by reading back a large number of random values and comparing bits. The
 * last group writes Value trees, which share number and layout rules with the direct calls, and
 * ends with a tree 20,001 arrays deep.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/float_format.hpp"
#include "json/int128.hpp"
#include "json/value.hpp"

namespace velloquin::json {
namespace {

// A settings record as the record writers see it, written through the value hook.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// Three neighbouring fields share one type, so reordering them would still compile while changing
// what the positional initialiser of kGreenKey means.
struct Processing {
  bool enabled = false;
  Rgb target;
  std::uint8_t tolerance = 0;
  std::uint8_t edge_softness = 0;
  std::uint8_t spill_suppression = 0;
};

// Having this overload lets an Rgb be passed to member, or sit inside a vector or an optional. It
// writes one complete, balanced object, so the caller's nesting depth is the same afterwards.
void write_json_value(Writer& w, const Rgb& c) {
  w.begin_object();
  // The channels are std::uint8_t, often a character type, yet they must come out as numbers: 255
  // gives 255, not a one-character string.
  w.member("r", c.r);
  w.member("g", c.g);
  w.member("b", c.b);
  w.end_object();
}

void write_json_value(Writer& w, const Processing& p) {
  w.begin_object();
  w.member("enabled", p.enabled);
  // This call leads to the Rgb overload, which is how the inner object gets its indentation one
  // level deeper in pretty style.
  w.member("target", p.target);
  w.member("tolerance", p.tolerance);
  w.member("edgeSoftness", p.edge_softness);
  w.member("spillSuppression", p.spill_suppression);
  w.end_object();
}

const Processing kGreenKey{true, {0, 255, 0}, 40, 10, 50};

TEST(JsonWriter, RecordInBothStyles) {
  EXPECT_EQ(to_compact_json(kGreenKey),
            R"({"enabled":true,"target":{"r":0,"g":255,"b":0},"tolerance":40,"edgeSoftness":10,)"
            R"("spillSuppression":50})");
  EXPECT_EQ(to_pretty_json(kGreenKey),
            "{\n"
            "  \"enabled\": true,\n"
            "  \"target\": {\n"
            "    \"r\": 0,\n"
            "    \"g\": 255,\n"
            "    \"b\": 0\n"
            "  },\n"
            "  \"tolerance\": 40,\n"
            "  \"edgeSoftness\": 10,\n"
            "  \"spillSuppression\": 50\n"
            "}");
}

// The literals here are plain ints while the record holds std::uint8_t fields, so this also shows
// that the integer's width leaves no trace in the text.
TEST(JsonWriter, StraightLineCallsGiveTheSameTextAsTheValueHook) {
  for (Style style : {Style::compact, Style::pretty}) {
    Writer w(style);
    w.begin_object();
    w.member("enabled", true);
    // key writes just the name; the object begun next becomes its value. The same pattern serves
    // for any container written by hand.
    w.key("target");
    w.begin_object();
    w.member("r", 0);
    w.member("g", 255);
    w.member("b", 0);
    w.end_object();
    w.member("tolerance", 40);
    w.member("edgeSoftness", 10);
    w.member("spillSuppression", 50);
    w.end_object();
    // Depth falls back to zero when the outermost object closes, which shows that each begin call
    // had its end.
    EXPECT_EQ(w.depth(), 0u);
    EXPECT_EQ(w.text(), style == Style::compact ? to_compact_json(kGreenKey) : to_pretty_json(kGreenKey));
  }
}

// A layout that broke the line after every opening bracket would give a bracket, a line feed and a
// bracket here. The member that follows the two empty containers shows that the comma and
// indentation recover afterwards.
TEST(JsonWriter, EmptyContainersHaveNothingBetweenTheBrackets) {
  Writer pretty(Style::pretty);
  pretty.begin_object();
  pretty.member("warnings", std::vector<std::string>{});
  pretty.key("block");
  pretty.begin_object();
  pretty.end_object();
  pretty.member("last", 1);
  pretty.end_object();
  EXPECT_EQ(pretty.text(), "{\n  \"warnings\": [],\n  \"block\": {},\n  \"last\": 1\n}");

  EXPECT_EQ(to_compact_json(std::vector<int>{}), "[]");
  EXPECT_EQ(to_pretty_json(std::vector<int>{}), "[]");
  EXPECT_EQ(to_pretty_json(Value(Object{})), "{}");
  EXPECT_EQ(to_compact_json(Value(Object{{"a", Array{}}, {"b", Object{}}})), R"({"a":[],"b":{}})");
}

// Indentation is two blanks per open container: the list is a member at depth one, so its elements
// stand four blanks deep and its closing bracket two.
TEST(JsonWriter, PrettyListOfTexts) {
  Writer w(Style::pretty);
  w.begin_object();
  w.member("paths", std::vector<std::string>{"a.png", "b.png"});
  w.end_object();
  EXPECT_EQ(w.text(), "{\n  \"paths\": [\n    \"a.png\",\n    \"b.png\"\n  ]\n}");

  // A top-level list (the recent-projects file): elements two blanks deep, no final line feed.
  EXPECT_EQ(to_pretty_json(std::vector<std::string>{"C:\\p\\one.velloquin", "two.velloquin"}),
            "[\n  \"C:\\\\p\\\\one.velloquin\",\n  \"two.velloquin\"\n]");
}

// The empty optionals stand between two present members, so a dropped key or a missing comma would
// show. One of them holds an Rgb, which proves that null is written without a record to hand to
// the hook.
TEST(JsonWriter, AbsentOptionalKeepsItsPlaceAsNull) {
  const std::optional<std::string> none;
  const std::optional<double> fps = 12.5;
  const std::optional<std::uint64_t> count;
  const std::optional<Rgb> colour;
  for (Style style : {Style::compact, Style::pretty}) {
    Writer w(style);
    w.begin_object();
    w.member("first", 1);
    w.member("createdAt", none);
    w.member("fps", fps);
    w.member("count", count);
    w.member("colour", colour);
    w.member("last", 2);
    w.end_object();
    if (style == Style::compact) {
      EXPECT_EQ(w.text(), R"({"first":1,"createdAt":null,"fps":12.5,"count":null,"colour":null,"last":2})");
    } else {
      EXPECT_EQ(w.text(),
                "{\n  \"first\": 1,\n  \"createdAt\": null,\n  \"fps\": 12.5,\n  \"count\": null,\n"
                "  \"colour\": null,\n  \"last\": 2\n}");
    }
  }
}

TEST(JsonWriter, ListsOfRecordsAndMapsOfLists) {
  std::vector<Rgb> colours{{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(to_compact_json(colours), R"([{"r":1,"g":2,"b":3},{"r":4,"g":5,"b":6}])");
  EXPECT_EQ(to_pretty_json(std::vector<Rgb>{{1, 2, 3}}),
            "[\n  {\n    \"r\": 1,\n    \"g\": 2,\n    \"b\": 3\n  }\n]");

  // The initialiser names job-2 first, but std::map iterates in key order, so job-1 leads the
  // output.
  std::map<std::string, std::vector<std::string>> missing{{"job-2", {"b.mp4"}}, {"job-1", {}}};
  EXPECT_EQ(to_compact_json(missing), R"({"job-1":[],"job-2":["b.mp4"]})");
  EXPECT_EQ(to_compact_json(std::map<std::string, std::vector<std::string>>{}), "{}");
}

// The cases sit at the ends of the ranges, where negating a minimum, or treating a one-byte
// integer as a character, would go wrong.
TEST(JsonWriter, IntegersOfEveryWidth) {
  EXPECT_EQ(to_compact_json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(to_compact_json(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(to_compact_json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(to_compact_json(std::uint8_t{255}), "255");
  EXPECT_EQ(to_compact_json(std::int8_t{-128}), "-128");
  EXPECT_EQ(to_compact_json(std::uint32_t{0}), "0");
  EXPECT_EQ(to_compact_json(UInt128{0}), "0");
  EXPECT_EQ(to_compact_json(~UInt128{0}), "340282366920938463463374607431768211455");
  // This is 2^64, the smallest value that needs the upper half of the 128-bit integer.
  EXPECT_EQ(to_compact_json(UInt128{std::numeric_limits<std::uint64_t>::max()} + 1), "18446744073709551616");
  // 10^19 is the largest power of ten that fits in 64 bits, so its square, 10^38, tests printing
  // in pieces: dividing by 10^19 leaves a remainder of 0, or 7 in the second case, which must be
  // padded with zeros to 19 digits.
  const UInt128 ten19 = 10'000'000'000'000'000'000ULL;
  EXPECT_EQ(to_compact_json(ten19 * ten19), "100000000000000000000000000000000000000");
  EXPECT_EQ(to_compact_json(ten19 * ten19 + 7), "100000000000000000000000000000000000007");
  // The bit pattern of 2^127 becomes the lowest Int128. Its magnitude does not fit in Int128, so a
  // printer has to take it as unsigned.
  const Int128 i128_min = static_cast<Int128>(UInt128{1} << 127);
  EXPECT_EQ(to_compact_json(i128_min), "-170141183460469231731687303715884105728");
  EXPECT_EQ(to_compact_json(Int128{-1}), "-1");
}

// One value with its two spellings: writer_form is expected from json_float_text and message_form
// from format_float_for_message. They differ just in the plus sign of a positive exponent, as in
// 1e+16 and 1e16.
struct FloatCase {
  double value;
  const char* writer_form;
  const char* message_form;
};

TEST(JsonFloat, WriterAndMessageForms) {
  const double dmax = std::numeric_limits<double>::max();
  // The smallest positive double is about 4.94e-324, but one digit is enough to identify it, hence
  // 5e-324 in the table.
  const double subnormal = std::numeric_limits<double>::denorm_min();
  // The rows fix both switches of notation: 0.00001 stays plain while 0.000001 becomes 1e-6, and
  // 9.5e15 stays plain while 1e16 takes an exponent. Whole numbers in plain form keep ".0", so
  // 24.0 still reads as a float, and negative zero keeps its sign.
  const FloatCase cases[] = {
      {0.0, "0.0", "0.0"},
      {-0.0, "-0.0", "-0.0"},
      {1.0, "1.0", "1.0"},
      {3.0, "3.0", "3.0"},
      {24.0, "24.0", "24.0"},
      {100.0, "100.0", "100.0"},
      {120.0, "120.0", "120.0"},
      {1920.0, "1920.0", "1920.0"},
      {0.1, "0.1", "0.1"},
      {1.5, "1.5", "1.5"},
      {12.5, "12.5", "12.5"},
      {-2.5, "-2.5", "-2.5"},
      {1234.5, "1234.5", "1234.5"},
      {123456.789, "123456.789", "123456.789"},
      {0.00123, "0.00123", "0.00123"},
      {0.00001, "0.00001", "0.00001"},
      {0.000012345, "0.000012345", "0.000012345"},
      {0.000001, "1e-6", "1e-6"},
      {0.00000015, "1.5e-7", "1.5e-7"},
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {9.5e15, "9500000000000000.0", "9500000000000000.0"},
      {1234567890123.25, "1234567890123.25", "1234567890123.25"},
      {1e16, "1e+16", "1e16"},
      {1.5e20, "1.5e+20", "1.5e20"},
      {1e21, "1e+21", "1e21"},
      {-1e100, "-1e+100", "-1e100"},
      {subnormal, "5e-324", "5e-324"},
      {-subnormal, "-5e-324", "-5e-324"},
      {dmax, "1.7976931348623157e+308", "1.7976931348623157e308"},
      {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_float_text(c.value), c.writer_form) << c.writer_form;
    EXPECT_EQ(format_float_for_message(c.value), c.message_form) << c.message_form;
  }
}

// JSON has no spelling for infinity or NaN. An optional that holds infinity therefore gives the
// same null as an empty one, and a reader cannot tell them apart.
TEST(JsonFloat, NonFiniteIsNull) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Writer w;
  w.begin_array();
  w.value(nan);
  w.value(inf);
  w.value(-inf);
  w.value(std::optional<double>(inf));
  w.value(std::optional<double>());
  w.end_array();
  EXPECT_EQ(w.text(), "[null,null,null,null,null]");
  EXPECT_EQ(to_compact_json(Value(Number::of_float(nan))), "null");
}

// Parses a written float back the way any reader would.
double parse_back(const std::string& text) {
  double parsed = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), parsed);
  EXPECT_EQ(r.ec, std::errc()) << text;
  // Ending at the last character proves that the whole text was a number; from_chars would
  // otherwise stop quietly at the first character it cannot use.
  EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
  return parsed;
}

// The ASSERT macros return from this helper alone, so the calling loops go on to the next value
// after a failure.
void expect_round_trip(double value) {
  const std::string writer_form = json_float_text(value);
  const std::string message_form = format_float_for_message(value);
  // Comparing bits rather than doubles tells -0.0 from 0.0, which compare equal with ==.
  ASSERT_EQ(std::bit_cast<std::uint64_t>(parse_back(writer_form)), std::bit_cast<std::uint64_t>(value))
      << writer_form;
  ASSERT_EQ(std::bit_cast<std::uint64_t>(parse_back(message_form)), std::bit_cast<std::uint64_t>(value))
      << message_form;
  // Plain notation exactly for first-digit exponents -5..15, and a decimal point or an exponent always.
  const int exponent = value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
  const bool has_exponent = writer_form.find('e') != std::string::npos;
  // The asserted ranges leave out exponents -6, -5, 15 and 16, because a rounded log10 can land on
  // the wrong side of a power of ten: for 9999999999999998 it gives 16, though the first digit's
  // exponent is 15.
  if (exponent >= -4 && exponent <= 14) {
    ASSERT_FALSE(has_exponent) << writer_form;
  }
  if (exponent <= -7 || exponent >= 17) {
    ASSERT_TRUE(has_exponent) << writer_form;
  }
  ASSERT_TRUE(has_exponent || writer_form.find('.') != std::string::npos) << writer_form;
  ASSERT_EQ(message_form.find('+'), std::string::npos) << message_form;
}

TEST(JsonFloat, RandomDoublesReadBackBitForBit) {
  // A fixed seed makes the engine yield the same bit patterns on each run, so a failing value can
  // be found again.
  std::mt19937_64 rng(20240611);
  // Arbitrary bit patterns: mostly huge and tiny exponents, subnormals included.
  for (int i = 0; i < 100000; ++i) {
    const double value = std::bit_cast<double>(rng());
    // About one pattern in 2048 has the exponent bits of infinity or NaN. Those are written as
    // null and could not be read back as numbers.
    if (!std::isfinite(value)) continue;
    expect_round_trip(value);
  }
  // Magnitudes around the switch between the two notations.
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  // This range reaches beyond both switches of notation, so each form is tried on either side of
  // them, with alternating signs.
  for (int e = -9; e <= 19; ++e) {
    for (int i = 0; i < 2000; ++i) {
      const double value = mantissa(rng) * std::pow(10.0, e) * (i % 2 == 0 ? 1 : -1);
      expect_round_trip(value);
    }
    // Short digit strings: whole numbers and few-digit fractions at this magnitude.
    for (int k = 1; k <= 99; ++k) expect_round_trip(std::stod(std::to_string(k) + "e" + std::to_string(e)));
  }
}

TEST(JsonString, Escapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"say \"hi\"\\\t\x1b\xc3\xa9", "\"say \\\"hi\\\"\\\\\\t\\u001b\xc3\xa9\""},
      {"C:\\work\\a.png", "\"C:\\\\work\\\\a.png\""},
      {"\t\n\x01", "\"\\t\\n\\u0001\""},
      {"\b\f\r", "\"\\b\\f\\r\""},
      {std::string("\x00\x1f", 2), "\"\\u0000\\u001f\""},
      {"a/b\x7f", "\"a/b\x7f\""},
      {"\xe2\x82\xac \xf0\x9f\x8e\x9e", "\"\xe2\x82\xac \xf0\x9f\x8e\x9e\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    std::string out;
    write_json_string(out, c.text);
    EXPECT_EQ(out, c.json);
  }
  // Keys are escaped like values.
  Writer w;
  w.begin_object();
  w.member("a\"b", "x");
  w.end_object();
  EXPECT_EQ(w.text(), R"({"a\"b":"x"})");
}

// Keys are inserted as zeta, alpha, mid and come out in alphabetical order. The numbers keep their
// class: the largest unsigned 64-bit value is printed exactly, and the float 7.0 does not shrink
// to 7.
TEST(JsonValueTree, SortedObjectsAndEveryNumberClass) {
  Object inner{{"b", Number::of_signed(-3)}, {"a", Number::of_float(7.0)}};
  Object root{{"zeta", Array{Value(nullptr), Value(true), Value("t")}},
              {"alpha", Number::of_unsigned(18446744073709551615ULL)},
              {"mid", Value(std::move(inner))}};
  const Value tree(std::move(root));
  EXPECT_EQ(to_compact_json(tree),
            R"({"alpha":18446744073709551615,"mid":{"a":7.0,"b":-3},"zeta":[null,true,"t"]})");
  EXPECT_EQ(to_pretty_json(tree),
            "{\n  \"alpha\": 18446744073709551615,\n  \"mid\": {\n    \"a\": 7.0,\n    \"b\": -3\n  },\n"
            "  \"zeta\": [\n    null,\n    true,\n    \"t\"\n  ]\n}");
  EXPECT_EQ(to_compact_json(Value(false)), "false");
  EXPECT_EQ(to_pretty_json(Value("x")), "\"x\"");
}

// The tree takes its indentation from the depth the writer is already at: inside the outer array
// its brace stands two blanks deep and its key four.
TEST(JsonValueTree, TreeAsMemberAndElementOfARecordWriter) {
  Writer w(Style::pretty);
  w.begin_array();
  w.value(Value(Object{{"k", Array{Value(Number::of_float(1.5))}}}));
  w.value(Value(nullptr));
  w.end_array();
  EXPECT_EQ(w.text(), "[\n  {\n    \"k\": [\n      1.5\n    ]\n  },\n  null\n]");
}

TEST(JsonValueTree, DeepNestingDoesNotRecurse) {
  constexpr int kDepth = 20000;
  // The innermost array is empty and gets 20,000 wrappers, which is why the expected text has
  // kDepth + 1 brackets on each side.
  Value tree = Array{};
  for (int i = 0; i < kDepth; ++i) {
    Array wrapper;
    // Moving the tree keeps each step cheap; a copy would duplicate all the levels built so far.
    wrapper.push_back(std::move(tree));
    tree = Value(std::move(wrapper));
  }
  // Compact style keeps this text at 40,002 characters. Two blanks per level in pretty style would
  // add roughly 800 million blanks.
  const std::string text = to_compact_json(tree);
  EXPECT_EQ(text, std::string(kDepth + 1, '[') + std::string(kDepth + 1, ']'));
  // Take the tree apart level by level: the tree's own destructor recurses.
  while (tree.is_array() && !tree.as_array().empty()) {
    // The child lives inside the tree, so it is moved to a local first; the assignment that
    // follows can then release the old array without touching its source.
    Value child = std::move(tree.as_array().front());
    tree = std::move(child);
  }
}

}  // namespace
}  // namespace velloquin::json
