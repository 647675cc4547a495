/*
 * Feeds lines straight to the line handlers, with no child process, and checks what they answer
 * and keep. The first-line handler answers true just for the line it keeps, and false for blank
 * lines and whatever follows. The capture answers true even for a line it has to drop, so a drop
 * shows only in its overflow mark. The last test pins the texts of run errors.
 */
#include "process_supervisor/line_handlers.hpp"

#include <string>

#include <gtest/gtest.h>

#include "process_supervisor/process_run.hpp"

namespace velloquin::process_supervisor {
namespace {

TEST(FirstLineHandler, KeepsTheFirstNonBlankLineTrimmed) {
  FirstLineHandler handler;
  EXPECT_FALSE(handler(""));
  EXPECT_FALSE(handler("   \t"));
  // U+3000 and U+00A0 are white space too.
  EXPECT_FALSE(handler("\xE3\x80\x80\xC2\xA0"));
  EXPECT_TRUE(handler("  ffmpeg version 5.1 \xE3\x80\x80"));
  EXPECT_FALSE(handler("second line"));
  EXPECT_FALSE(handler("  "));
  EXPECT_EQ(handler.kept(), "ffmpeg version 5.1");
}

TEST(FirstLineHandler, NothingKeptFromBlankOutput) {
  FirstLineHandler handler;
  EXPECT_FALSE(handler(" "));
  EXPECT_EQ(handler.kept(), std::nullopt);
}

TEST(OutputCapture, HoldsUpToFourMebibytesExactly) {
  OutputCapture capture;
  // One byte short of a quarter, because each stored line gains a line feed: four of them fill the
  // limit to the byte.
  const std::string line(kOutputCaptureLimit / 4 - 1, 'x');
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(capture(line));
  EXPECT_EQ(capture.text().size(), kOutputCaptureLimit);
  EXPECT_FALSE(capture.overflowed());
  // Even an empty line needs its line feed.
  EXPECT_TRUE(capture(""));
  EXPECT_TRUE(capture.overflowed());
  EXPECT_EQ(capture.text().size(), kOutputCaptureLimit);
}

TEST(OutputCapture, ADroppedLineMarksTheCaptureButAShorterOneStillFits) {
  OutputCapture capture;
  EXPECT_TRUE(capture(std::string(kOutputCaptureLimit - 10, 'a')));
  EXPECT_TRUE(capture(std::string(9, 'b')));  // 10 more bytes with its line feed: too many
  EXPECT_TRUE(capture.overflowed());
  // The first line took the limit less 9 bytes, so 8 bytes and a line feed still fit.
  EXPECT_TRUE(capture(std::string(8, 'c')));  // exactly fills it
  EXPECT_EQ(capture.text().size(), kOutputCaptureLimit);
  EXPECT_EQ(capture.text().substr(kOutputCaptureLimit - 9), "cccccccc\n");
  EXPECT_TRUE(capture.overflowed());
}

TEST(ProcessRunError, DiagnosticTexts) {
  EXPECT_EQ(ProcessRunError::cancelled().diagnostic(), "Cancelled");
  EXPECT_EQ(ProcessRunError::timed_out().diagnostic(), "TimedOut");
  EXPECT_EQ(ProcessRunError::io_error(error::IoError::from_errno(5)).diagnostic(),
            "Io(Input/output error (os error 5))");
}

}  // namespace
}  // namespace velloquin::process_supervisor
