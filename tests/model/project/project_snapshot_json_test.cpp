/*
 * Checks how a project snapshot is read and written: it is read from a parsed value and from a
 * buffered tree, written as compact JSON, and pulled out of a flat map that it shares with other
 * keys. A table of altered texts runs through both tree readers and pins the exact outcome of
 * each, because the two inputs differ on repeated keys, key order and integers beyond 64 bits. The
 * last tests also pin which entries the flat readers leave behind in the caller's buffer.
 */
#include "model/project/project_snapshot_json.hpp"

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/writer.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::model {
namespace {

using test::object_text;
using test::snapshot_members;
using test::with;
using test::without;

// "ok" or the reading error, from a command argument (value input) and from a batch
// file's job (buffered input).
std::string from_value_text(std::string_view text) {
  // A parse failure is marked with its own prefix, so broken test text cannot be taken for an
  // error of the snapshot reader.
  auto v = json::parse_value(text);
  if (!v) return "bad test text: " + v.error().text();
  auto r = deserialize_project_snapshot(*v);
  return r ? std::string("ok") : r.error();
}

// Goes through the other parser and the other entry point; the parsed tree still holds repeated
// keys, their order in the text and the digits of oversized integers, which is where its errors
// part from those of the value input.
std::string from_buffered_text(std::string_view text) {
  auto v = json::parse_buffered(text);
  if (!v) return "bad test text: " + v.error().text();
  auto r = project_snapshot_from_content(*v);
  return r ? std::string("ok") : r.error();
}

TEST(ProjectSnapshotJson, ReadsTheSameRecordFromEveryInput) {
  const std::string text = test::snapshot_json();
  // The record is compared with the fixture and not with the other reader's result, so a mistake
  // shared by both readers would still show.
  auto value = deserialize_project_snapshot(*json::parse_value(text));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, test::sample_snapshot());
  auto buffered = project_snapshot_from_content(*json::parse_buffered(text));
  ASSERT_TRUE(buffered) << buffered.error();
  EXPECT_EQ(*buffered, test::sample_snapshot());

  // The positional form, nested records positional too; the bounds block stays an object.
  const std::string positional =
      R"([["video",["/clips/run.mp4"],640,360,[[640,360]]],[0.5,2,1,null],[[0,0.5],[3,0.625]],[12,true],)"
      R"([256,128,"center","bottom"],[8,2,1],[true,false,24],[true,[0,255,0],40,10,50],)"
      R"({"showAnchorOverlay":false,"padding":4,"enabled":true,"showBoundsOverlay":true,"sharedTrim":false,)"
      R"("motionMode":{"stabilizeBottomCenter":null},"alphaThreshold":16}])";
  // Member names are gone here, so the order of the elements alone decides where a value lands:
  // `[12,true]` is the preview's `fps` and `loop`. The integers 2 and 12 are accepted for floating
  // point members.
  auto array = deserialize_project_snapshot(*json::parse_value(positional));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*array, test::sample_snapshot());
  // The same text through the buffered reader must give the same record, with the bounds keys in
  // an order that is neither sorted nor that of the declaration.
  auto array_buffered = project_snapshot_from_content(*json::parse_buffered(positional));
  ASSERT_TRUE(array_buffered) << array_buffered.error();
  EXPECT_EQ(*array_buffered, test::sample_snapshot());
}

TEST(ProjectSnapshotJson, WritesEveryMemberInDeclarationOrder) {
  ProjectSnapshot s = test::sample_snapshot();
  // The sample has no target frame rate, so one is set to see a number written in that place.
  s.extraction.targetFps = 30.0;
  json::Writer w(json::Style::compact);
  serialize_project_snapshot(w, s);
  // Only `extraction` is replaced in the expected text; the other members are compared with the
  // fixture as they stand. Whole floating point values keep their decimal, `2.0` and `30.0`, while
  // the integer `everyNth` is a bare `1`.
  EXPECT_EQ(w.text(),
            object_text(with(snapshot_members(), "extraction",
                             R"({"startSeconds":0.5,"endSeconds":2.0,"everyNth":1,"targetFps":30.0})")));
  // An absent or non-finite frame rate is null, never left out; both read back as absent.
  s.extraction.targetFps = std::numeric_limits<double>::infinity();
  // With infinity in place of the rate the text must equal that of the untouched sample, whose
  // rate is absent.
  EXPECT_EQ(project_snapshot_to_compact_json(s), test::snapshot_json());
  s.selectedFrames.clear();
  // An empty list is written as `[]` and not dropped, since the reader refuses a snapshot that
  // lacks a required member.
  const std::string empty = project_snapshot_to_compact_json(s);
  EXPECT_NE(empty.find(R"("selectedFrames":[],)"), std::string::npos);
  auto back = deserialize_project_snapshot(*json::parse_value(empty));
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(back->selectedFrames.empty());
  // Infinity went in and nothing comes out: the round trip does not keep a non-finite rate, it
  // turns it into an absent one.
  EXPECT_FALSE(back->extraction.targetFps);
}

// A text with several faults reports just one of them, so the rows also fix the order of the
// checks. Missing members are looked for in declaration order: with `canvas` and `bounds` both
// gone the error names `canvas`, although `bounds` sorts first.
TEST(ProjectSnapshotJson, RefusalsAndTheirOrderDependOnTheInput) {
  // One text with the outcome of each reader. Equal columns mean the readers agree; where they
  // differ, the difference is intended and must survive a change to either one.
  struct Case {
    std::string text;
    std::string value;     // command argument
    std::string buffered;  // batch file job
  };
  // Constant, so one row's edits cannot leak into the next: `with` and `without` hand back the
  // altered members and leave these alone.
  const auto m = snapshot_members();
  // The five flattened members without their braces, so that a row can put other keys before or
  // after them.
  const std::string bounds_keys =
      R"("enabled":true,"alphaThreshold":16,"sharedTrim":false,"padding":4,"motionMode":"stabilizeCenter")";
  // The expected names are listed in declaration order, not sorted. The bounds block differs: its
  // unknown field errors carry no list of names.
  const std::string listed_snapshot =
      "unknown field `notes`, expected one of `source`, `extraction`, `selectedFrames`, `preview`, `canvas`, "
      "`sheet`, `export`, `processing`, `bounds`";
  // In the bounds rows the two switches are checked before the five flattened settings: with
  // `alphaThreshold` 300 and `showBoundsOverlay` 1 the error is about the 1. Leftover keys come
  // last, so a missing `enabled` wins over an unknown `color`. A repeated key passes as a value
  // but is refused from a buffer. An `ordinal` of 18446744073709551616, which is 2^64, is one past
  // the u64 range: the value input sees a float, the buffer still has the integer. For
  // `startSeconds`, a float, the same number is fine in both.
  const Case cases[] = {
      {object_text(with(m, "notes", "1")), listed_snapshot, listed_snapshot},
      {object_text(with(m, "extraction", R"({"startSeconds":0,"endSeconds":2,"everyNth":1})")), "ok", "ok"},
      {object_text(
           with(m, "extraction", R"({"startSeconds":0,"endSeconds":2,"everyNth":1,"targetFps":"30"})")),
       R"(invalid type: string "30", expected f64)", R"(invalid type: string "30", expected f64)"},
      {object_text(with(m, "extraction", "[0,2,1,null]")), "ok", "ok"},
      {object_text(with(m, "extraction", "[0,2,1]")),
       "invalid length 3, expected struct ExtractionProjectSettings with 4 elements",
       "invalid length 3, expected struct ExtractionProjectSettings with 4 elements"},
      {object_text(with(m, "extraction", "[0,2,1,null,5]")),
       "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {"[]", "invalid length 0, expected struct ProjectSnapshot with 9 elements",
       "invalid length 0, expected struct ProjectSnapshot with 9 elements"},
      {object_text(with(m, "bounds", "[true,16,false,4,\"stabilizeCenter\",true,true]")),
       "invalid type: sequence, expected struct BoundsProjectSettings",
       "invalid type: sequence, expected struct BoundsProjectSettings"},
      {"[[\"video\",[],1,1,[]],[0,1,1,null],[],[1,true],[1,1,\"left\",\"top\"],[1,0,0],[true,true,1],"
       "[false,[0,0,0],0,0,0],[true,16,false,4,\"stabilizeCenter\",true,true]]",
       "invalid type: sequence, expected struct BoundsProjectSettings",
       "invalid type: sequence, expected struct BoundsProjectSettings"},
      // The switches may stand anywhere among the five flattened members.
      {object_text(
           with(m, "bounds",
                R"({"showBoundsOverlay":true,"motionMode":"stabilizeCenter","padding":4,)"
                R"("showAnchorOverlay":true,"alphaThreshold":16,"enabled":true,"sharedTrim":false})")),
       "ok", "ok"},
      {object_text(with(m, "bounds",
                        R"({"showBoundsOverlay":true,"alphaThreshold":16,"sharedTrim":false,"padding":4,)"
                        R"("motionMode":"stabilizeCenter"})")),
       "missing field `showAnchorOverlay`", "missing field `showAnchorOverlay`"},
      {object_text(with(m, "bounds",
                        R"({"showBoundsOverlay":true,"showAnchorOverlay":true,"alphaThreshold":16,)"
                        R"("sharedTrim":false,"padding":4,"motionMode":"stabilizeCenter"})")),
       "missing field `enabled`", "missing field `enabled`"},
      {object_text(
           with(m, "bounds",
                "{" + bounds_keys + R"(,"showBoundsOverlay":true,"showAnchorOverlay":true,"color":1})")),
       "unknown field `color`", "unknown field `color`"},
      {object_text(with(m, "bounds",
                        R"({"color":1,"showBoundsOverlay":true,"showAnchorOverlay":true,"alphaThreshold":16,)"
                        R"("sharedTrim":false,"padding":4,"motionMode":"stabilizeCenter"})")),
       "missing field `enabled`", "missing field `enabled`"},
      {object_text(with(m, "bounds",
                        R"({"enabled":true,"alphaThreshold":300,"sharedTrim":false,"padding":4,)"
                        R"("motionMode":"stabilizeCenter","showBoundsOverlay":1,"showAnchorOverlay":true})")),
       "invalid type: integer `1`, expected a boolean", "invalid type: integer `1`, expected a boolean"},
      {object_text(
           with(m, "bounds",
                "{" + bounds_keys +
                    R"(,"showBoundsOverlay":true,"showAnchorOverlay":true,"showBoundsOverlay":false})")),
       "ok", "duplicate field `showBoundsOverlay`"},
      {object_text(
           with(m, "bounds",
                "{" + bounds_keys + R"(,"padding":5,"showBoundsOverlay":true,"showAnchorOverlay":true})")),
       "ok", "duplicate field `padding`"},
      {object_text(
           with(m, "bounds",
                R"({"enabled":true,"alphaThreshold":256,"sharedTrim":false,"padding":4,)"
                R"("motionMode":"stabilizeCenter","showBoundsOverlay":true,"showAnchorOverlay":true})")),
       "invalid value: integer `256`, expected u8", "invalid value: integer `256`, expected u8"},
      {object_text(with(m, "bounds",
                        R"({"enabled":true,"alphaThreshold":16,"sharedTrim":false,"padding":4,)"
                        R"("motionMode":"Stabilize","showBoundsOverlay":true,"showAnchorOverlay":true})")),
       "unknown variant `Stabilize`, expected one of `preserveSourceMotion`, `stabilizeBottomCenter`, "
       "`stabilizeCenter`",
       "unknown variant `Stabilize`, expected one of `preserveSourceMotion`, `stabilizeBottomCenter`, "
       "`stabilizeCenter`"},
      {object_text(
           with(m, "bounds",
                R"({"canvas":{},)" + bounds_keys + R"(,"showBoundsOverlay":true,"showAnchorOverlay":true})")),
       "unknown field `canvas`", "unknown field `canvas`"},
      {object_text(with(m, "bounds", "7")),
       "invalid type: integer `7`, expected struct BoundsProjectSettings",
       "invalid type: integer `7`, expected struct BoundsProjectSettings"},
      {object_text(with(m, "preview", R"({"fps":10,"loop":true,"fps":12})")), "ok", "duplicate field `fps`"},
      // Value input visits keys in ascending byte order; a buffer in the order of the text.
      {object_text(with(with(m, "source", "1"), "bounds", "1")),
       "invalid type: integer `1`, expected struct BoundsProjectSettings",
       "invalid type: integer `1`, expected struct ProjectSource"},
      {object_text(with(m, "source", R"({"kind":"Video","paths":[],"width":1,"height":1,"dimensions":[]})")),
       "unknown variant `Video`, expected `video` or `image_sequence`",
       "unknown variant `Video`, expected `video` or `image_sequence`"},
      {object_text(
           with(m, "source", R"({"kind":{"video":{}},"paths":[],"width":1,"height":1,"dimensions":[]})")),
       "invalid type: map, expected unit", "ok"},
      {object_text(
           with(m, "source", R"({"kind":{"video":null},"paths":[],"width":1,"height":1,"dimensions":[]})")),
       "ok", "ok"},
      {object_text(
           with(m, "source",
                R"({"kind":"video","kind":"video","paths":[],"width":1,"height":1,"dimensions":[]})")),
       "ok", "duplicate field `kind`"},
      {object_text(with(m, "source", R"({"kind":"video","paths":[],"width":1,"height":1})")),
       "missing field `dimensions`", "missing field `dimensions`"},
      {object_text(with(m, "source", R"({"kind":"video","width":1,"height":1})")), "missing field `paths`",
       "missing field `paths`"},
      {object_text(with(m, "source",
                        R"({"kind":"video","paths":[],"width":1,"height":1,"dimensions":[],"name":"x"})")),
       "unknown field `name`, expected one of `kind`, `paths`, `width`, `height`, `dimensions`",
       "unknown field `name`, expected one of `kind`, `paths`, `width`, `height`, `dimensions`"},
      {object_text(with(
           m, "source",
           R"({"kind":"video","paths":[],"width":1,"height":1,"dimensions":[{"width":1,"height":1,"depth":1}]})")),
       "unknown field `depth`, expected `width` or `height`",
       "unknown field `depth`, expected `width` or `height`"},
      {object_text(with(m, "canvas",
                        R"({"width":1,"height":1,"horizontalAlign":"left","verticalAlign":"top","zoom":2})")),
       "ok", "ok"},
      {object_text(with(m, "selectedFrames", "null")), "invalid type: null, expected a sequence",
       "invalid type: null, expected a sequence"},
      {object_text(with(m, "selectedFrames", "[]")), "ok", "ok"},
      {object_text(with(m, "selectedFrames", R"([{"ordinal":-1,"timestampSeconds":0}])")),
       "invalid value: integer `-1`, expected u64", "invalid value: integer `-1`, expected u64"},
      // An integer written beyond 64 bits: out of range in a file, the float it reads as in a command.
      {object_text(with(m, "selectedFrames", R"([{"ordinal":18446744073709551616,"timestampSeconds":0}])")),
       "invalid type: floating point `1.8446744073709552e19`, expected u64",
       "invalid value: integer `18446744073709551616`, expected u64"},
      {object_text(with(m, "selectedFrames", R"([{"ordinal":-18446744073709551616,"timestampSeconds":0}])")),
       "invalid type: floating point `-1.8446744073709552e19`, expected u64",
       "invalid value: integer `-18446744073709551616`, expected u64"},
      {object_text(with(m, "selectedFrames", R"([{"ordinal":-9223372036854775809,"timestampSeconds":0}])")),
       "invalid type: floating point `-9.223372036854776e18`, expected u64",
       "invalid value: integer `-9223372036854775809`, expected u64"},
      {object_text(
           with(m, "extraction",
                R"({"startSeconds":0,"endSeconds":2,"everyNth":340282366920938463463374607431768211456})")),
       "invalid type: floating point `3.402823669209385e38`, expected u32",
       "invalid value: integer `340282366920938463463374607431768211456`, expected u32"},
      {object_text(
           with(m, "extraction", R"({"startSeconds":0,"endSeconds":2,"everyNth":18446744073709551616.0})")),
       "invalid type: floating point `1.8446744073709552e19`, expected u32",
       "invalid type: floating point `1.8446744073709552e19`, expected u32"},
      {object_text(
           with(m, "extraction",
                R"({"startSeconds":18446744073709551616,"endSeconds":2,"everyNth":1,"targetFps":null})")),
       "ok", "ok"},
      {object_text(with(m, "source",
                        R"({"kind":18446744073709551616,"paths":[],"width":1,"height":1,"dimensions":[]})")),
       "invalid type: floating point `1.8446744073709552e19`, expected string or map",
       "invalid type: integer `18446744073709551616`, expected string or map"},
      {object_text(with(m, "selectedFrames", R"([{"ordinal":1,"timestampSeconds":0,"frame":2}])")),
       "unknown field `frame`, expected `ordinal` or `timestampSeconds`",
       "unknown field `frame`, expected `ordinal` or `timestampSeconds`"},
      {object_text(with(m, "extraction", R"({"startSeconds":0,"endSeconds":2,"everyNth":2.0})")),
       "invalid type: floating point `2.0`, expected u32",
       "invalid type: floating point `2.0`, expected u32"},
      {object_text(with(m, "preview", R"({"fps":null,"loop":true})")), "invalid type: null, expected f64",
       "invalid type: null, expected f64"},
      {object_text(with(m, "preview", R"({"fps":1,"loop":true,"speed":1})")),
       "unknown field `speed`, expected `fps` or `loop`", "unknown field `speed`, expected `fps` or `loop`"},
      {object_text(with(m, "export", R"({"sequence":true,"sheet":true,"metadataFps":1,"zip":true})")),
       "unknown field `zip`, expected one of `sequence`, `sheet`, `metadataFps`",
       "unknown field `zip`, expected one of `sequence`, `sheet`, `metadataFps`"},
      {object_text(without(without(m, "canvas"), "bounds")), "missing field `canvas`",
       "missing field `canvas`"},
      {"7", "invalid type: integer `7`, expected struct ProjectSnapshot",
       "invalid type: integer `7`, expected struct ProjectSnapshot"},
  };
  // Failures do not stop the loop, and the row's text is printed with them, as the rows have no
  // names.
  for (const Case& c : cases) {
    // When `source` and `bounds` are both 1, this reader complains about `bounds`, because "b"
    // sorts before "s".
    EXPECT_EQ(from_value_text(c.text), c.value) << c.text;
    // For that same row this reader complains about `source`, which stands first in the text.
    EXPECT_EQ(from_buffered_text(c.text), c.buffered) << c.text;
  }
}

TEST(ProjectSnapshotJson, FlatMapTakesOnlyTheSnapshotsMembers) {
  // Dropping the first character of the snapshot text, its opening brace, lets its members
  // continue the object that `format` began.
  auto document = json::parse_buffered(R"({"format":"f",)" + test::snapshot_json().substr(1));
  ASSERT_TRUE(document);
  json::BufferedObject entries = document->as_object();
  // A second foreign key at the end puts strangers on both sides of the snapshot's members, so
  // taking entries by position would fail.
  entries.push_back({"notes", json::Buffered("x")});
  // The reader takes its entries out of the caller's list; afterwards the list is no longer the
  // full document.
  auto snapshot = project_snapshot_from_flat_map(entries);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(*snapshot, test::sample_snapshot());
  // Of eleven entries the nine snapshot members are gone, and the two others stay in their old
  // order. Unlike the plain object form, unknown keys are no error here; they are left for the
  // caller.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "format");
  EXPECT_EQ(entries[1].key, "notes");

  // The second `sheet` is a number, which would be a type error if it were read; the repeated key
  // must be reported instead.
  json::BufferedObject twice =
      json::parse_buffered(R"({"sheet":{"columns":1,"padding":0,"margin":0},"sheet":1})")->as_object();
  EXPECT_EQ(project_snapshot_from_flat_map(twice).error(), "duplicate field `sheet`");
  // An empty map is an ordinary failure that names the first declared member.
  json::BufferedObject none;
  EXPECT_EQ(project_snapshot_from_flat_map(none).error(), "missing field `source`");
}

TEST(ProjectSnapshotJson, BoundsSettingsComeOutOfThePendingBuffer) {
  // The settings stand out of declaration order between two foreign keys. One of these, `canvas`,
  // is a valid member of the snapshot but not of this block, so it must not be claimed here.
  json::BufferedObject pending =
      json::parse_buffered(R"({"color":1,"motionMode":"stabilizeCenter","padding":2,"sharedTrim":true,)"
                           R"("alphaThreshold":9,"enabled":false,"canvas":{}})")
          ->as_object();
  auto settings = bounds_settings_from_flat_content(pending);
  ASSERT_TRUE(settings) << settings.error();
  // Values are matched by key: `padding` comes before `alphaThreshold` in the text, yet 9 lands in
  // the threshold and 2 in the padding.
  EXPECT_EQ(*settings, (BoundsSettings{false, 9, true, 2, MotionMode::stabilizeCenter}));
  // Five of the seven entries are taken. The rest keep their order, which lets the caller tell
  // which key was the first that nobody claimed.
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].key, "color");
  EXPECT_EQ(pending[1].key, "canvas");
}

}  // namespace
}  // namespace velloquin::model
