/*
 * Checks reading and writing of the geometry records, from single values to lists and optionals.
 * Text is parsed to a JSON value, handed to a reader and compared as a record or as an error
 * string; records go the other way through a writer and are compared as whole text. Object and
 * array forms must give equal records, and the number cases sit on the edges of the 32-bit ranges.
 */
#include "model/geometry/geometry_json.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"
#include "model/record_checks.hpp"

namespace velloquin::model {
namespace {

using test::parse;

// Adjacent raw literals join into one text, so the comma between the pieces belongs at the end of
// the first.
constexpr std::string_view kFrameObject =
    R"({"index":3,"path":"/w/frames/0004.png","thumbnailPath":"/w/thumbnails/0004.png",)"
    R"("timestampSeconds":0.12,"included":true,"width":64,"height":48})";
// Holds the values of kFrameObject in field order. Other tests expect both texts to read to equal
// frames, so change them together.
constexpr std::string_view kFrameArray =
    R"([3,"/w/frames/0004.png","/w/thumbnails/0004.png",0.12,true,64,48])";

TEST(GeometryJson, EveryMemberRequiredAndPositionalLengths) {
  test::expect_members_required<IntRect>(R"({"x":-4,"y":0,"width":16,"height":9})");
  test::expect_positional_lengths<IntRect>("[-4,0,16,9]");
  test::expect_members_required<IntPoint>(R"({"x":1,"y":-2})");
  test::expect_positional_lengths<IntPoint>("[1,-2]");
  test::expect_members_required<SourceDimensions>(R"({"width":1920,"height":1080})");
  test::expect_positional_lengths<SourceDimensions>("[1920,1080]");
  test::expect_members_required<FrameInfo>(kFrameObject);
  test::expect_positional_lengths<FrameInfo>(kFrameArray);
}

TEST(GeometryJson, ReadsBothFormsAndSkipsUnknownKeys) {
  // The unknown key and its nested value are skipped here; SourceDimensions below refuses unknown
  // keys instead.
  auto rect = deserialize_int_rect(parse(R"({"x":-4,"y":0,"width":16,"height":9,"extra":[{"deep":1}]})"));
  ASSERT_TRUE(rect) << rect.error();
  EXPECT_EQ(*rect, (IntRect{-4, 0, 16, 9}));
  EXPECT_EQ(to_compact_json(*rect), R"({"x":-4,"y":0,"width":16,"height":9})");
  // Comparing with rect itself checks both success and value, first through the reader that takes
  // any value and then through the one that takes an array.
  EXPECT_EQ(deserialize_int_rect(parse("[-4,0,16,9]")), rect);
  EXPECT_EQ(deserialize_int_rect_seq(parse("[-4,0,16,9]").as_array()), rect);

  auto frame = deserialize_frame_info(parse(kFrameObject));
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(*frame, (FrameInfo{3, "/w/frames/0004.png", "/w/thumbnails/0004.png", 0.12, true, 64, 48}));
  EXPECT_EQ(deserialize_frame_info_seq(parse(kFrameArray).as_array()), frame);
}

TEST(GeometryJson, ReadingErrors) {
  struct Case {
    // A plain function pointer lets one table hold readers of different records, provided that
    // they share this return type. Lambdas without captures convert to it.
    ReadResult<IntRect> (*read)(const json::Value&);
    std::string_view text;
    std::string_view error;
  };
  // Adapts the reader to the table's type. The built rectangle only fills the success path, since
  // the loop compares nothing but the error.
  auto source = [](const json::Value& v) -> ReadResult<IntRect> {
    auto d = deserialize_source_dimensions(v);
    if (!d) return std::unexpected(d.error());
    return IntRect{0, 0, d->width, d->height};
  };
  auto point = [](const json::Value& v) -> ReadResult<IntRect> {
    auto p = deserialize_int_point(v);
    if (!p) return std::unexpected(p.error());
    return IntRect{p->x, p->y, 0, 0};
  };
  // The values -2147483649 and 4294967296 lie one step outside i32 and u32. The row with an empty
  // error holds the extremes that still fit: -2147483648, 2147483647 and 4294967295. Writing 1e2
  // makes a float, so it is refused as 100.0 although it is whole. Keys match by exact case, so
  // Width is unknown.
  const Case cases[] = {
      {deserialize_int_rect, R"({"x":0,"y":0,"width":-1,"height":1})",
       "invalid value: integer `-1`, expected u32"},
      {deserialize_int_rect, R"({"x":0,"y":0,"width":4294967296,"height":1})",
       "invalid value: integer `4294967296`, expected u32"},
      {deserialize_int_rect, R"({"x":1.5,"y":0,"width":1,"height":1})",
       "invalid type: floating point `1.5`, expected i32"},
      {deserialize_int_rect, R"({"x":-2147483649,"y":0,"width":1,"height":1})",
       "invalid value: integer `-2147483649`, expected i32"},
      {deserialize_int_rect, R"({"x":-2147483648,"y":2147483647,"width":4294967295,"height":0})", ""},
      {deserialize_int_rect, "[-4,0,16]", "invalid length 3, expected struct IntRect with 4 elements"},
      {deserialize_int_rect, "[-4,0,16,9,1]", "invalid length 5, expected fewer elements in array"},
      {deserialize_int_rect, R"("rect")", "invalid type: string \"rect\", expected struct IntRect"},
      {source, R"({"width":1,"height":2,"depth":3})", "unknown field `depth`, expected `width` or `height`"},
      {source, R"({"Width":1})", "unknown field `Width`, expected `width` or `height`"},
      {source, "true", "invalid type: boolean `true`, expected struct SourceDimensions"},
      {point, "null", "invalid type: null, expected struct IntPoint"},
      {point, "[1e2,0]", "invalid type: floating point `100.0`, expected i32"},
  };
  for (const Case& c : cases) {
    auto r = c.read(parse(c.text));
    // Success turns into an empty string, matching the row that expects no error.
    EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.text;
  }
}

TEST(GeometryJson, FrameTimestampTakesIntegersAndNonFiniteWritesNull) {
  // The integer 2 is accepted for a double field and written back as 2.0, so the text changes
  // while the value does not.
  auto frame =
      deserialize_frame_info(parse(R"({"index":0,"path":"a","thumbnailPath":"b",)"
                                   R"("timestampSeconds":2,"included":false,"width":1,"height":1})"));
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->timestampSeconds, 2.0);
  json::Writer w;
  serialize_frame_info(w, *frame);
  EXPECT_EQ(w.text(), R"({"index":0,"path":"a","thumbnailPath":"b","timestampSeconds":2.0,)"
                      R"("included":false,"width":1,"height":1})");

  // JSON has no NaN, so the writer puts null in its place. The reader requires a number there, so
  // such a frame can be written but not read back.
  frame->timestampSeconds = std::numeric_limits<double>::quiet_NaN();
  const std::string written = to_compact_json(*frame);
  EXPECT_NE(written.find(R"("timestampSeconds":null)"), std::string::npos) << written;
  EXPECT_EQ(deserialize_frame_info(parse(written)).error(), "invalid type: null, expected f64");

  // Six of the seven members are absent, and index is named because it is declared first.
  EXPECT_EQ(deserialize_frame_info(parse(R"({"thumbnailPath":"b"})")).error(), "missing field `index`");
}

TEST(GeometryJson, ListsAndOptionalsDecideByKind) {
  // One list mixes the object and array forms of the same frame, so each element's form is decided
  // on its own.
  auto frames = deserialize_frame_info_list(
      parse(std::string("[") + std::string(kFrameObject) + "," + std::string(kFrameArray) + "]").as_array());
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_EQ(frames->size(), 2u);
  EXPECT_EQ((*frames)[0], (*frames)[1]);
  // The from_value readers accept any kind of value and report a wrong one themselves, while the
  // list readers above are handed an array.
  EXPECT_EQ(frame_info_list_from_value(parse(R"([1])")).error(),
            "invalid type: integer `1`, expected struct FrameInfo");
  EXPECT_EQ(frame_info_list_from_value(parse(R"({})")).error(), "invalid type: map, expected a sequence");
  EXPECT_EQ(frame_info_list_from_value(parse("[]"))->size(), 0u);

  auto dims = source_dimensions_list_from_value(parse(R"([[1,2],{"width":3,"height":4}])"));
  ASSERT_TRUE(dims) << dims.error();
  EXPECT_EQ(*dims, (std::vector<SourceDimensions>{{1, 2}, {3, 4}}));
  // The first element is valid, but the error in the second fails the whole list. The unknown w is
  // reported ahead of the missing width.
  EXPECT_EQ(deserialize_source_dimensions_list(parse(R"([[1,2],{"w":1}])").as_array()).error(),
            "unknown field `w`, expected `width` or `height`");

  // There are two layers: value() removes the read result and leaves the optional, so null is a
  // successful read of an empty optional.
  EXPECT_EQ(optional_int_rect_from_value(parse("null")).value(), std::optional<IntRect>());
  EXPECT_EQ(optional_int_rect_from_value(parse("[1,2,3,4]")).value(),
            std::optional<IntRect>(IntRect{1, 2, 3, 4}));
  // A value other than null is read as the record itself, so the error names the struct and does
  // not mention null.
  EXPECT_EQ(optional_int_rect_from_value(parse("7")).error(),
            "invalid type: integer `7`, expected struct IntRect");
  EXPECT_EQ(optional_int_point_from_value(parse(R"({"x":1,"y":2})")).value(),
            std::optional<IntPoint>(IntPoint{1, 2}));
  EXPECT_EQ(optional_int_point_from_value(parse(R"("p")")).error(),
            "invalid type: string \"p\", expected struct IntPoint");
}

TEST(GeometryJson, WritersOfBothStyles) {
  // The writer puts in the commas between records, so the serialize calls can follow one another
  // inside the array.
  json::Writer compact;
  compact.begin_array();
  serialize_int_rect(compact, IntRect{-1, 2, 3, 4});
  serialize_int_point(compact, IntPoint{5, -6});
  serialize_source_dimensions(compact, SourceDimensions{7, 8});
  serialize_sheet_layout(compact, SheetLayout{3, 4, 412, 158, false});
  compact.end_array();
  EXPECT_EQ(compact.text(),
            R"([{"x":-1,"y":2,"width":3,"height":4},{"x":5,"y":-6},{"width":7,"height":8},)"
            R"({"rows":3,"columns":4,"width":412,"height":158,"exceedsCommonTextureLimit":false}])");

  // Each key must be followed directly by its value. The nested members are indented by four
  // spaces because the writer keeps track of depth across calls.
  json::Writer pretty(json::Style::pretty);
  pretty.begin_object();
  pretty.key("rect");
  serialize_int_rect_pretty(pretty, IntRect{-1, 2, 3, 4});
  pretty.key("point");
  serialize_int_point_pretty(pretty, IntPoint{5, -6});
  pretty.key("size");
  serialize_source_dimensions_pretty(pretty, SourceDimensions{7, 8});
  pretty.end_object();
  EXPECT_EQ(pretty.text(),
            "{\n  \"rect\": {\n    \"x\": -1,\n    \"y\": 2,\n    \"width\": 3,\n    \"height\": 4\n  },\n"
            "  \"point\": {\n    \"x\": 5,\n    \"y\": -6\n  },\n"
            "  \"size\": {\n    \"width\": 7,\n    \"height\": 8\n  }\n}");
}

}  // namespace
}  // namespace velloquin::model
