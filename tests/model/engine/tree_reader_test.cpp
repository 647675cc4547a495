/*
 * Feeds in-memory JSON values to the record reader and checks the resulting fields or the exact
 * error, which here is plain text without a position. Most cases copy a valid object, spoil one
 * part and pass it through error_of. A second group parses text into a buffered tree first and
 * reads records from that, which shows where the two paths differ in order, repeated keys and
 * length messages.
 */
#include "model/engine/tree_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/engine/sample_records.hpp"

namespace velloquin::model::engine {
namespace {

using json::Array;
using json::Number;
using json::Object;
using json::Value;
using namespace test;

Value u(std::uint64_t v) {
  return Value(Number::of_unsigned(v));
}
Value i(std::int64_t v) {
  return Value(Number::of_signed(v));
}
Value f(double v) {
  return Value(Number::of_float(v));
}

// Valid in every field, so a test that changes one entry knows where an error comes from. The
// points list holds one object and one array to cover both forms of a nested record.
Object good_sample() {
  return Object{{"name", Value("clip")},
                {"count", u(3)},
                {"rate", f(2.5)},
                {"align", Value("center")},
                {"points", Value(Array{Value(Object{{"x", i(-1)}, {"y", u(2)}}), Value(Array{u(5), u(6)})})}};
}

std::string error_of(const Value& v) {
  auto r = from_value<Sample>(v);
  return r ? std::string("ok") : r.error();
}

TEST(ValueReader, ReadsObjectAndPositionalForms) {
  auto r = from_value<Sample>(Value(good_sample()));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "clip");
  EXPECT_EQ(r->count, 3u);
  EXPECT_EQ(r->rate, 2.5);
  EXPECT_EQ(r->align, Align::center);
  ASSERT_EQ(r->points.size(), 2u);
  EXPECT_EQ(r->points[0], (Point{-1, 2}));
  EXPECT_EQ(r->points[1], (Point{5, 6}));

  // The null in third place stands for an empty rate; the array form still needs an element there.
  auto positional =
      from_value<Sample>(Value(Array{Value("clip"), u(3), Value(nullptr), Value("right"), Value(Array{})}));
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_FALSE(positional->rate);
  EXPECT_EQ(positional->align, Align::right);
}

TEST(ValueReader, ErrorTexts) {
  struct Case {
    const char* key;
    Value value;
    const char* error;
  };
  // Integer fields refuse 3.0 although it is whole, and 4294967296 is one past the largest u32. An
  // enum may also be an object with a single key whose value is null, so {"left": null} passes
  // while {"left": 1} and {} fail. Too few and too many array elements give different length
  // messages.
  const Case cases[] = {
      {"count", f(3.0), "invalid type: floating point `3.0`, expected u32"},
      {"count", i(-1), "invalid value: integer `-1`, expected u32"},
      {"count", u(4294967296), "invalid value: integer `4294967296`, expected u32"},
      {"count", Value("7"), "invalid type: string \"7\", expected u32"},
      {"name", Value(nullptr), "invalid type: null, expected a string"},
      {"name", Value(true), "invalid type: boolean `true`, expected a string"},
      {"name", Value("a\"b\\c"), "ok"},
      {"rate", Value("x"), "invalid type: string \"x\", expected f64"},
      {"align", Value("Left"), "unknown variant `Left`, expected one of `left`, `center`, `right`"},
      {"align", Value(Object{{"left", Value(nullptr)}}), "ok"},
      {"align", Value(Object{{"left", u(1)}}), "invalid type: integer `1`, expected unit"},
      {"align", Value(Object{}), "invalid value: map, expected map with a single key"},
      {"align", u(0), "invalid type: integer `0`, expected string or map"},
      {"points", Value(Object{}), "invalid type: map, expected a sequence"},
      {"points", Value(Array{Value(Array{u(1)})}), "invalid length 1, expected struct Point with 2 elements"},
      {"points", Value(Array{Value(Array{u(1), u(2), u(3)})}),
       "invalid length 3, expected fewer elements in array"},
      {"points", Value(Array{Value("p")}), "invalid type: string \"p\", expected struct Point"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps one spoiled field from leaking into the next.
    Object o = good_sample();
    o[c.key] = c.value;
    EXPECT_EQ(error_of(Value(o)), c.error) << c.key;
  }
}

TEST(ValueReader, SmallestKeyFailsFirstThenMissingInDeclarationOrder) {
  Object o = good_sample();
  // Both values are wrong, but only the error for count, which sorts before points, is returned.
  o["count"] = Value("bad");
  o["points"] = Value("bad");
  EXPECT_EQ(error_of(Value(o)), "invalid type: string \"bad\", expected u32");

  // align sorts before name, yet name is reported because missing fields are looked for in
  // declaration order.
  Object missing = good_sample();
  missing.erase("name");
  missing.erase("align");
  EXPECT_EQ(error_of(Value(missing)), "missing field `name`");
  // A bad value that is present wins over the two fields still missing, so values are read before
  // absence is checked.
  missing["points"] = u(1);
  EXPECT_EQ(error_of(Value(missing)), "invalid type: integer `1`, expected a sequence");

  Object no_rate = good_sample();
  // rate is optional, so dropping its key is no error, unlike name and align above.
  no_rate.erase("rate");
  EXPECT_FALSE(from_value<Sample>(Value(no_rate))->rate);
}

TEST(ValueReader, WrongKindAndShortArrays) {
  EXPECT_EQ(error_of(u(1)), "invalid type: integer `1`, expected struct Sample");
  EXPECT_EQ(error_of(Value(Array{Value("clip"), u(3)})),
            "invalid length 2, expected struct Sample with 5 elements");
  // An element error comes before the length error.
  EXPECT_EQ(error_of(Value(Array{u(5)})), "invalid type: integer `5`, expected a string");
}

TEST(ValueReader, StrictRecordsAndDefaultedTail) {
  // The key b is refused although a was already valid, and the message lists the names the record
  // does accept.
  auto unknown = from_value<Strict>(Value(Object{{"a", u(1)}, {"b", u(2)}}));
  EXPECT_EQ(unknown.error(), "unknown field `b`, expected `a` or `tail`");
  auto short_array = from_value<Strict>(Value(Array{u(7)}));
  ASSERT_TRUE(short_array) << short_array.error();
  EXPECT_EQ(short_array->a, 7);
  EXPECT_FALSE(short_array->tail);
  EXPECT_EQ(from_value<Strict>(Value(Array{})).error(),
            "invalid length 0, expected struct Strict with 2 elements");
  // 256 is one past the largest u8, so it is refused instead of wrapping to 0.
  EXPECT_EQ(from_value<Strict>(Value(Object{{"a", u(256)}})).error(),
            "invalid value: integer `256`, expected u8");
}

TEST(ValueReader, FloatsTakeAnyNumber) {
  Object o = good_sample();
  // Signed and unsigned integers both convert to double, whereas an integer field takes no float.
  o["rate"] = i(-3);
  EXPECT_EQ(from_value<Sample>(Value(o))->rate, -3.0);
  o["rate"] = u(7);
  EXPECT_EQ(from_value<Sample>(Value(o))->rate, 7.0);
}

}  // namespace
}  // namespace velloquin::model::engine

#include "json/parse.hpp"

namespace velloquin::model::engine {
namespace {

// The "parse: " prefix keeps a syntax error in a case text from passing as a reader error.
std::string buffered_error_of(std::string_view text) {
  auto tree = json::parse_buffered(text);
  if (!tree) return "parse: " + tree.error().text();
  auto r = from_buffered<test::Sample>(*tree);
  return r ? std::string("ok") : r.error();
}

TEST(BufferedReader, KeepsTheTextsOrderAndRepeats) {
  struct Case {
    const char* text;
    const char* error;
  };
  // points stands first in its text and so fails first, although name is declared earlier. The
  // repeated name error has no "parse: " prefix, which shows that the buffered tree keeps both
  // entries and the record reader rejects them. For an enum written as an object, {} is accepted
  // as the unit value but [] is not.
  const Case cases[] = {
      {R"({"name":"a","count":1,"align":"left","points":[]})", "ok"},
      {R"({"name":"a","count":1,"align":{"left":{}},"points":[]})", "ok"},
      {R"({"name":"a","count":1,"align":{"left":[]},"points":[]})", "invalid type: sequence, expected unit"},
      {R"({"points":7,"name":1})", "invalid type: integer `7`, expected a sequence"},
      {R"({"name":"a","name":"b"})", "duplicate field `name`"},
      {R"({"name":"a","count":1,"align":"left","points":[[1,2,3]]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"(["a",1,null,"left",[],0])", "invalid length 6, expected 5 elements in sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(buffered_error_of(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace velloquin::model::engine
