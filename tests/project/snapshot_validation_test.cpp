/*
 * Runs a table of edits against a known good project snapshot and checks the validator's verdict
 * on each. Each row starts from a fresh sample, changes it in place and hands it to
 * validate_project_snapshot; an empty expected message means the snapshot must pass, otherwise the
 * error must equal one built from the row's code and message. A helper builds image sequences of a
 * chosen length for the rows that need several paths or a count at a limit. Nothing carries over
 * between rows, so their order does not matter.
 */
#include "project/snapshot_validation.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/snapshot_fixtures.hpp"

namespace velloquin::project {
namespace {

using model::ProjectSnapshot;
using Edit = std::function<void(ProjectSnapshot&)>;

// Starts from the sample so that only the source section varies. Paths and dimensions grow in step
// because lists of different length are refused; a count of 0 leaves both empty. The sample's own
// source.width and source.height stay as they are, so the passing rows rely on them agreeing with
// the 640 by 360 of the first entry.
ProjectSnapshot sequence_of(std::size_t count) {
  ProjectSnapshot s = model::test::sample_snapshot();
  s.source.kind = model::ProjectSourceKind::image_sequence;
  s.source.paths.clear();
  s.source.dimensions.clear();
  for (std::size_t i = 0; i < count; ++i) {
    // The index keeps the names distinct ("/p/f0.png", "/p/f1.png"), since repeated paths would be
    // refused with a different message than the one a count row expects.
    s.source.paths.push_back("/p/f" + std::to_string(i) + ".png");
    s.source.dimensions.push_back({640, 360});
  }
  return s;
}

// One row of the table. The name appears only in failure output, so that a failing row can be
// found.
struct Case {
  std::string name;
  Edit edit;
  // Empty when the snapshot passes.
  std::string message;
  // Rows whose rule reports invalid_input name that code explicitly. The value is not read when
  // the message is empty.
  ErrorCode code = ErrorCode::project_malformed;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares false with every limit, so a check written as "refuse when below or above" would
// let it through. The NaN rows hold the rules to refusing it.
const double kNan = std::nan("");

// Limits are tested on both sides where a rule has one: 10,000 images pass and 10,001 fail, a
// target rate of 240 passes and 240.5 fails. When a limit changes, both of its rows have to move.
TEST(SnapshotValidation, EachRuleAndItsBoundaries) {
  const std::string sources = "The project source list is invalid.";
  const std::string dims = "The project source dimensions are invalid.";
  const std::string extraction = "The project extraction settings are invalid.";
  const std::string fps = "The project frame rate is invalid.";
  const std::string selected = "Selected frame identities are invalid or duplicated.";
  const std::string bounds = "Bounds settings are invalid.";
  const Case cases[] = {
      {"sample", [](ProjectSnapshot&) {}, ""},
      {"no paths", [](ProjectSnapshot& s) { s = sequence_of(0); }, sources},
      {"10,000 images", [](ProjectSnapshot& s) { s = sequence_of(10'000); }, ""},
      {"10,001 images", [](ProjectSnapshot& s) { s = sequence_of(10'001); }, sources},
      {"video with two paths",
       [](ProjectSnapshot& s) {
         // The kind is not set here, so this row relies on the sample being a video. The
         // dimensions below match the paths in number, which leaves the second path as the only
         // thing wrong.
         s.source.paths = {"/a.mp4", "/b.mp4"};
         s.source.dimensions = {{640, 360}, {640, 360}};
       },
       "A video project must contain one source path."},
      {"zero width", [](ProjectSnapshot& s) { s.source.width = 0; }, dims},
      {"zero height", [](ProjectSnapshot& s) { s.source.height = 0; }, dims},
      {"no dimensions", [](ProjectSnapshot& s) { s.source.dimensions.clear(); }, dims},
      {"fewer dimensions than paths",
       [](ProjectSnapshot& s) {
         // Leaves three paths against two dimensions.
         s = sequence_of(3);
         s.source.dimensions.pop_back();
       },
       dims},
      {"first dimensions differ", [](ProjectSnapshot& s) { s.source.dimensions[0].width = 641; }, dims},
      {"later dimensions may differ",
       [](ProjectSnapshot& s) {
         s = sequence_of(2);
         // Only the first entry has to agree with source.width and source.height; 10 by 20 is
         // accepted at index 1.
         s.source.dimensions[1] = {10, 20};
       },
       ""},
      {"a zero entry",
       [](ProjectSnapshot& s) {
         s = sequence_of(2);
         // An entry after the first may have another size, but a zero side is still refused.
         s.source.dimensions[1] = {0, 20};
       },
       dims},
      {"blank path", [](ProjectSnapshot& s) { s.source.paths = {" \t"}; }, "A project path is invalid.",
       ErrorCode::invalid_input},
      {"duplicate by key",
       [](ProjectSnapshot& s) {
         s = sequence_of(2);
         // The strings differ in letter case and in slash direction, yet both reduce to the same
         // key, so they count as one path given twice.
         s.source.paths = {"C:/Art/a.png", "c:\\art\\A.PNG"};
       },
       "The project source list contains duplicate paths."},
      {"start equals end", [](ProjectSnapshot& s) { s.extraction.startSeconds = s.extraction.endSeconds; },
       extraction},
      {"negative start", [](ProjectSnapshot& s) { s.extraction.startSeconds = -0.1; }, extraction},
      {"infinite end", [](ProjectSnapshot& s) { s.extraction.endSeconds = kInf; }, extraction},
      {"NaN start", [](ProjectSnapshot& s) { s.extraction.startSeconds = kNan; }, extraction},
      {"every 0th", [](ProjectSnapshot& s) { s.extraction.everyNth = 0; }, extraction},
      {"huge everyNth", [](ProjectSnapshot& s) { s.extraction.everyNth = 4'000'000'000u; }, ""},
      {"target 0", [](ProjectSnapshot& s) { s.extraction.targetFps = 0.0; }, extraction},
      {"target 240", [](ProjectSnapshot& s) { s.extraction.targetFps = 240.0; }, ""},
      {"target 240.5", [](ProjectSnapshot& s) { s.extraction.targetFps = 240.5; }, extraction},
      {"target NaN", [](ProjectSnapshot& s) { s.extraction.targetFps = kNan; }, extraction},
      {"preview 240", [](ProjectSnapshot& s) { s.preview.fps = 240.0; }, ""},
      {"preview 1", [](ProjectSnapshot& s) { s.preview.fps = 1.0; }, ""},
      {"preview 0.5", [](ProjectSnapshot& s) { s.preview.fps = 0.5; }, fps},
      {"preview 240.5", [](ProjectSnapshot& s) { s.preview.fps = 240.5; }, fps},
      {"metadata NaN", [](ProjectSnapshot& s) { s.exportSettings.metadataFps = kNan; }, fps},
      {"canvas 0", [](ProjectSnapshot& s) { s.canvas.width = 0; },
       "Canvas width and height must be between 1 and 4096 pixels.", ErrorCode::invalid_input},
      {"columns 0", [](ProjectSnapshot& s) { s.sheet.columns = 0; }, "Columns must be between 1 and 10,000.",
       ErrorCode::invalid_input},
      {"margin 4097", [](ProjectSnapshot& s) { s.sheet.margin = 4097; },
       "Padding and margin cannot exceed 4096 pixels.", ErrorCode::invalid_input},
      {"10,000 selected",
       [](ProjectSnapshot& s) {
         // Ordinals 0 to 9,999 are all distinct, and the shared time 0.0 does not make two entries
         // duplicates. Only the count is under test.
         s.selectedFrames.clear();
         for (std::uint64_t i = 0; i < 10'000; ++i) s.selectedFrames.push_back({i, 0.0});
       },
       ""},
      {"10,001 selected",
       [](ProjectSnapshot& s) {
         s.selectedFrames.clear();
         // Ordinals 0 to 10,000 are one entry over the limit and still free of repeats, so the
         // message about the count is expected and not the one about duplicates.
         for (std::uint64_t i = 0; i < 10'001; ++i) s.selectedFrames.push_back({i, 0.0});
       },
       "The project selects too many frames."},
      {"none selected", [](ProjectSnapshot& s) { s.selectedFrames.clear(); }, ""},
      {"ordinal twice", [](ProjectSnapshot& s) { s.selectedFrames = {{3, 0.1}, {3, 0.9}}; }, selected},
      {"negative time", [](ProjectSnapshot& s) { s.selectedFrames = {{3, -0.001}}; }, selected},
      {"negative zero time", [](ProjectSnapshot& s) { s.selectedFrames = {{3, -0.0}}; }, ""},
      {"infinite time", [](ProjectSnapshot& s) { s.selectedFrames = {{3, kInf}}; }, selected},
      {"threshold 0", [](ProjectSnapshot& s) { s.bounds.settings.alphaThreshold = 0; }, bounds},
      {"threshold 1, padding 4096",
       [](ProjectSnapshot& s) {
         // Puts the lowest accepted threshold and the highest accepted padding in one row; the
         // rows around it show that 0 and 4097 are refused.
         s.bounds.settings.alphaThreshold = 1;
         s.bounds.settings.padding = 4096;
       },
       ""},
      {"padding 4097", [](ProjectSnapshot& s) { s.bounds.settings.padding = 4097; }, bounds},
      // The first rule broken is the one reported.
      {"canvas before selection",
       [](ProjectSnapshot& s) {
         // Both the height of 5000 and the repeated ordinal 1 break a rule. The canvas message
         // must win, which pins the order in which the validator checks them.
         s.canvas.height = 5000;
         s.selectedFrames = {{1, 0.0}, {1, 0.0}};
       },
       "Canvas width and height must be between 1 and 4096 pixels.", ErrorCode::invalid_input},
      {"dimensions before paths",
       [](ProjectSnapshot& s) {
         // An empty path would by itself give "A project path is invalid." with invalid_input. The
         // zero width is expected to be found first.
         s.source.paths = {""};
         s.source.width = 0;
       },
       dims},
  };
  for (const Case& c : cases) {
    // Taken anew for each row, because the edit changes it in place and a leftover change could
    // break a later row.
    ProjectSnapshot snapshot = model::test::sample_snapshot();
    c.edit(snapshot);
    auto valid = validate_project_snapshot(snapshot);
    if (c.message.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // result that holds success.
      EXPECT_TRUE(valid) << c.name << ": " << valid.error().message;
      continue;
    }
    // Ends the whole test, not just this row: error() below needs a failed result. A mismatch in
    // the next line is reported and the loop goes on.
    ASSERT_FALSE(valid) << c.name;
    EXPECT_EQ(valid.error(), error::new_app_error(c.code, c.message)) << c.name;
  }
}

}  // namespace
}  // namespace velloquin::project
