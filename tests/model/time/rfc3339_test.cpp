/*
 * Converts between UnixTime, a pair of seconds and nanoseconds, and RFC 3339 text, in both
 * directions. Formatting writes UTC and yields nothing when the year does not fit four digits;
 * parsing also takes offsets and lower-case letters and reduces them to the same instant. The last
 * test lists texts that the validity check must turn down.
 */
#include "model/time/rfc3339.hpp"

#include <gtest/gtest.h>

namespace velloquin::model::time {
namespace {

using platform::UnixTime;

TEST(Rfc3339, WritesUtcWithTrimmedNanoseconds) {
  EXPECT_EQ(format_rfc3339_utc(UnixTime{0, 0}), "1970-01-01T00:00:00Z");
  // Trailing zeros of the nine-digit fraction are cut, so 589793200 becomes .5897932, but leading
  // zeros stay, so one nanosecond needs all nine digits. With zero nanoseconds there is no point
  // at all.
  EXPECT_EQ(format_rfc3339_utc(UnixTime{1'773'480'413, 589'793'200}), "2026-03-14T09:26:53.5897932Z");
  EXPECT_EQ(format_rfc3339_utc(UnixTime{1'773'480'413, 1}), "2026-03-14T09:26:53.000000001Z");
  EXPECT_EQ(format_rfc3339_utc(UnixTime{951'782'400, 0}), "2000-02-29T00:00:00Z");
  // Before 1970 the day still starts at midnight.
  EXPECT_EQ(format_rfc3339_utc(UnixTime{-1, 500'000'000}), "1969-12-31T23:59:59.5Z");
  // The first and last second with a four-digit year are still written; one second beyond either
  // end gives no text.
  EXPECT_EQ(format_rfc3339_utc(UnixTime{-62'167'219'200, 0}), "0000-01-01T00:00:00Z");
  EXPECT_EQ(format_rfc3339_utc(UnixTime{253'402'300'799, 0}), "9999-12-31T23:59:59Z");
  // No four-digit year.
  EXPECT_EQ(format_rfc3339_utc(UnixTime{253'402'300'800, 0}), std::nullopt);
  EXPECT_EQ(format_rfc3339_utc(UnixTime{-62'167'219'201, 0}), std::nullopt);
}

TEST(Rfc3339, WrittenFormsReadBackToTheSameInstant) {
  // Nanoseconds count forward even when the seconds are negative: {-1, 500000000} is half a second
  // before the epoch.
  for (const UnixTime t : {UnixTime{0, 0}, UnixTime{1'773'480'413, 589'793'200}, UnixTime{-1, 500'000'000},
                           UnixTime{253'402'300'799, 999'999'999}}) {
    const auto text = format_rfc3339_utc(t);
    ASSERT_TRUE(text);
    EXPECT_EQ(parse_rfc3339(*text), t) << *text;
  }
}

TEST(Rfc3339, ReadsOffsetsAndTheGrammarsOtherForms) {
  // The offset is subtracted from the local time: 10:26:53 less one hour and 04:56:53 plus four
  // and a half hours both give 09:26:53 UTC.
  EXPECT_EQ(parse_rfc3339("2026-03-14T10:26:53+01:00"), (UnixTime{1'773'480'413, 0}));
  EXPECT_EQ(parse_rfc3339("2026-03-14T04:56:53-04:30"), (UnixTime{1'773'480'413, 0}));
  EXPECT_EQ(parse_rfc3339("2026-03-14t09:26:53z"), (UnixTime{1'773'480'413, 0}));
  // A fraction may be longer than nine digits; the result holds the first nine.
  EXPECT_EQ(parse_rfc3339("2026-03-14T09:26:53.1234567891234Z"), (UnixTime{1'773'480'413, 123'456'789}));
  // A leap second is the first instant of the next minute.
  EXPECT_EQ(parse_rfc3339("2016-12-31T23:59:60Z"), (UnixTime{1'483'228'800, 0}));
  EXPECT_TRUE(is_rfc3339_date_time("2024-02-29T00:00:00Z"));
}

TEST(Rfc3339, RefusesEverythingElse) {
  // Most entries break one rule of an otherwise valid text: a missing offset, a short field, a
  // value just past its range, or stray characters at an end. Second 60 is accepted as a leap
  // second, so 61 is the first one refused. February 29 fails in 2100 because a century year needs
  // to be divisible by 400.
  for (const char* text : {"",
                           "yesterday",
                           "2026-03-14",
                           "2026-03-14T09:26:53",
                           "2026-03-14 09:26:53Z",
                           "2026-3-14T09:26:53Z",
                           "26-03-14T09:26:53Z",
                           "2026-13-01T00:00:00Z",
                           "2026-00-01T00:00:00Z",
                           "2026-02-29T00:00:00Z",
                           "2100-02-29T00:00:00Z",
                           "2026-04-31T00:00:00Z",
                           "2026-01-00T00:00:00Z",
                           "2026-01-01T24:00:00Z",
                           "2026-01-01T00:60:00Z",
                           "2026-01-01T00:00:61Z",
                           "2026-01-01T00:00:00.Z",
                           "2026-01-01T00:00:00+0100",
                           "2026-01-01T00:00:00+24:00",
                           "2026-01-01T00:00:00+01:60",
                           "2026-01-01T00:00:00Z ",
                           " 2026-01-01T00:00:00Z",
                           "2026-01-01T00:00:00ZZ",
                           "+2026-01-01T00:00:00Z",
                           "2026-01-01T00:00:00UTC",
                           "2026-01-01T0:00:00Z"}) {
    EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
  }
}

}  // namespace
}  // namespace velloquin::model::time
