// inspect_video's body with the real FFprobe, on clips made at test time.

#include "media/inspect_video_body.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_error.hpp"
#include "support/fake_tools.hpp"

namespace velloquin::media {
namespace {

using model::VideoInfo;
using velloquin::testing::expect_error;

// GoogleTest builds the fixture anew for each test, so each one has a scratch folder of its own.
class InspectVideoBody : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_;
};

TEST_F(InspectVideoBody, RealClipsInEachContainer) {
  // Name, codec arguments, rate and seconds describe the clip to make; info is what the inspection
  // must return for it.
  struct Case {
    std::string name;
    std::vector<std::string> codec;
    int rate;
    double seconds;
    VideoInfo info;
  };
  // The frame count is rate times duration in each row: 25 × 1.0 = 25, 10 × 2.0 = 20 and 12 × 1.5
  // = 18. Clip.MKV also shows that the extension is matched whatever its case.
  const Case cases[] = {
      {"clip.mp4",
       {"-c:v", "libx264", "-pix_fmt", "yuv420p"},
       25,
       1.0,
       {1.0, 64, 48, 25.0, "25/1", "h264", 25}},
      // WebM and Matroska give no stream duration nor frame count: the container's duration is used
      // and the count estimated.
      {"clip.webm", {"-c:v", "libvpx-vp9"}, 10, 2.0, {2.0, 64, 48, 10.0, "10/1", "vp9", 20}},
      {"Clip.MKV", {"-c:v", "ffv1"}, 12, 1.5, {1.5, 64, 48, 12.0, "12/1", "ffv1", 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = scratch_.path() / c.name;
    testing::make_test_clip(path, c.codec, c.rate, c.seconds);
    auto info = inspect_video_body(path.string());
    ASSERT_TRUE(info.has_value()) << info.error().message << " " << info.error().detail.value_or("");
    // Compares the whole structure at once, so one wrong field fails the case.
    EXPECT_EQ(*info, c.info);
  }
}

TEST_F(InspectVideoBody, ThroughALinkTheTargetIsInspected) {
  const auto clip = scratch_.path() / "real.mp4";
  testing::make_test_clip(clip, {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  // Link and target both have video extensions, so the name check passes either way. The codec
  // below can only have come from reading the target.
  const auto link = scratch_.path() / "link.mov";
  std::filesystem::create_symlink(clip, link);
  auto info = inspect_video_body(link.string());
  ASSERT_TRUE(info.has_value()) << info.error().message;
  EXPECT_EQ(info->codec, "h264");
}

TEST_F(InspectVideoBody, AFileWithAVideoNameThatIsNoVideo) {
  // The extension is accepted, so the file gets as far as FFprobe, which then rejects its content.
  // This is why the code is inspection_failed and not unsupported_media.
  const auto fake = scratch_.path() / "notes.mp4";
  testing::write_text(fake, "these are my notes, not a film\n");
  auto info = inspect_video_body(fake.string());
  ASSERT_FALSE(info.has_value());
  EXPECT_EQ(info.error().code, ErrorCode::inspection_failed);
  EXPECT_EQ(info.error().message, "FFprobe could not inspect this video.");
  ASSERT_TRUE(info.error().detail.has_value());
  // Searches for a part of the detail, because FFprobe's own text may hold more than this phrase,
  // such as the path.
  EXPECT_NE(info.error().detail->find("Invalid data found when processing input"), std::string::npos)
      << *info.error().detail;
}

TEST_F(InspectVideoBody, SoundWithoutPictures) {
  const auto sound = scratch_.path() / "sound.mp4";
  // A generated tone of half a second, stored as AAC in an MP4 with no picture stream. FFprobe can
  // read such a file, so the refusal must come from looking at its streams.
  const auto made = testing::run_program({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=0.5", "-c:a", "aac", sound.string()});
  // Stops here if the sound could not be made; otherwise a missing file would look like a wrong
  // answer from the inspection.
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto info = inspect_video_body(sound.string());
  ASSERT_FALSE(info.has_value());
  // No detail is expected, since FFprobe itself reported no error.
  expect_error(info.error(), ErrorCode::unsupported_media, "The selected file has no video stream.",
               std::nullopt);
}

// The file is checked before FFprobe runs: a stand-in that leaves a mark proves it never did.
TEST_F(InspectVideoBody, RefusedBeforeFfprobeRuns) {
  testing::FakeToolFolder tools(scratch_.path() / "bin");
  const auto mark = scratch_.path() / "ffprobe-ran";
  // Touching the mark is the script's first act, so even a run that then fails leaves its trace.
  // The quotes keep the path in one piece for the shell.
  tools.add("ffprobe", "touch '" + mark.string() + "'; exit 1");
  const auto text = scratch_.path() / "clip.txt";
  testing::write_text(text, "hello");
  const auto folder = scratch_.path() / "folder.mp4";
  // A directory with a video extension passes a check of the name alone and must be turned away
  // for what it is.
  std::filesystem::create_directory(folder);
  const auto to_text = scratch_.path() / "clip.webm";
  // The link's own name ends in .webm, but it resolves to clip.txt.
  std::filesystem::create_symlink(text, to_text);

  struct Case {
    std::string path;
    ErrorCode code;
    std::string message;
    std::optional<std::string> detail;
  };
  // Each row fails a different check, and only the missing file carries a system detail. The last
  // path has a zero byte inside it, so its length of 9 is given explicitly; without it the string
  // would end at "clip" and the byte would never reach the check.
  const Case cases[] = {
      {text.string(), ErrorCode::unsupported_media, "The selected file is not a supported video.",
       std::nullopt},
      // The canonical path's extension is the one that counts.
      {to_text.string(), ErrorCode::unsupported_media, "The selected file is not a supported video.",
       std::nullopt},
      {(scratch_.path() / "missing.mp4").string(), ErrorCode::not_found,
       "The source file could not be accessed.", "No such file or directory (os error 2)"},
      {folder.string(), ErrorCode::invalid_input, "The selected source is not a file.", std::nullopt},
      {std::string("clip\0.mp4", 9), ErrorCode::invalid_input, "The source path contains invalid characters.",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto info = inspect_video_body(c.path);
    ASSERT_FALSE(info.has_value());
    expect_error(info.error(), c.code, c.message, c.detail);
  }
  // Checked once after the loop: the mark is never removed, so a run of FFprobe in any of the
  // cases would still show here.
  EXPECT_FALSE(std::filesystem::exists(mark));
}

}  // namespace
}  // namespace velloquin::media
