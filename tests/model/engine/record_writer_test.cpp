/*
 * Compares the whole JSON text of one fixed record in compact and pretty form, which pins key
 * order, separators, escaping and indentation together. Both tests start from a fresh sample() and
 * change only their own copy.
 */
#include "model/engine/record_writer.hpp"

#include <gtest/gtest.h>

#include "model/engine/sample_records.hpp"

namespace velloquin::model::engine {
namespace {

using namespace test;

Sample sample() {
  return Sample{"a\"b", 3, std::nullopt, Align::center, {Point{-1, 2}, Point{3, 4}}};
}

TEST(RecordWriter, CompactKeepsDeclarationOrderAndWritesAbsentAsNull) {
  EXPECT_EQ(
      to_compact_json(sample()),
      R"({"name":"a\"b","count":3,"rate":null,"align":"center","points":[{"x":-1,"y":2},{"x":3,"y":4}]})");
  Sample with_rate = sample();
  // A whole double keeps its fraction as 24.0, so it stays distinct from an integer, and the
  // cleared vector is written as [] rather than null.
  with_rate.rate = 24.0;
  with_rate.points.clear();
  EXPECT_EQ(to_compact_json(with_rate),
            R"({"name":"a\"b","count":3,"rate":24.0,"align":"center","points":[]})");
}

TEST(RecordWriter, PrettyNestsRecordsAndLists) {
  Sample s = sample();
  s.points.resize(1);
  EXPECT_EQ(to_pretty_json(s),
            "{\n"
            "  \"name\": \"a\\\"b\",\n"
            "  \"count\": 3,\n"
            "  \"rate\": null,\n"
            "  \"align\": \"center\",\n"
            "  \"points\": [\n"
            "    {\n"
            "      \"x\": -1,\n"
            "      \"y\": 2\n"
            "    }\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace velloquin::model::engine
