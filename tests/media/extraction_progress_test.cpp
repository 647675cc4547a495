/*
 * Follows FFmpeg's progress output from a single line to the events sent on. parse_progress_time
 * turns a line into seconds or nothing; the handler sends an event for each line that has a time
 * and returns true only when that time is an advance. The event functions work out the frame
 * estimate, the percentage and the message.
 */
#include "media/extraction_progress.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace velloquin::media {
namespace {

TEST(ParseProgressTime, TheThreeKeysAndWhatGivesNoTime) {
  struct Case {
    const char* line;
    std::optional<double> seconds;
  };
  // The clock form adds up hours, minutes and seconds: 01:02:03.5 is 3600 + 120 + 3.5 = 3723.5.
  // Negative times are passed on here, while infinity gives no time.
  const Case cases[] = {
      {"out_time_us=1500000", 1.5},
      {"out_time_ms=1500000", 1.5},  // also microseconds
      {"out_time=00:00:01.500000", 1.5},
      {"out_time=01:02:03.5", 3723.5},
      {"out_time=0:0:2:99", 2.0},  // pieces after the third are ignored
      {"out_time_us=-9223372036854775807", -9223372036854.775807},
      {"out_time_us=2.5e6", 2.5},
      {"out_time_us=N/A", std::nullopt},
      {"out_time=N/A", std::nullopt},
      {"out_time=00:01", std::nullopt},
      {"out_time=00:x:01", std::nullopt},
      {"out_time_us= 1500000", std::nullopt},  // no trimming
      {"OUT_TIME_US=1500000", std::nullopt},    // keys are compared as they stand
      {"out_time_us=inf", std::nullopt},
      {"progress=continue", std::nullopt},
      {"frame=12", std::nullopt},
      {"out_time_us", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<double> time = parse_progress_time(c.line);
    // This has to stop the test on a mismatch, since the expected value is read below whenever a
    // time was parsed.
    ASSERT_EQ(time.has_value(), c.seconds.has_value());
    if (time) {
      EXPECT_DOUBLE_EQ(*time, *c.seconds);
    }
  }
}

TEST(ExtractionProgressHandler, SendsEveryTimeButOnlyAnAdvanceIsProgress) {
  std::vector<model::ProgressEvent> sent;
  const ExtractionProgressSink sink = [&](model::ProgressEvent&& event) { sent.push_back(std::move(event)); };
  // The range is 10 s with 120 frames expected, so 2.5 s gives 2.5 / 10 * 120 = 30 frames and 25
  // percent.
  ExtractionProgressHandler handler("job-7", 10.0, 120, sink);
  EXPECT_FALSE(handler("frame=3"));
  EXPECT_TRUE(handler("out_time_us=2500000"));
  EXPECT_FALSE(handler("out_time_ms=2500000"));  // the same time again
  EXPECT_FALSE(handler("out_time=00:00:01.000000"));  // going back
  EXPECT_TRUE(handler("out_time=00:00:02.600000"));
  EXPECT_TRUE(handler("out_time_us=12000000"));  // beyond the range
  EXPECT_FALSE(handler("out_time_us=-5"));
  // Seven lines give six events, because "frame=3" holds no time.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0], (model::ProgressEvent{"job-7", "extract", 30, 120, 25.0, "Extracting at 2.5s of 10.0s."}));
  // The event follows the time back, 1.0 / 10 * 120 = 12, although the call returned false.
  EXPECT_EQ(sent[2].completed, 12u);
  EXPECT_EQ(sent[2].message, "Extracting at 1.0s of 10.0s.");
  EXPECT_EQ(sent[3].completed, 31u);  // 31.2 rounded
  // 12 s is limited to the end of the range and -5 microseconds to its start, so the frame count
  // stays between 0 and 120.
  EXPECT_EQ(sent[4], (model::ProgressEvent{"job-7", "extract", 120, 120, 100.0, "Extracting at 10.0s of 10.0s."}));
  EXPECT_EQ(sent[5], (model::ProgressEvent{"job-7", "extract", 0, 120, 0.0, "Extracting at 0.0s of 10.0s."}));
}

TEST(ExtractionProgressHandler, HalvesRoundAwayFromZero) {
  // 3 frames over 2 s: at 0.5 s the estimate is 0.75, at 1 s exactly 1.5.
  EXPECT_EQ(extraction_progress_event("j", 0.5, 2.0, 3).completed, 1u);
  EXPECT_EQ(extraction_progress_event("j", 1.0, 2.0, 3).completed, 2u);
  // The finished event uses the real count as both completed and total, so it shows 100 percent
  // whatever the estimate was.
  EXPECT_EQ(extraction_finished_event("j", 118),
            (model::ProgressEvent{"j", "extract", 118, 118, 100.0, "Extracted 118 frames."}));
}

}  // namespace
}  // namespace velloquin::media
