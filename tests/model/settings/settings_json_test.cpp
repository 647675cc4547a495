/*
 * Checks how settings records are read from JSON and written back to it. Reading has two
 * entrances: the deserialize_ functions take a parsed json::Value, and the _from_content functions
 * take a json::Buffered. Both accept an object or an array of the members in order, but they
 * differ on repeated keys, on overlong arrays and on an empty object given to an enum name, so
 * each has its own table of exact error texts. The round trip then sends the same records through
 * both writing styles and both readers.
 */
#include "model/settings/settings_json.hpp"

#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"
#include "model/record_checks.hpp"

namespace velloquin::model {
namespace {

using test::parse;
using test::parse_buffered;

// Serves both as input and as the exact compact text expected from the writer further down, so its
// key order and lack of spaces matter.
constexpr std::string_view kCanvas =
    R"({"width":256,"height":128,"horizontalAlign":"center","verticalAlign":"center"})";
constexpr std::string_view kSheet = R"({"columns":4,"padding":2,"margin":0})";
constexpr std::string_view kProcessing =
    R"({"enabled":true,"target":{"r":0,"g":255,"b":0},"tolerance":40,"edgeSoftness":10,"spillSuppression":50})";
// The keys stand in the order that the array form uses, as in [true,1,false,2,...].
constexpr std::string_view kBounds =
    R"({"enabled":true,"alphaThreshold":1,"sharedTrim":false,"padding":2,"motionMode":"stabilizeCenter"})";

// Each record is tried in both shapes, as an object with named members and as an array where the
// position alone says which member a value is. Reordering the fields of a record would therefore
// change the meaning of its array form.
TEST(SettingsJson, EveryMemberRequiredAndPositionalLengths) {
  test::expect_members_required<RgbColor>(R"({"r":1,"g":2,"b":3})");
  test::expect_positional_lengths<RgbColor>("[1,2,3]");
  test::expect_members_required<CanvasSettings>(kCanvas);
  test::expect_positional_lengths<CanvasSettings>(R"([256,128,"center","bottom"])");
  test::expect_members_required<SheetSettings>(kSheet);
  test::expect_positional_lengths<SheetSettings>("[4,2,0]");
  test::expect_members_required<ProcessingSettings>(kProcessing);
  // A nested record may use the array form as well: the second element is the whole target colour.
  test::expect_positional_lengths<ProcessingSettings>("[true,[255,0,255],40,10,50]");
  test::expect_members_required<BoundsSettings>(kBounds);
  test::expect_positional_lengths<BoundsSettings>(R"([true,1,false,2,"preserveSourceMotion"])");
}

// "ok" or the error of a reader of value input, so that one table can mix records.
template <auto Read>
std::string outcome(std::string_view text) {
  // The reader is a template argument, so each instantiation is a plain function taking only the
  // text, and its address fits the function pointer in the case table.
  auto r = Read(parse(text));
  return r ? std::string("ok") : r.error();
}

TEST(SettingsJson, ValueInputTexts) {
  // One row holds the reader to call, the input, and the exact outcome text, so a change of
  // wording in an error fails the test too.
  struct Case {
    std::string (*read)(std::string_view);
    std::string_view text;
    std::string_view error;
  };
  constexpr auto canvas = outcome<deserialize_canvas_settings>;
  constexpr auto sheet = outcome<deserialize_sheet_settings>;
  constexpr auto processing = outcome<deserialize_processing_settings>;
  constexpr auto bounds = outcome<deserialize_bounds_settings>;
  // Unknown keys such as "depth" are skipped whatever they hold, while enum names must match in
  // case. An enum may also be an object with exactly one key, whose value must be null. Numbers
  // are checked for type before range: 2.0 is refused for an integer although it is whole, and 256
  // and -1 have the right type but lie outside 0 to 255. When several members are missing, the
  // first in field order is named: {"padding":0} lacks both columns and margin, and the error says
  // columns. Arrays that are too short and too long have different messages.
  const Case cases[] = {
      {canvas, R"({"width":64,"height":64,"horizontalAlign":"left","verticalAlign":"top","depth":[1,{}]})",
       "ok"},
      {canvas, R"({"width":64,"height":64,"horizontalAlign":"Center","verticalAlign":"top"})",
       "unknown variant `Center`, expected one of `left`, `center`, `right`"},
      {canvas,
       R"({"width":64,"height":64,"horizontalAlign":{"center":null},"verticalAlign":{"bottom":null}})", "ok"},
      {canvas, R"({"width":64,"height":64,"horizontalAlign":{"center":1},"verticalAlign":"top"})",
       "invalid type: integer `1`, expected unit"},
      // Only a document's buffered members may give a unit variant an empty object.
      {canvas, R"({"width":64,"height":64,"horizontalAlign":{"center":{}},"verticalAlign":"top"})",
       "invalid type: map, expected unit"},
      {canvas, R"({"width":64,"height":64,"horizontalAlign":{},"verticalAlign":"top"})",
       "invalid value: map, expected map with a single key"},
      {canvas,
       R"({"width":64,"height":64,"horizontalAlign":{"left":null,"right":null},"verticalAlign":"top"})",
       "invalid value: map, expected map with a single key"},
      {canvas, R"({"width":64,"height":64,"horizontalAlign":"left","verticalAlign":1})",
       "invalid type: integer `1`, expected string or map"},
      {canvas, R"({"width":64,"height":64,"horizontalAlign":"left","verticalAlign":"middle"})",
       "unknown variant `middle`, expected one of `top`, `center`, `bottom`"},
      {canvas, R"([64,64,"left"])", "invalid length 3, expected struct CanvasSettings with 4 elements"},
      {canvas, R"([64,64,"left","top",0])", "invalid length 5, expected fewer elements in array"},
      {canvas, "null", "invalid type: null, expected struct CanvasSettings"},
      {sheet, R"({"columns":2.0,"padding":0,"margin":0})",
       "invalid type: floating point `2.0`, expected u32"},
      {sheet, R"({"columns":1,"padding":0})", "missing field `margin`"},
      {sheet, R"({"padding":0})", "missing field `columns`"},
      {processing,
       R"({"enabled":true,"target":[255,0,255],"tolerance":256,"edgeSoftness":0,"spillSuppression":0})",
       "invalid value: integer `256`, expected u8"},
      {processing,
       R"({"enabled":true,"target":[255,0,255],"tolerance":-1,"edgeSoftness":0,"spillSuppression":0})",
       "invalid value: integer `-1`, expected u8"},
      {processing, R"({"enabled":true,"target":true,"tolerance":1,"edgeSoftness":0,"spillSuppression":0})",
       "invalid type: boolean `true`, expected struct RgbColor"},
      {processing,
       R"({"enabled":true,"target":"#ff00ff","tolerance":1,"edgeSoftness":0,"spillSuppression":0})",
       "invalid type: string \"#ff00ff\", expected struct RgbColor"},
      {processing, R"({"enabled":1,"target":[1,2,3],"tolerance":1,"edgeSoftness":0,"spillSuppression":0})",
       "invalid type: integer `1`, expected a boolean"},
      {bounds,
       R"({"enabled":true,"alphaThreshold":1,"sharedTrim":true,"padding":0,"motionMode":"stabilize"})",
       "unknown variant `stabilize`, expected one of `preserveSourceMotion`, `stabilizeBottomCenter`, "
       "`stabilizeCenter`"},
      {bounds, R"([true,1,true,0,"stabilizeCenter"])", "ok"},
  };
  // The input is added to the failure message because the rows share one line of code and could
  // not be told apart otherwise.
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.error) << c.text;

  // An object may hold its nested colour as an array, so the two shapes can be mixed in one input.
  // The assertion stops the test before the result is dereferenced if reading failed.
  auto magenta = deserialize_processing_settings(
      parse(R"({"enabled":true,"target":[255,0,255],"tolerance":1,"edgeSoftness":2,"spillSuppression":3})"));
  ASSERT_TRUE(magenta) << magenta.error();
  // The extra parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments.
  EXPECT_EQ(magenta->target, (RgbColor{255, 0, 255}));
  // Value input keeps the last of a repeated key, without an error.
  EXPECT_EQ(deserialize_sheet_settings(parse(R"({"columns":1,"padding":0,"margin":0,"columns":7})"))->columns,
            7u);
}

// The buffered readers are stricter about keys and arrays than the value readers above, but looser
// about enums written as objects.
TEST(SettingsJson, BufferedContentTexts) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // A repeated key is an error here even when both values are equal. For arrays, too few elements
  // name the struct, while too many give only the expected count. Unknown members are still
  // skipped, nested content included.
  const Case sheet_cases[] = {
      {R"({"columns":4,"padding":2,"margin":0,"note":{"a":[1]}})", "ok"},
      {R"({"columns":4,"columns":4,"padding":2,"margin":0})", "duplicate field `columns`"},
      {"[4,2]", "invalid length 2, expected struct SheetSettings with 3 elements"},
      {"[4,2,0,1]", "invalid length 4, expected 3 elements in sequence"},
      {R"({"margin":0})", "missing field `columns`"},
      {R"("4x2")", "invalid type: string \"4x2\", expected struct SheetSettings"},
  };
  for (const Case& c : sheet_cases) {
    auto r = sheet_settings_from_content(parse_buffered(c.text));
    EXPECT_EQ(r ? std::string("ok") : r.error(), c.error) << c.text;
  }
  // An enum name may carry an empty object here, which the value reader refuses with "expected
  // unit". An empty array is refused all the same, so this is not a general allowance for empty
  // containers.
  const Case canvas_cases[] = {
      {R"({"width":1,"height":1,"horizontalAlign":{"left":{}},"verticalAlign":{"bottom":null}})", "ok"},
      {R"({"width":1,"height":1,"horizontalAlign":{"left":[]},"verticalAlign":"top"})",
       "invalid type: sequence, expected unit"},
      {R"([1,1,"left","top",5])", "invalid length 5, expected 4 elements in sequence"},
  };
  for (const Case& c : canvas_cases) {
    auto r = canvas_settings_from_content(parse_buffered(c.text));
    EXPECT_EQ(r ? std::string("ok") : r.error(), c.error) << c.text;
  }
  // The fourth element is not dropped silently; the value reader's wording for the same mistake
  // would be "expected fewer elements in array".
  EXPECT_EQ(rgb_color_from_content(parse_buffered("[1,2,3,4]")).error(),
            "invalid length 4, expected 3 elements in sequence");
  // This input has several faults: r is repeated, g and b are missing, and so is spillSuppression.
  // The repeat is reported because it is met while members are being read, before absent ones are
  // looked for. The error also comes out of the nested colour unchanged, without the name of the
  // outer member.
  EXPECT_EQ(processing_settings_from_content(
                parse_buffered(R"({"enabled":true,"target":{"r":1,"r":1},"tolerance":1,"edgeSoftness":0})"))
                .error(),
            "duplicate field `r`");
}

// Writing and reading back gives the same record, in either style and from either input.
TEST(SettingsJson, RoundTripsInBothStylesAndInputs) {
  const CanvasSettings canvas{256, 128, HorizontalAlign::right, VerticalAlign::bottom};
  const SheetSettings sheet{10000, 4096, 7};
  const ProcessingSettings processing{true, RgbColor{0, 255, 0}, 40, 10, 50};
  for (json::Style style : {json::Style::compact, json::Style::pretty}) {
    // The writer's style and the family of functions called on it are chosen together in each
    // pass; the two have to agree for the layout to be consistent.
    json::Writer w(style);
    w.begin_array();
    if (style == json::Style::compact) {
      serialize_canvas_settings(w, canvas);
      serialize_sheet_settings(w, sheet);
      serialize_processing_settings(w, processing);
      // The colour is written a second time on its own, so that its reader is tested directly and
      // not only through the processing record.
      serialize_rgb_color(w, processing.target);
    } else {
      serialize_canvas_settings_pretty(w, canvas);
      serialize_sheet_settings_pretty(w, sheet);
      serialize_processing_settings_pretty(w, processing);
      serialize_rgb_color_pretty(w, processing.target);
    }
    w.end_array();
    // The same text goes through both parsers. Both results are named variables, so the elements
    // taken from them below stay alive during the reads.
    const json::Value value = parse(w.text());
    const json::Buffered buffered = parse_buffered(w.text());
    // The indices repeat the order of the writes above: canvas, sheet, processing, colour. A new
    // record has to be added at the same place in both branches and here.
    EXPECT_EQ(deserialize_canvas_settings(value.as_array()[0]), canvas);
    EXPECT_EQ(deserialize_sheet_settings(value.as_array()[1]), sheet);
    EXPECT_EQ(deserialize_processing_settings(value.as_array()[2]), processing);
    EXPECT_EQ(deserialize_rgb_color(value.as_array()[3]), processing.target);
    EXPECT_EQ(canvas_settings_from_content(buffered.as_array()[0]), canvas);
    EXPECT_EQ(sheet_settings_from_content(buffered.as_array()[1]), sheet);
    EXPECT_EQ(processing_settings_from_content(buffered.as_array()[2]), processing);
    EXPECT_EQ(rgb_color_from_content(buffered.as_array()[3]), processing.target);
  }
}

TEST(SettingsJson, WrittenForms) {
  const ProcessingSettings processing{true, RgbColor{0, 255, 0}, 40, 10, 50};
  EXPECT_EQ(
      to_compact_json(processing),
      R"({"enabled":true,"target":{"r":0,"g":255,"b":0},"tolerance":40,"edgeSoftness":10,"spillSuppression":50})");
  // The pretty form indents by two spaces per level, puts one space after each colon, and ends
  // without a newline.
  EXPECT_EQ(to_pretty_json(processing),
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
  // Comparing with the text that the reading tests start from ties the two directions together:
  // what is written is also what is known to be read.
  EXPECT_EQ(to_compact_json(CanvasSettings{256, 128, HorizontalAlign::center, VerticalAlign::center}),
            kCanvas);
}

// A match gives the member's position in field order, the same one it has in the array form. The
// comparison is exact: "Width" differs only in case and "spill" is only a beginning of a name, and
// neither finds a member.
TEST(SettingsJson, KeyMatchers) {
  EXPECT_EQ(canvas_settings_field("width"), 0u);
  EXPECT_EQ(canvas_settings_field("height"), 1u);
  EXPECT_EQ(canvas_settings_field("horizontalAlign"), 2u);
  EXPECT_EQ(canvas_settings_field("verticalAlign"), 3u);
  EXPECT_EQ(canvas_settings_field("Width"), std::nullopt);
  EXPECT_EQ(processing_settings_field("enabled"), 0u);
  EXPECT_EQ(processing_settings_field("target"), 1u);
  EXPECT_EQ(processing_settings_field("spillSuppression"), 4u);
  EXPECT_EQ(processing_settings_field("spill"), std::nullopt);
}

}  // namespace
}  // namespace velloquin::model
