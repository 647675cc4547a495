/*
 * Checks the test made on a saved job before it runs: whether its sources still match the
 * snapshot, how many frames to expect and how much temporary space to allow for. The estimate is
 * tested first on plain numbers, including values near the top of 64 bits. The fixture then writes
 * real images and clips, damages the snapshot or the files in one way at a time and compares the
 * error. The selection is judged against the expected frame count, and that count also feeds the
 * estimate.
 */
#include "batch/job_snapshot_check.hpp"

#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/batch_fixtures.hpp"
#include "support/scratch_env.hpp"
#include "support/fake_tools.hpp"

namespace velloquin::batch {
namespace {

using model::ProjectSnapshot;
using model::ProjectSourceKind;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(EstimateTemporaryBytes, AddsExtractionCompositionAndTheAllowance) {
  // Extracted frames count twice at 4 bytes a pixel, composed frames once, plus 64 MiB: 1920 x
  // 1080 x 4 x 100 x 2 = 1,658,880,000, then 256 x 256 x 4 x 100 = 26,214,400, then 67,108,864,
  // which add up to 1,752,203,264.
  EXPECT_EQ(estimate_temporary_bytes(1920, 1080, 256, 256, 100, 100), 1'752'203'264u);
  EXPECT_EQ(estimate_temporary_bytes(8, 6, 16, 16, 3, 3), 8u * 6 * 4 * 3 * 2 + 16 * 16 * 4 * 3 + 67'108'864);
  // The allowance is charged even when there is nothing to extract or compose.
  EXPECT_EQ(estimate_temporary_bytes(0, 0, 0, 0, 0, 0), 67'108'864u);
}

TEST(EstimateTemporaryBytes, SaturatesInsteadOfWrapping) {
  const std::uint32_t side = std::numeric_limits<std::uint32_t>::max();
  // The pixel count alone still fits into 64 bits, but multiplying it by 4 bytes does not, so the
  // result stops at the maximum.
  EXPECT_EQ(estimate_temporary_bytes(side, side, 1, 1, 1, 1), kMax);
  // 2^31 pixels of 4 bytes over 2^30 frames reach 2^63 before the doubling.
  EXPECT_EQ(estimate_temporary_bytes(65'536, 32'768, 1, 1, std::uint64_t{1} << 30, 1), kMax);
  // One frame fewer stays just inside the range: the doubled size is 2^64 - 2^34, and the
  // allowance of 2^26 still fits on top, so the exact sum is expected.
  EXPECT_EQ(estimate_temporary_bytes(65'536, 32'768, 1, 1, (std::uint64_t{1} << 30) - 1, 0),
            ((std::uint64_t{1} << 63) - (std::uint64_t{1} << 33)) * 2 + 67'108'864);
  // Here the extraction is tiny and the composition overflows, so that part must saturate on its
  // own as well.
  EXPECT_EQ(estimate_temporary_bytes(1, 1, 4096, 4096, 1, kMax), kMax);
  EXPECT_EQ(estimate_temporary_bytes(1, 1, 1, 1, 1, kMax - 67'108'863), kMax);
}

class JobSnapshotCheck : public testing::ScratchEnvTest {
 protected:
  std::filesystem::path images_ = scratch_.path() / "images";
};

TEST_F(JobSnapshotCheck, AnImageSequenceExpectsOneFramePerSource) {
  const auto job = test::image_job("a", images_, "walk", 3);
  auto check = check_batch_job_snapshot(job.snapshot);
  ASSERT_TRUE(check.has_value()) << check.error().message;
  // The fixture's images are 8 by 6 and its canvas is 16 by 16. Each of the three sources gives
  // one frame, and all three are selected, so both counts are 3.
  EXPECT_EQ(*check, (SnapshotCheck{3, estimate_temporary_bytes(8, 6, 16, 16, 3, 3)}));
}

TEST_F(JobSnapshotCheck, ImageSequenceFaultsInTheirOrder) {
  const auto good = test::image_job("a", images_, "walk", 3).snapshot;
  // A directory with an image extension, which shows that the name alone does not make a source a
  // file.
  std::filesystem::create_directories(images_ / "folder.png");
  testing::write_text(images_ / "notes.txt", "x");
  testing::write_text(images_ / "broken.png", "not a png");
  // One pixel wider than the saved 8 by 6, so it decodes properly and fails only on the
  // dimensions.
  test::write_png(images_ / "wide.png", 9, 6);
  // Works on a copy, so each case differs from the good snapshot in a single path.
  const auto at = [&](std::size_t i, std::string path) {
    ProjectSnapshot s = good;
    s.source.paths[i] = std::move(path);
    return s;
  };
  const std::string image = (images_ / "walk_0.png").string();
  // The path with the embedded NUL names no existing file either, yet it must be reported for its
  // characters, so those are judged before the file is looked up.
  const struct {
    ProjectSnapshot snapshot;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {at(1, (images_ / "gone.png").string()), ErrorCode::not_found,
       "The source file could not be accessed."},
      {at(1, std::string("a\0b.png", 7)), ErrorCode::invalid_input,
       "The source path contains invalid characters."},
      {at(2, (images_ / "folder.png").string()), ErrorCode::invalid_input,
       "The selected source is not a file."},
      {at(2, (images_ / "notes.txt").string()), ErrorCode::unsupported_media,
       "An image-sequence job contains an unsupported source."},
      {at(1, (images_ / "broken.png").string()), ErrorCode::unsupported_media,
       "A source image could not be decoded."},
      {at(2, (images_ / "wide.png").string()), ErrorCode::project_incompatible_media,
       "A source image no longer matches the saved dimensions."},
  };
  // Every name is judged before any image is opened.
  auto broken_first = at(0, (images_ / "broken.png").string());
  // The undecodable image comes first and the unsupported name last. The error expected is the one
  // for the name, which a loop finishing each source before the next would not give.
  broken_first.source.paths[2] = (images_ / "notes.txt").string();
  const auto checked = check_batch_job_snapshot(broken_first);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message, "An image-sequence job contains an unsupported source.");
  for (const auto& c : cases) {
    auto check = check_batch_job_snapshot(c.snapshot);
    ASSERT_FALSE(check.has_value()) << c.message;
    EXPECT_EQ(check.error().code, c.code) << c.message;
    EXPECT_EQ(check.error().message, c.message);
  }
}

TEST_F(JobSnapshotCheck, OnlyTheSavedDimensionsThatExistAreCompared) {
  auto snapshot = test::image_job("a", images_, "walk", 3).snapshot;
  // Only the first image keeps a saved size. The third is then rewritten as 5 by 5 and still
  // passes, because there is no entry to compare it with.
  snapshot.source.dimensions.resize(1);
  test::write_png(images_ / "walk_2.png", 5, 5);
  EXPECT_TRUE(check_batch_job_snapshot(snapshot).has_value());
}

TEST_F(JobSnapshotCheck, TheSelectionMustFitTheExpectedFrames) {
  const auto good = test::image_job("a", images_, "walk", 5).snapshot;
  const std::string kMessage = "The selected-frame identities do not match the expected output frames.";
  auto last = good;
  // Five images allow the indices 0 to 4. The loop below tries 5, the first index out of range,
  // and an empty selection, which is refused with the same message.
  last.selectedFrames = {{4, 0.0}, {0, 0.0}, {4, 1.0}};
  EXPECT_TRUE(check_batch_job_snapshot(last).has_value()) << "order, repeats and timestamps are not judged";
  for (std::vector<model::SelectedFrameIdentity> selection :
       {std::vector<model::SelectedFrameIdentity>{{5, 0.0}}, std::vector<model::SelectedFrameIdentity>{}}) {
    auto s = good;
    s.selectedFrames = selection;
    auto check = check_batch_job_snapshot(s);
    ASSERT_FALSE(check.has_value());
    EXPECT_EQ(check.error(), error::new_app_error(ErrorCode::invalid_input, kMessage));
  }
}

TEST_F(JobSnapshotCheck, TheSheetPixelLimitHoldsOnlyForASheetExport) {
  auto s = test::image_job("a", images_, "walk", 10).snapshot;
  // Ten frames in ten columns make one row of 40,960 by 4,096, or 167,772,160 pixels, well over
  // 100 million. Padding and margin are zero, so the frames alone cause the excess.
  s.canvas.width = 4096;
  s.canvas.height = 4096;
  s.sheet.columns = 10;
  s.sheet.padding = 0;
  s.sheet.margin = 0;
  auto check = check_batch_job_snapshot(s);
  ASSERT_FALSE(check.has_value());
  EXPECT_EQ(check.error().message,
            "The sprite sheet exceeds Velloquin's 100-million-pixel memory safety limit.");
  s.exportSettings.sheet = false;
  EXPECT_TRUE(check_batch_job_snapshot(s).has_value());
  // Turning the sheet off lifts only the pixel limit; the sheet settings must still be in range.
  s.sheet.columns = 0;
  EXPECT_EQ(check_batch_job_snapshot(s).error().message, "Columns must be between 1 and 10,000.");
}

TEST_F(JobSnapshotCheck, AVideoIsInspectedAndItsExtractionPlanned) {
  const auto clip = scratch_.path() / "clip.mp4";
  testing::make_test_clip(clip, {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  const ProjectSnapshot good = test::snapshot_over(ProjectSourceKind::video, {clip.string()}, 64, 48);
  auto check = check_batch_job_snapshot(good);
  ASSERT_TRUE(check.has_value()) << check.error().message;
  // 1.5 s at 25 frames a second, of which the clip holds 1 s; the plan counts the range.
  EXPECT_EQ(check->expected_frames, 38u);
  // The extraction is charged for all 38 planned frames but the composition only for the 2
  // selected: 933,888 + 2,048 + 67,108,864 = 68,044,800 bytes.
  EXPECT_EQ(check->estimated_temporary_bytes, estimate_temporary_bytes(64, 48, 16, 16, 38, 2));

  auto every_third = good;
  every_third.extraction.everyNth = 3;
  // Keeping each third frame leaves a part of a frame over again, and it counts as a whole one:
  // 13, not 12.
  EXPECT_EQ(check_batch_job_snapshot(every_third)->expected_frames, 13u);

  testing::write_text(scratch_.path() / "clip.txt", "x");
  const auto clip_copy = scratch_.path() / "copy.mkv";
  // The copy is a genuine video under another supported extension, so the case with two paths
  // fails for their number and not for their kind.
  std::filesystem::copy_file(clip, clip_copy);
  auto two = good;
  two.source.paths.push_back(clip_copy.string());
  auto wrong_kind = good;
  wrong_kind.source.paths = {(scratch_.path() / "clip.txt").string()};
  auto wrong_size = good;
  wrong_size.source.width = 65;
  auto too_many = good;
  // The count of 24988 in the expected message is 25 x 999.5 rounded up, as the range starts at
  // 0.5 s. The refusal comes from the planned range, although the clip itself is only a second
  // long.
  too_many.extraction.endSeconds = 1000.0;
  auto beyond = good;
  // The plan yields indices 0 to 37, so 38 is the first one outside it.
  beyond.selectedFrames = {{38, 0.0}};
  const struct {
    ProjectSnapshot snapshot;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {two, ErrorCode::unsupported_media, "A video batch job must contain one supported video."},
      {wrong_kind, ErrorCode::unsupported_media, "A video batch job must contain one supported video."},
      {wrong_size, ErrorCode::project_incompatible_media,
       "The video dimensions no longer match the saved job."},
      {too_many, ErrorCode::invalid_input,
       "The extraction would create 24988 frames; choose a range between 1 and 10000 frames."},
      {beyond, ErrorCode::invalid_input,
       "The selected-frame identities do not match the expected output frames."},
  };
  for (const auto& c : cases) {
    auto failed = check_batch_job_snapshot(c.snapshot);
    ASSERT_FALSE(failed.has_value()) << c.message;
    EXPECT_EQ(failed.error().code, c.code) << c.message;
    EXPECT_EQ(failed.error().message, c.message);
  }
}

TEST_F(JobSnapshotCheck, AFileThatIsNoVideoFailsItsInspection) {
  const auto fake = scratch_.path() / "fake.mp4";
  // The name passes as a video, so the check gets as far as inspecting the content, and the error
  // is that of the inspection rather than the one for unsupported media.
  testing::write_text(fake, "hello");
  auto check =
      check_batch_job_snapshot(test::snapshot_over(ProjectSourceKind::video, {fake.string()}, 64, 48));
  ASSERT_FALSE(check.has_value());
  EXPECT_EQ(check.error().code, ErrorCode::inspection_failed);
}

}  // namespace
}  // namespace velloquin::batch
