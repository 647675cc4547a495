/*
 * Checks the rule that decides whether freshly imported media still fits a saved project. The kind
 * must agree, the number of items must agree, and each size must equal the saved one at the same
 * position. The cases start from a matching pair and change one side at a time, so a refusal can
 * be traced to a single difference. Image sequences are compared frame by frame, a video by one
 * size.
 */
#include "project/media_match.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/snapshot_fixtures.hpp"

namespace velloquin::project {
namespace {

using model::ImportedImageSequence;
using model::ImportedVideo;
using model::ProjectSnapshot;

// Three paths and three sizes. The last size differs from the others, so a comparison that looked
// only at the first frame would miss a change at the end.
ProjectSnapshot saved_sequence() {
  ProjectSnapshot s = model::test::sample_snapshot();
  s.source.kind = model::ProjectSourceKind::image_sequence;
  s.source.paths = {"/p/a.png", "/p/b.png", "/p/c.png"};
  s.source.dimensions = {{64, 48}, {64, 48}, {32, 16}};
  return s;
}

// The counterpart of saved_sequence: its sizes must stay equal to the saved ones in number and
// order, or the "same" case and those built on it lose their meaning.
ImportedImageSequence imported_sequence() {
  ImportedImageSequence sequence;
  const std::uint32_t sizes[3][2] = {{64, 48}, {64, 48}, {32, 16}};
  for (std::uint64_t i = 0; i < 3; ++i) {
    sequence.frames.push_back(model::FrameInfo{i, "", "", 0.0, true, sizes[i][0], sizes[i][1]});
  }
  return sequence;
}

// Only width and height are filled in, which is enough for the comparison with the saved size.
ImportedVideo imported_video(std::uint32_t width, std::uint32_t height) {
  ImportedVideo video;
  video.info.width = width;
  video.info.height = height;
  return video;
}

TEST(MediaMatch, KindCountAndEverySize) {
  struct Case {
    std::string name;
    // Changes either side in place. Edits that use std::get<0> rely on the imported source still
    // holding the image sequence.
    std::function<void(ProjectSnapshot&, model::ImportedSource&)> edit;
    bool matches;
  };
  const Case cases[] = {
      {"same", [](ProjectSnapshot&, model::ImportedSource&) {}, true},
      {"one frame resized",
       [](ProjectSnapshot&, model::ImportedSource& i) { std::get<0>(i).frames[2].width = 33; }, false},
      {"a frame fewer", [](ProjectSnapshot&, model::ImportedSource& i) { std::get<0>(i).frames.pop_back(); },
       false},
      // Fewer saved sizes than frames: the last frame has nothing to be checked against.
      {"a saved size fewer", [](ProjectSnapshot& s, model::ImportedSource&) { s.source.dimensions.pop_back(); },
       false},
      {"a saved size more",
       [](ProjectSnapshot& s, model::ImportedSource&) { s.source.dimensions.push_back({1, 1}); }, false},
      {"the source's own size is not compared",
       [](ProjectSnapshot& s, model::ImportedSource&) { s.source.width = 1; }, true},
      {"saved as a video", [](ProjectSnapshot& s, model::ImportedSource&) { s.source.kind = model::ProjectSourceKind::video; },
       false},
      {"a video imported", [](ProjectSnapshot&, model::ImportedSource& i) { i = imported_video(64, 48); }, false},
  };
  for (const Case& c : cases) {
    // Both sides are built anew for each case, so an edit such as pop_back does not carry over
    // into the next one.
    ProjectSnapshot saved = saved_sequence();
    model::ImportedSource imported = imported_sequence();
    c.edit(saved, imported);
    auto matched = check_media_matches_source(saved, imported);
    EXPECT_EQ(matched.has_value(), c.matches) << c.name;
    // The same error is expected for a wrong kind, count or size; it does not tell which of them
    // differed.
    if (!matched) {
      EXPECT_EQ(matched.error(),
                error::new_app_error(ErrorCode::project_incompatible_media,
                                     "The source media does not match the saved kind, count, and dimensions."));
    }
  }
}

TEST(MediaMatch, AVideoByItsFirstSavedSize) {
  ProjectSnapshot saved = model::test::sample_snapshot();  // a 640 x 360 video
  EXPECT_TRUE(check_media_matches_source(saved, imported_video(640, 360)));
  EXPECT_FALSE(check_media_matches_source(saved, imported_video(640, 361)));
  // A size of zero is compared like another number and is not taken as "unknown, so accept".
  EXPECT_FALSE(check_media_matches_source(saved, imported_video(0, 0)));
  EXPECT_FALSE(check_media_matches_source(saved, imported_sequence()));
  // Two saved paths against one imported video: the count is wrong although kind and size still
  // fit.
  saved.source.paths.push_back("/clips/other.mp4");
  EXPECT_FALSE(check_media_matches_source(saved, imported_video(640, 360)));
  saved.source.paths.pop_back();
  // With no saved size there is nothing to compare with, and that counts as a mismatch instead of
  // passing unchecked.
  saved.source.dimensions.clear();
  EXPECT_FALSE(check_media_matches_source(saved, imported_video(640, 360)));
}

}  // namespace
}  // namespace velloquin::project
