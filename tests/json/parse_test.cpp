/*
 * Checks the two trees that JSON text can be parsed into. parse_value builds a tree whose objects
 * are sorted by key and hold one value per key, while parse_buffered keeps members in text order
 * with their repeats. Both are held to the same nesting limit and the same UTF-8 check, and
 * read_buffered takes its value from the middle of a text that a Reader has already begun.
 */
#include "json/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velloquin::json {
namespace {

std::vector<std::string> keys_of(const Object& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object) keys.push_back(key);
  return keys;
}

TEST(ArgumentTree, RepeatedKeysKeepTheLastValueAndKeysRunInByteOrder) {
  auto v =
      parse_value(R"({"b": 1, "a": {"y": true, "x": null}, "\u00e9": "e", "Z": [], "b": 3, "é": "last"})");
  ASSERT_TRUE(v) << v.error().text();
  ASSERT_TRUE(v->is_object());
  const Object& o = v->as_object();
  EXPECT_EQ(keys_of(o), (std::vector<std::string>{"Z", "a", "b", "\xC3\xA9"}));
  EXPECT_EQ(o.at("b"), Value(Number::of_unsigned(3)));
  EXPECT_EQ(o.at("\xC3\xA9"), Value("last"));
  EXPECT_EQ(keys_of(o.at("a").as_object()), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(o.at("Z").as_array().empty());
}

TEST(ArgumentTree, EveryValueOfARepeatedKeyMustStillBeWellFormed) {
  auto v = parse_value("{\"a\": \"\xFF\", \"a\": 1}");
  ASSERT_FALSE(v);
  // The bad byte is at column 8; the error stands at the closing quote, column 9. The later good
  // value for "a" does not excuse the first.
  EXPECT_EQ(v.error().text(), "invalid unicode code point at line 1 column 9");
}

TEST(ArgumentTree, ScalarsAndArraysKeepTheirOrderAndClasses) {
  auto v = parse_value(R"([null, true, false, -2, 2, 2.5, "s", [[]]])");
  ASSERT_TRUE(v);
  // The sign and the form of a number choose its class: -2 is signed, 2 unsigned and 2.5 floating.
  const Array expected = {Value(),
                          Value(true),
                          Value(false),
                          Value(Number::of_signed(-2)),
                          Value(Number::of_unsigned(2)),
                          Value(Number::of_float(2.5)),
                          Value("s"),
                          Value(Array{Value(Array{})})};
  EXPECT_EQ(*v, Value(expected));
}

TEST(BufferedTree, MembersStayInTextOrderWithRepeats) {
  auto b = parse_buffered(R"({"b": 1, "a": [2, {"z": 0, "z": 1}], "b": "again"})");
  ASSERT_TRUE(b) << b.error().text();
  const BufferedObject& o = b->as_object();
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0], (BufferedMember{"b", Buffered(Number::of_unsigned(1))}));
  EXPECT_EQ(o[1].key, "a");
  EXPECT_EQ(o[2], (BufferedMember{"b", Buffered("again")}));
  const BufferedArray& a = o[1].value.as_array();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], Buffered(Number::of_unsigned(2)));
  const BufferedObject& inner = a[1].as_object();
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[0], (BufferedMember{"z", Buffered(Number::of_unsigned(0))}));
  EXPECT_EQ(inner[1], (BufferedMember{"z", Buffered(Number::of_unsigned(1))}));
}

TEST(BufferedTree, IsReadFromTheCurrentPositionUnderTheSameBudget) {
  // A document envelope opens one object; a member buffered inside it may hold 126 more.
  const std::string ok = "{\"body\":" + std::string(126, '[') + std::string(126, ']') + "}";
  // The envelope's opening takes 8 bytes, so the 127th bracket is at column 8 + 127 = 135, and
  // with the envelope's brace it is the 128th open container.
  const std::string deep = "{\"body\":" + std::string(127, '[') + std::string(127, ']') + "}";
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {ok, "ok"}, {deep, "recursion limit exceeded at line 1 column 135"}}) {
    Reader r(text);
    ASSERT_TRUE(r.begin_object());
    // The key has to be taken first: read_buffered starts at the value that follows it.
    ASSERT_TRUE(r.next_key());
    auto body = read_buffered(r);
    EXPECT_EQ(body ? std::string("ok") : body.error().text(), expected);
  }
}

TEST(BufferedTree, StringsAreCheckedForUtf8WhenBuffered) {
  auto b = parse_buffered("{\"extra\": \"\xC3\x28\"}");
  ASSERT_FALSE(b);
  // 0x28 cannot continue the sequence that 0xC3 begins. As above, the position is that of the
  // closing quote.
  EXPECT_EQ(b.error().text(), "invalid unicode code point at line 1 column 14");
}

TEST(Trees, DeepestAcceptedTreesAreBuiltAndDestroyed) {
  const std::string text = std::string(127, '[') + std::string(127, ']');
  auto v = parse_value(text);
  ASSERT_TRUE(v);
  std::size_t depth = 0;
  // The walk stops at the innermost array, which is empty, so 127 nested arrays give 126 steps
  // down.
  for (const Value* node = &*v; node->is_array() && !node->as_array().empty(); node = &node->as_array()[0])
    ++depth;
  EXPECT_EQ(depth, 126u);
  auto b = parse_buffered(text);
  ASSERT_TRUE(b);
}

TEST(Trees, WholeTextMayHoldOnlyWhitespaceAfterTheValue) {
  EXPECT_TRUE(parse_value(" {\"a\":[1]} \r\n"));
  auto v = parse_value("{} {}");
  ASSERT_FALSE(v);
  // Column 4 is the second opening brace; the space before it is allowed.
  EXPECT_EQ(v.error().text(), "trailing characters at line 1 column 4");
}

}  // namespace
}  // namespace velloquin::json
