/*
 * Checks how a saved selection, given as pairs of frame index and time, is matched against the
 * list of frames that exist now. A result takes its paths and size from the list and its order and
 * time from the selection. One index without a frame fails the whole match.
 */
#include "model/project/match_selected_frames.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velloquin::model {
namespace {

// Built with the flag false, so the true in the expected results must come from the match.
FrameInfo frame(std::uint64_t index, double timestamp) {
  const std::string name = "f" + std::to_string(index);
  return FrameInfo{
      index, "/w/frames/" + name + ".png", "/w/thumbnails/" + name + ".png", timestamp, false, 64, 32};
}

// Times start at 10, so a time taken from the list cannot pass for a saved one.
std::vector<FrameInfo> frames(std::uint64_t count) {
  std::vector<FrameInfo> out;
  for (std::uint64_t i = 0; i < count; ++i) out.push_back(frame(i, 10.0 + static_cast<double>(i)));
  return out;
}

TEST(MatchSelectedFrames, TakesTheSavedOrderAndTimesOfTheSelection) {
  const std::vector<SelectedFrameIdentity> selection = {{4, 1.5}, {0, 0.0}};
  auto matched = match_selected_frames(selection, frames(10));
  ASSERT_TRUE(matched);
  const std::vector<FrameInfo> expected = {
      FrameInfo{4, "/w/frames/f4.png", "/w/thumbnails/f4.png", 1.5, true, 64, 32},
      FrameInfo{0, "/w/frames/f0.png", "/w/thumbnails/f0.png", 0.0, true, 64, 32},
  };
  EXPECT_EQ(*matched, expected);
}

TEST(MatchSelectedFrames, TheFirstFrameOfAnIndexWinsWhateverTheListsOrder) {
  std::vector<FrameInfo> list = {frame(7, 0), frame(3, 0), frame(7, 0)};
  // Both frames of index 7 would otherwise be equal; the changed path shows which was taken. The
  // selection also names 7 twice and gets an entry for each.
  list[2].path = "/w/frames/later.png";
  auto matched =
      match_selected_frames(std::vector<SelectedFrameIdentity>{{7, 2.0}, {3, 1.0}, {7, 2.0}}, list);
  ASSERT_TRUE(matched);
  ASSERT_EQ(matched->size(), 3u);
  EXPECT_EQ((*matched)[0].path, "/w/frames/f7.png");
  EXPECT_EQ((*matched)[1].path, "/w/frames/f3.png");
  EXPECT_EQ((*matched)[2].path, "/w/frames/f7.png");
}

TEST(MatchSelectedFrames, AFrameThatNoLongerExistsFailsTheWholeMatch) {
  const auto mismatch = error::new_app_error(ErrorCode::metadata_mismatch,
                                             "A selected frame was not produced by the current source.");
  // Index 2 exists among 0 to 9 but 12 does not, and no partial list is returned.
  auto gone = match_selected_frames(std::vector<SelectedFrameIdentity>{{2, 0.1}, {12, 1.2}}, frames(10));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), mismatch);
  auto none = match_selected_frames(std::vector<SelectedFrameIdentity>{{0, 0.0}}, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), mismatch);
}

TEST(MatchSelectedFrames, AnEmptySelectionMatchesNothing) {
  auto matched = match_selected_frames({}, frames(3));
  ASSERT_TRUE(matched);
  EXPECT_TRUE(matched->empty());
}

TEST(MatchSelectedFrames, LargeSelectionsMatchEveryFrame) {
  constexpr std::uint64_t kCount = 10'000;
  std::vector<FrameInfo> list = frames(kCount);
  std::vector<SelectedFrameIdentity> selection;
  // Testing before decrementing lets the unsigned counter run from 9999 down to 0 and stop there.
  for (std::uint64_t i = kCount; i-- > 0;) selection.push_back({i, static_cast<double>(i) / 24.0});
  auto matched = match_selected_frames(selection, list);
  ASSERT_TRUE(matched);
  ASSERT_EQ(matched->size(), kCount);
  EXPECT_EQ(matched->front().index, kCount - 1);
  EXPECT_EQ(matched->back().path, "/w/frames/f0.png");
}

}  // namespace
}  // namespace velloquin::model
