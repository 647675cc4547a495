/*
 * Reads records straight from JSON text and checks the values or the exact error with its line and
 * column. Failures pass through error_of, which reduces a result to one comparable string. The
 * first problem met in the text decides the error, so the expected positions also fix the order of
 * the checks.
 */
#include "model/engine/text_reader.hpp"

#include <gtest/gtest.h>

#include "model/engine/sample_records.hpp"

namespace velloquin::model::engine {
namespace {

using namespace test;

// An unexpected success comes back as "ok", so a failed comparison still shows what happened.
std::string error_of(std::string_view text) {
  auto r = from_json_text<Sample>(text);
  return r ? std::string("ok") : r.error().text();
}

TEST(TextReader, ReadsBothFormsStraightFromText) {
  auto r = from_json_text<Sample>(
      R"({"extra":[1,{"deep":[[]]}],"name":"cl\u0069p","count":3,"rate":null,"align":"right","points":[[1,2],{"y":4,"x":3}]})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->name, "clip");
  EXPECT_EQ(r->align, Align::right);
  EXPECT_FALSE(r->rate);
  ASSERT_EQ(r->points.size(), 2u);
  EXPECT_EQ(r->points[1], (Point{3, 4}));
  auto positional = from_json_text<Sample>(R"(["a", 1, 2, "left", []])");
  ASSERT_TRUE(positional) << positional.error().text();
  EXPECT_EQ(positional->rate, 2.0);
}

TEST(TextReader, ErrorsCarryTheirPositions) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Lines and columns count from 1, except column 0 for empty text. In {}x the missing field is
  // noticed at the brace in column 2, before the stray x. The repeated name is reported in column
  // 18, the closing quote of the second key.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"name":"a","count":1,"align":"left","points":[]} x)", "trailing characters at line 1 column 51"},
      {"{}x", "missing field `name` at line 1 column 2"},
      {R"({"name":"a","count":3.0})", "invalid type: floating point `3.0`, expected u32 at line 1 column 23"},
      {R"({"name":"a","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
      {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
      {"{\n\"name\": \"a\",\n\"count\": 1\n}", "missing field `align` at line 4 column 1"},
      {R"({"name":{"x":1}})", "invalid type: map, expected a string at line 1 column 8"},
      {R"({"name":"a","count":1,"align":"Left"})",
       "unknown variant `Left`, expected one of `left`, `center`, `right` at line 1 column 36"},
      {R"(["a", 1, 2])", "invalid length 3, expected struct Sample with 5 elements at line 1 column 11"},
      {R"(["a", 1, 2, "left", [], 9])", "trailing characters at line 1 column 25"},
      {R"(["a", 1, 2, "left", [],])", "trailing comma at line 1 column 24"},
      {R"(7)", "invalid type: integer `7`, expected struct Sample at line 1 column 1"},
      {R"({"points":[[1]]})", "invalid length 1, expected struct Point with 2 elements at line 1 column 14"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(TextReader, StrictRecordsRefuseUnknownKeysAtTheKey) {
  // Column 11 is the closing quote of "zz", so the key is blamed and not its value.
  auto r = from_json_text<Strict>(R"({"a":1,"zz":2})");
  EXPECT_EQ(r.error().text(), "unknown field `zz`, expected `a` or `tail` at line 1 column 11");
  auto tail = from_json_text<Strict>("[7]");
  ASSERT_TRUE(tail) << tail.error().text();
  EXPECT_EQ(tail->a, 7);
}

}  // namespace
}  // namespace velloquin::model::engine
