/*
 * Compares the filter, the argument list and the output pattern built for FFmpeg with exact
 * expected text, without starting FFmpeg.
 */
#include "media/extraction_command_line.hpp"

#include <gtest/gtest.h>

namespace velloquin::media {
namespace {

// The job and path fields keep their defaults, since the builders tested here take the paths as
// separate arguments.
model::ExtractionRequest request(std::uint32_t every_nth, double source_fps, std::optional<double> target) {
  model::ExtractionRequest r;
  r.startSeconds = 0;
  r.endSeconds = 2.5;
  r.everyNth = every_nth;
  r.sourceFps = source_fps;
  r.targetFps = target;
  return r;
}

TEST(ExtractionCommandLine, FrameSelectFilter) {
  struct Case {
    model::ExtractionRequest request;
    std::string filter;
  };
  // The rate left after selection decides: every 3rd frame of 30 per second leaves 10, so a target
  // of 5 adds the fps filter.
  const Case cases[] = {
      {request(5, 30, std::nullopt), "select=not(mod(n\\,5))"},
      {request(3, 30, 5), "select=not(mod(n\\,3)),fps=5.000000"},
      // Equal rates need no fps filter; a higher target cannot add frames.
      {request(3, 30, 10), "select=not(mod(n\\,3))"},
      {request(1, 25, 60), "select=not(mod(n\\,1))"},
      {request(1, 29.97, 12.5), "select=not(mod(n\\,1)),fps=12.500000"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_frame_select_filter(c.request), c.filter);
}

TEST(ExtractionCommandLine, ArgumentsInFfmpegsOrder) {
  model::ExtractionRequest r = request(3, 30, 5);
  r.startSeconds = 1.25;
  r.endSeconds = 3.75;
  // The value after -t is a length, not an end time: 3.75 - 1.25 = 2.5.
  const std::vector<std::string> expected = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-ss",
                                             "1.250000", "-i", "/media/clip.mp4", "-t", "2.500000", "-vf",
                                             "select=not(mod(n\\,3)),fps=5.000000", "-vsync", "vfr", "-progress",
                                             "pipe:1", "/ws/frames/frame_%06d.png"};
  EXPECT_EQ(ffmpeg_extraction_arguments(r, "/media/clip.mp4", "/ws/frames/frame_%06d.png"), expected);
  // Index 6 is the value after -ss, which is written out even for a start of zero.
  EXPECT_EQ(ffmpeg_extraction_arguments(request(1, 25, std::nullopt), "/c.mp4", "p")[6], "0.000000");
}

TEST(ExtractionCommandLine, APercentInTheFolderIsNotANumberSequence) {
  EXPECT_EQ(extraction_output_pattern("/cache/ws/frames"), "/cache/ws/frames/frame_%06d.png");
  // FFmpeg reads % in the output path as the start of a number field, so each one in the folder is
  // doubled and only %06d counts frames.
  EXPECT_EQ(extraction_output_pattern("/cache%d/50%/ws/frames"), "/cache%%d/50%%/ws/frames/frame_%06d.png");
  EXPECT_EQ(extraction_output_pattern("/%%/frames/"), "/%%%%/frames/frame_%06d.png");
}

}  // namespace
}  // namespace velloquin::media
