/*
 * Converts between instants, held as seconds since 1970 plus nanoseconds, and RFC 3339 text.
 * Formatting splits the seconds into a day number and a time of day, then turns the day number
 * into a date. Parsing walks a Cursor over the text from left to right, checks each part as it is
 * read, and does the reverse arithmetic at the end. The written text is in UTC, and a parsed
 * offset is applied to the instant but not kept.
 */
#include "model/time/rfc3339.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace velloquin::model::time {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be from 1 to 12, since it indexes the table; parse_rfc3339 checks it before
// calling.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's
// algorithms, exact for every 64-bit day count met here).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March here, so January and February belong to the year before and a
  // leap day falls at the very end of its year.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted to round down. Year 0 needs
  // this: its January counts as year -1, which belongs to era -1.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  // The fraction gives the days before a month counted from March: April is month 1, and (153 + 2)
  // / 5 is 31, the length of March.
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146,097 days, and 719,468 days lie between 0000-03-01 and 1970-01-01.
  // That date gives era 4 and day 135,080 of the era, so 584,388 + 135,080 - 719,468 is 0.
  return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(std::int64_t days) {
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(days - era * 146'097);
  // The corrections remove leap days before dividing by 365. On the last day of an era, 146,096,
  // they leave 145,999 and so year 399, where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  // Undoes the March-based count: 10 and 11 become January and February, which the next line moves
  // into the following calendar year.
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// Floor division, so instants before 1970 fall on the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Reads text forward one piece at a time; a failed digits or literal call leaves the position
// where it was.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }

  // Exactly `count` ASCII digits.
  std::optional<unsigned> digits(std::size_t count) {
    if (text_.size() - pos_ < count) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos_ += count;
    return value;
  }

  bool literal(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool either(char a, char b) { return literal(a) || literal(b); }

  std::optional<char> peek() const {
    if (at_end()) return std::nullopt;
    return text_[pos_];
  }

  bool is_digit() const { return !at_end() && text_[pos_] >= '0' && text_[pos_] <= '9'; }

  // Does no bounds check, so callers must first know that a character is left, through is_digit or
  // peek.
  char take() { return text_[pos_++]; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> format_rfc3339_utc(platform::UnixTime instant) {
  // One second before 1970 gives day -1 and second 86,399, hence 1969-12-31T23:59:59Z. Truncating
  // division would give day 0 and a negative time of day.
  const std::int64_t days = floor_div(instant.seconds, kSecondsPerDay);
  const std::int64_t of_day = instant.seconds - days * kSecondsPerDay;
  const CivilDate date = civil_from_days(days);
  // The year must fit four digits, and the nanoseconds must stay below one full second to fit
  // nine.
  if (date.year < 0 || date.year > 9999 || instant.nanoseconds >= 1'000'000'000) return std::nullopt;
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day,
                                of_day / 3600, of_day / 60 % 60, of_day % 60);
  if (instant.nanoseconds != 0) {
    // Padding to nine digits keeps the leading zeros: 1,000,000 becomes 001000000 and is trimmed
    // to 001. The value is not zero, so trimming stops before the string is empty.
    std::string fraction = fmt::format("{:09}", instant.nanoseconds);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  out += 'Z';
  return out;
}

std::optional<platform::UnixTime> parse_rfc3339(std::string_view text) {
  Cursor c(text);
  const auto year = c.digits(4);
  if (!year || !c.literal('-')) return std::nullopt;
  const auto month = c.digits(2);
  if (!month || *month < 1 || *month > 12 || !c.literal('-')) return std::nullopt;
  const auto day = c.digits(2);
  if (!day || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (!c.either('T', 't')) return std::nullopt;
  const auto hour = c.digits(2);
  if (!hour || *hour > 23 || !c.literal(':')) return std::nullopt;
  const auto minute = c.digits(2);
  if (!minute || *minute > 59 || !c.literal(':')) return std::nullopt;
  const auto second = c.digits(2);
  // Second 60 is accepted for leap seconds and simply added, so 23:59:60 gives the same instant as
  // midnight of the next day.
  if (!second || *second > 60) return std::nullopt;

  std::uint32_t nanoseconds = 0;
  if (c.literal('.')) {
    if (!c.is_digit()) return std::nullopt;
    std::uint32_t scale = 100'000'000;
    // The first digit counts hundreds of millions, so .5 gives 500,000,000. After nine digits the
    // scale is 0, and further digits are consumed without effect.
    while (c.is_digit()) {
      const auto digit = static_cast<std::uint32_t>(c.take() - '0');
      nanoseconds += digit * scale;
      scale /= 10;
    }
  }

  std::int64_t offset_seconds = 0;
  if (!c.either('Z', 'z')) {
    const auto sign = c.peek();
    // At the end of the text peek returns an empty optional, which differs from both signs, so a
    // time without an offset is rejected here.
    if (sign != '+' && sign != '-') return std::nullopt;
    c.take();
    const auto offset_hour = c.digits(2);
    if (!offset_hour || *offset_hour > 23 || !c.literal(':')) return std::nullopt;
    const auto offset_minute = c.digits(2);
    if (!offset_minute || *offset_minute > 59) return std::nullopt;
    offset_seconds = (static_cast<std::int64_t>(*offset_hour) * 60 + *offset_minute) * 60;
    if (sign == '-') offset_seconds = -offset_seconds;
  }
  if (!c.at_end()) return std::nullopt;

  const std::int64_t local = days_from_civil(*year, *month, *day) * kSecondsPerDay +
                             static_cast<std::int64_t>(*hour) * 3600 +
                             static_cast<std::int64_t>(*minute) * 60 + *second;
  // Local time is ahead of UTC for a positive offset, hence the subtraction: 12:00+02:00 is 10:00
  // UTC.
  return platform::UnixTime{local - offset_seconds, nanoseconds};
}

}  // namespace velloquin::model::time
