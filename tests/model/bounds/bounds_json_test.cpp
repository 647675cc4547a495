/*
 * Checks reading and writing of frame bounds plans and of the analysis result that contains them.
 * Both records can be given as an object or as an array by position, and the tests hold the two
 * forms to the same meaning. Shared texts at the top act as input and as expected output, while
 * small helpers alter them to make one fault at a time. Most checks compare whole error messages,
 * so wording and the order in which faults are found count too.
 */
#include "model/bounds/bounds_json.hpp"

#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"
#include "model/record_checks.hpp"

namespace velloquin::model {
namespace {

using test::parse;

// Written exactly as the writer does it, with a null for each absent optional, because a test
// compares it with real output.
constexpr std::string_view kEmptyPlan =
    R"({"frameIndex":3,"empty":true,"qualifyingPixelCount":0,"contentBounds":null,"frameAnchor":null,)"
    R"("translation":{"x":0,"y":0},"transformedBounds":null,"transformedAnchor":null,"warnings":["empty"],)"
    R"("wouldClip":false})";
constexpr std::string_view kFullPlan =
    R"({"frameIndex":4,"empty":false,"qualifyingPixelCount":120,"contentBounds":{"x":2,"y":3,"width":10,"height":12},)"
    R"("frameAnchor":{"x":7,"y":15},"translation":{"x":-1,"y":2},"transformedBounds":{"x":0,"y":4,"width":10,"height":12},)"
    R"("transformedAnchor":{"x":5,"y":16},"warnings":["touches_edge","would_clip"],"wouldClip":true})";
// The same plan as kFullPlan by position, nested rectangles and points included. A value changed
// in one must be changed in the other, or the tests that compare the two forms fail.
constexpr std::string_view kFullPlanArray =
    R"([4,false,120,[2,3,10,12],[7,15],[-1,2],[0,4,10,12],[5,16],["touches_edge","would_clip"],true])";

// The frames text is pasted in as it stands, so a case can put a map or a list of wrong elements
// there.
std::string result_with(std::string_view frames) {
  return std::string(
             R"({"generationId":9,"sourceRevision":2,"algorithmVersion":1,"sourceWidth":64,"sourceHeight":48,)"
             R"("unionBounds":{"x":2,"y":3,"width":10,"height":12},"sharedCrop":{"x":0,"y":0,"width":64,"height":48},)"
             R"("sharedTargetAnchor":{"x":32,"y":48},"frames":)") +
         std::string(frames) + R"(,"cacheHit":false})";
}

// `text` with its first `from` replaced.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // A pattern that isn't found fails the test. Otherwise the text would come back unchanged and
  // the case would check something other than intended. Only the first match is replaced, so
  // replacing "{" touches just the outermost brace.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(BoundsJson, EveryMemberRequiredAndPositionalLengths) {
  // The four names are the plan's optional members, which may be left out. The analysis result
  // below is checked without such a list.
  test::expect_members_required<FrameBoundsPlan>(
      kFullPlan, {"contentBounds", "frameAnchor", "transformedBounds", "transformedAnchor"});
  test::expect_positional_lengths<FrameBoundsPlan>(kFullPlanArray);
  test::expect_members_required<BoundsAnalysisResult>(result_with("[]"));
  // Arrays are used at every level here: the rectangles, the anchor and the plan inside the frames
  // are all read by position.
  test::expect_positional_lengths<BoundsAnalysisResult>(
      std::string(R"([9,2,1,64,48,[2,3,10,12],[0,0,64,48],[32,48],[)") + std::string(kFullPlanArray) +
      "],false]");
}

TEST(BoundsJson, PlanFormsAgree) {
  auto full = deserialize_frame_bounds_plan(parse(kFullPlan));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->contentBounds, (IntRect{2, 3, 10, 12}));
  EXPECT_EQ(full->translation, (IntPoint{-1, 2}));
  EXPECT_EQ(full->warnings, (std::vector{BoundsWarningCode::touches_edge, BoundsWarningCode::would_clip}));
  // The array form has its own reader, which takes the elements directly. Comparing with the
  // object's result ties the two together.
  EXPECT_EQ(deserialize_frame_bounds_plan_seq(parse(kFullPlanArray).as_array()), full);
  EXPECT_EQ(to_compact_json(*full), kFullPlan);

  // A missing optional member and a null one are the same record, and both are written back as null.
  auto sparse = deserialize_frame_bounds_plan(
      parse(R"({"frameIndex":3,"empty":true,"qualifyingPixelCount":0,"frameAnchor":null,)"
            R"("translation":[0,0],"warnings":[{"empty":null}],"wouldClip":false,"note":"x"})"));
  ASSERT_TRUE(sparse) << sparse.error();
  // The sparse input used an array for the point, a map for the warning and an unknown `note`. The
  // writer must bring all that back to the one standard form, without the note.
  json::Writer w;
  serialize_frame_bounds_plan(w, *sparse);
  EXPECT_EQ(w.text(), kEmptyPlan);
  EXPECT_EQ(deserialize_frame_bounds_plan(parse(kEmptyPlan)), sparse);
}

TEST(BoundsJson, ReadingErrors) {
  struct Case {
    std::string text;
    std::string_view error;
  };
  // Left open on purpose: each row adds the remaining members and the closing brace.
  const std::string plan_prefix = R"({"frameIndex":3,"empty":true,"qualifyingPixelCount":0,)";
  // Faults are reported as they are met, so {"frameIndex":-1} complains about the number and not
  // about the members it lacks. An integer must also be written as one: 3.0 is refused for its
  // type even though its value is whole. The translation is not optional, so null is refused for
  // it by name and by position, while other positions in the same array may be null.
  const Case cases[] = {
      {plan_prefix + R"("translation":null,"warnings":[],"wouldClip":false})",
       "invalid type: null, expected struct IntPoint"},
      {plan_prefix + R"("warnings":[],"wouldClip":false})", "missing field `translation`"},
      {plan_prefix + R"("translation":[0,0],"warnings":"empty","wouldClip":false})",
       "invalid type: string \"empty\", expected a sequence"},
      {plan_prefix + R"("translation":[0,0],"warnings":["would-clip"],"wouldClip":false})",
       "unknown variant `would-clip`, expected one of `empty`, `touches_edge`, `size_outlier`, "
       "`anchor_outlier`, "
       "`dominates_union`, `would_clip`"},
      {plan_prefix + R"("contentBounds":"r","translation":[0,0],"warnings":[],"wouldClip":false})",
       "invalid type: string \"r\", expected struct IntRect"},
      {plan_prefix + R"("frameAnchor":[1],"translation":[0,0],"warnings":[],"wouldClip":false})",
       "invalid length 1, expected struct IntPoint with 2 elements"},
      {R"([3,true,0,null,null,[0,0],null,null,[]])",
       "invalid length 9, expected struct FrameBoundsPlan with 10 elements"},
      {R"([3,true,0,null,null,null,null,null,[],false])", "invalid type: null, expected struct IntPoint"},
      {R"({"frameIndex":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"frameIndex":3.0})", "invalid type: floating point `3.0`, expected u64"},
  };
  for (const Case& c : cases) {
    auto r = deserialize_frame_bounds_plan(parse(c.text));
    EXPECT_EQ(r ? std::string("ok") : r.error(), c.error) << c.text;
  }

  // A fault inside a frame comes out with the plan reader's own words and no hint of which frame
  // it was. 4294967296 is 2^32, one more than a 32-bit unsigned member can hold, and 0 is not
  // taken as false. The row with an extra `note` expects "ok" because unknown members are ignored.
  const Case result_cases[] = {
      {result_with(R"([{"frameIndex":1,"empty":true,"qualifyingPixelCount":0,"translation":[0,0],)"
                   R"("warnings":["Empty"],"wouldClip":false}])"),
       "unknown variant `Empty`, expected one of `empty`, `touches_edge`, `size_outlier`, `anchor_outlier`, "
       "`dominates_union`, `would_clip`"},
      {result_with(R"({"0":1})"), "invalid type: map, expected a sequence"},
      {result_with(R"(["plan"])"), "invalid type: string \"plan\", expected struct FrameBoundsPlan"},
      {replaced(result_with("[]"), R"(,"cacheHit":false)", ""), "missing field `cacheHit`"},
      {replaced(result_with("[]"), R"("algorithmVersion":1)", R"("algorithmVersion":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {replaced(result_with("[]"), R"("cacheHit":false)", R"("cacheHit":0)"),
       "invalid type: integer `0`, expected a boolean"},
      {replaced(result_with("[]"), R"({"x":32,"y":48})", "null"),
       "invalid type: null, expected struct IntPoint"},
      {replaced(result_with("[]"), R"({"x":0,"y":0,"width":64,"height":48})", "[0,0]"),
       "invalid length 2, expected struct IntRect with 4 elements"},
      {replaced(result_with("[]"), "{", R"({"note":"x",)"), "ok"},
      {"[]", "invalid length 0, expected struct BoundsAnalysisResult with 10 elements"},
      {"false", "invalid type: boolean `false`, expected struct BoundsAnalysisResult"},
  };
  for (const Case& c : result_cases) {
    auto r = deserialize_bounds_analysis_result(parse(c.text));
    EXPECT_EQ(r ? std::string("ok") : r.error(), c.error) << c.text;
  }
}

TEST(BoundsJson, ListsAndOptionals) {
  // The list mixes both forms, showing that the form is chosen for each element and not once for
  // the list.
  auto plans = frame_bounds_plan_list_from_value(
      parse(std::string("[") + std::string(kFullPlan) + "," + std::string(kFullPlanArray) + "]"));
  ASSERT_TRUE(plans) << plans.error();
  ASSERT_EQ(plans->size(), 2u);
  EXPECT_EQ((*plans)[0], (*plans)[1]);
  EXPECT_EQ(deserialize_frame_bounds_plan_list(parse("[]").as_array())->size(), 0u);
  EXPECT_EQ(frame_bounds_plan_list_from_value(parse("null")).error(),
            "invalid type: null, expected a sequence");

  // Covers each warning code once. The third is given as a map with a null value, which must read
  // the same as the plain name.
  auto warnings = deserialize_bounds_warning_code_list(
      parse(
          R"(["empty","touches_edge",{"size_outlier":null},"anchor_outlier","dominates_union","would_clip"])")
          .as_array());
  ASSERT_TRUE(warnings) << warnings.error();
  EXPECT_EQ(warnings->size(), 6u);
  EXPECT_EQ(warnings->at(2), BoundsWarningCode::size_outlier);
  EXPECT_EQ(bounds_warning_code_list_from_value(parse("[1]")).error(),
            "invalid type: integer `1`, expected string or map");
  // A lone code is not turned into a list of one.
  EXPECT_EQ(bounds_warning_code_list_from_value(parse(R"("empty")")).error(),
            "invalid type: string \"empty\", expected a sequence");

  // Null is a successful read that holds no result, so the outer value is unwrapped first and then
  // compared with an empty optional.
  EXPECT_EQ(optional_bounds_analysis_result_from_value(parse("null")).value(),
            std::optional<BoundsAnalysisResult>());
  auto present = optional_bounds_analysis_result_from_value(parse(result_with("[]")));
  // Two layers are tested: the read succeeded, and it produced a result. Both must hold before the
  // double dereference below.
  ASSERT_TRUE(present && *present);
  EXPECT_EQ((*present)->sharedTargetAnchor, (IntPoint{32, 48}));
  EXPECT_EQ(optional_bounds_analysis_result_from_value(parse("1")).error(),
            "invalid type: integer `1`, expected struct BoundsAnalysisResult");
}

TEST(BoundsJson, WarningWritersAndKeyMatcher) {
  json::Writer compact;
  // The code is written inside an array so that the output is a complete document, and so that the
  // pretty writer has a level to indent.
  compact.begin_array();
  serialize_bounds_warning_code(compact, BoundsWarningCode::dominates_union);
  compact.end_array();
  EXPECT_EQ(compact.text(), R"(["dominates_union"])");
  json::Writer pretty(json::Style::pretty);
  pretty.begin_array();
  serialize_bounds_warning_code_pretty(pretty, BoundsWarningCode::would_clip);
  pretty.end_array();
  // Pretty style puts each element on its own line, indented by two spaces, with no newline after
  // the closing bracket.
  EXPECT_EQ(pretty.text(), "[\n  \"would_clip\"\n]");

  // The index is the member's position in the record, counted from 0, and matches the array form:
  // `cacheHit` is the last of ten and gives 9.
  EXPECT_EQ(bounds_analysis_result_field("generationId"), 0u);
  EXPECT_EQ(bounds_analysis_result_field("sharedTargetAnchor"), 7u);
  EXPECT_EQ(bounds_analysis_result_field("cacheHit"), 9u);
  // Matching is case-sensitive, and an unknown key gives an empty optional instead of an index.
  EXPECT_EQ(bounds_analysis_result_field("cachehit"), std::nullopt);
}

}  // namespace
}  // namespace velloquin::model
