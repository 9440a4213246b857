/*
 * Checks reading, writing and arithmetic of instants, calendar dates and the clock behind them.
 * Text is parsed to a Moment, which also holds years that a nanosecond time point cannot, and is
 * then compared or formatted in UTC or local time. Most expectations go through the helper that
 * parses RFC 3339 text, so a fault in that parser shows up across the tests. The zone tests change
 * TZ and the clock tests replace the process-wide clock, so both must put things back.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace pt = platform::time;
using namespace std::chrono;

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result.
// Unreadable text records a failure and yields a default Moment, so the test goes on.
pt::Moment at(const char* rfc) {
  auto tp = pt::parse_rfc3339(rfc);
  EXPECT_TRUE(tp) << rfc;
  return tp.value_or(pt::Moment{});
}

struct ReadCase {
  const char* in;
  const char* utc;  // nullptr: must not read
};

// Each text reads as the instant written in RFC 3339 UTC, or not at all; what is written reads
// back the same.
template <std::size_t N>
void expect_reads(std::optional<pt::Moment> (*read)(std::string_view), const ReadCase (&cases)[N]) {
  for (const auto& c : cases) {
    auto tp = read(c.in);
    if (!c.utc) {
      EXPECT_FALSE(tp) << c.in;
      continue;
    }
    // A failure here leaves the whole helper, so the remaining cases are not run.
    ASSERT_TRUE(tp) << c.in;
    EXPECT_EQ(pt::rfc3339(*tp), c.utc) << c.in;
    // Only four-digit years read back: years 10000 and -1 are written, not read.
    if (c.utc[4] == '-') {
      EXPECT_EQ(read(pt::rfc3339(*tp)), tp) << c.in;
    }
  }
}

TEST(Time, Rfc3339ParsesOffsetsAndFormatsUtc) {
  // The offset is subtracted to reach UTC: 23:30 at -05:30 is 05:00 the next day. Fractions are
  // written with 3, 6 or 9 digits, or left out when zero, and a tenth digit is cut off. An offset
  // or Z is required, as are two-digit fields and a real calendar date.
  const ReadCase cases[] = {
      {"2026-01-02T03:04:05Z", "2026-01-02T03:04:05+00:00"},
      {"2026-01-02T03:04:05+00:00", "2026-01-02T03:04:05+00:00"},
      {"2026-01-02T05:04:05+02:00", "2026-01-02T03:04:05+00:00"},
      {"2026-01-01T23:30:00-05:30", "2026-01-02T05:00:00+00:00"},
      {"2026-01-01T00:30:00+01:00", "2025-12-31T23:30:00+00:00"},
      {"2024-02-29t12:00:00z", "2024-02-29T12:00:00+00:00"},
      {"2024-02-29 12:00:00Z", "2024-02-29T12:00:00+00:00"},
      {"2026-01-02T03:04:05.5Z", "2026-01-02T03:04:05.500+00:00"},
      {"2026-01-02T03:04:05.000Z", "2026-01-02T03:04:05+00:00"},
      {"2026-01-02T03:04:05.123456+00:00", "2026-01-02T03:04:05.123456+00:00"},
      {"2026-01-02T03:04:05.123456789Z", "2026-01-02T03:04:05.123456789+00:00"},
      {"2026-01-02T03:04:05.1234567891Z", "2026-01-02T03:04:05.123456789+00:00"},
      {"1969-12-31T23:59:59.25Z", "1969-12-31T23:59:59.250+00:00"},
      // Past the nanosecond clock's end in 2262, and before its start in 1677.
      {"2300-01-01T00:00:00Z", "2300-01-01T00:00:00+00:00"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999+00:00"},
      {"9999-12-31T23:30:00-01:00", "10000-01-01T00:30:00+00:00"},
      {"0000-01-01T00:30:00+01:00", "-0001-12-31T23:30:00+00:00"},
      {"2026-02-30T00:00:00Z", nullptr},
      {"2025-02-29T00:00:00Z", nullptr},
      {"2026-01-02T03:04:05", nullptr},
      {"2026-01-02", nullptr},
      {"2026-01-02T24:00:00Z", nullptr},
      {"2026-01-02T03:60:00Z", nullptr},
      {"2026-01-02T03:04:05+0200", nullptr},
      {"2026-01-02T03:04:05+24:00", nullptr},
      {"2026-01-02T03:04:05.Z", nullptr},
      {"2026-01-02T03:04:05Zjunk", nullptr},
      {"2026-1-02T03:04:05Z", nullptr},
      {"tomorrow", nullptr},
      {"", nullptr},
  };
  expect_reads(pt::parse_rfc3339, cases);
}

TEST(Time, SqliteText) {
  auto tp = at("2026-01-02T03:04:05.9Z");
  // The .9 is dropped, not rounded up to the next second.
  EXPECT_EQ(pt::sqlite_utc(tp), "2026-01-02 03:04:05");
  EXPECT_EQ(pt::parse_sqlite("2026-01-02 03:04:05"), at("2026-01-02T03:04:05Z"));
  EXPECT_EQ(pt::parse_sqlite("2026-01-02T03:04:05"), at("2026-01-02T03:04:05Z"));
  EXPECT_EQ(pt::parse_sqlite("2026-01-02 03:04:05.250"), at("2026-01-02T03:04:05.25Z"));
  EXPECT_EQ(pt::parse_sqlite("2026-01-02 03:04"), at("2026-01-02T03:04:00Z"));
  EXPECT_EQ(pt::parse_sqlite("2026-01-02"), at("2026-01-02T00:00:00Z"));
  // The far year goes through both directions unchanged, although it is past the nanosecond
  // clock's range.
  EXPECT_EQ(pt::sqlite_utc(*pt::parse_sqlite("9999-12-31 23:59:59")), "9999-12-31 23:59:59");
  for (const char* bad : {"", "2026-01-02 3:04:05", "2026-01-02 03:04:05Z", "2026-13-02 00:00:00",
                          "2026-01-02  03:04:05", "now"})
    EXPECT_FALSE(pt::parse_sqlite(bad)) << bad;
}

// Every form the store accepts reads as one instant; the forms without an offset are UTC.
TEST(Time, PublishDatesReadEveryStoredForm) {
  // Seconds may be missing just when there is no offset, so "T10:00" reads but "T10:00Z" does not.
  // A lowercase t is likewise accepted only in the form with an offset.
  const ReadCase cases[] = {
      {"2099-01-01 00:00:00", "2099-01-01T00:00:00+00:00"},
      {"2099-01-01", "2099-01-01T00:00:00+00:00"},
      {"2099-01-01T10:00", "2099-01-01T10:00:00+00:00"},
      {"2099-01-01T10:00:00", "2099-01-01T10:00:00+00:00"},
      {"2099-01-01 10:00:00.5", "2099-01-01T10:00:00.500+00:00"},
      {"2026-12-14T13:56:00.000Z", "2026-12-14T13:56:00+00:00"},
      {"2099-01-01T10:00:00+02:00", "2099-01-01T08:00:00+00:00"},
      {"2099-01-01t10:00:00z", "2099-01-01T10:00:00+00:00"},
      {"2026-06-08T09:00:00+00:00", "2026-06-08T09:00:00+00:00"},
      {"9999-12-31T23:59:59", "9999-12-31T23:59:59+00:00"},
      {"9999-12-31T23:30:00-01:00", "10000-01-01T00:30:00+00:00"},
      {"2099-01-01T10:00Z", nullptr},
      {"2099-01-01t10:00:00", nullptr},
      {"2099-01-01T10:00:00+0200", nullptr},
      {"2099-02-30", nullptr},
      {"01-01-2099", nullptr},
      {"tomorrow", nullptr},
      {"", nullptr},
  };
  expect_reads(pt::parse_publish_date, cases);
}

// Far dates compare and format exactly, against each other and against the clock's instants.
TEST(Time, FarMomentsOrderAndFormat) {
  const pt::TimePoint last_tick = pt::TimePoint::max();  // 2262-04-11T23:47:16.854775807Z
  EXPECT_EQ(pt::rfc3339(last_tick), "2262-04-11T23:47:16.854775807+00:00");
  // One nanosecond past the clock's last tick must still compare as later, so the comparison may
  // not convert the Moment to a time point, which would overflow.
  EXPECT_LT(last_tick, at("2262-04-11T23:47:16.854775808Z"));
  EXPECT_GT(pt::TimePoint::min(), at("1677-09-21T00:12:43.145224191Z"));
  EXPECT_LT(at("3025-06-01T09:00:00Z"), at("9999-12-31T23:59:59Z"));
  // The right side is 00:30 UTC in year 10000, so it is later although its text would sort first.
  EXPECT_LT(at("9999-12-31T23:59:59.5Z"), at("9999-12-31T23:30:00-01:00"));
  auto far = at("9999-12-31T23:59:59Z");
  EXPECT_EQ(pt::utc_date(far), "9999-12-31");
  EXPECT_EQ(pt::weekday_utc(far), 5);
  EXPECT_EQ(pt::format_utc(far, "%Y-%m-%d %H:%M:%S"), "9999-12-31 23:59:59");
  EXPECT_EQ(pt::add_days(far, -365), at("9998-12-31T23:59:59Z"));
  // Within the clock's range the conversion is exact: 1767323045 seconds after the epoch plus the
  // half second.
  EXPECT_EQ(at("2026-01-02T03:04:05.5Z").time_point(),
            pt::TimePoint{} + seconds(1767323045) + milliseconds(500));
  // Out of range throws instead of wrapping round to a wrong date.
  EXPECT_THROW((void)far.time_point(), std::overflow_error);
}

TEST(Time, UtcCalendarAndFormatting) {
  auto tp = at("2026-12-13T23:59:59Z");
  EXPECT_EQ(pt::utc_date(tp), "2026-12-13");
  // Weekdays count from Sunday as 0 to Saturday as 6.
  EXPECT_EQ(pt::weekday_utc(tp), 0);
  // Instants before 1970 have negative counts, where a plain remainder could give a negative
  // weekday.
  EXPECT_EQ(pt::weekday_utc(at("1969-12-31T12:00:00Z")), 3);
  EXPECT_EQ(pt::format_utc(tp, "%Y/%m/%d %H.%M %A"), "2026/12/13 23.59 Sunday");
  EXPECT_EQ(pt::format_utc(tp, ""), "");
  EXPECT_EQ(pt::add_days(tp, 1), at("2026-12-14T23:59:59Z"));
  // 365 days back is 2025-12-13, and 35 more lead to 8 November.
  EXPECT_EQ(pt::add_days(tp, -400), at("2025-11-08T23:59:59Z"));
}

TEST(Time, DateTextArithmetic) {
  struct Case {
    const char* date;
    int days;
    std::optional<std::string> expected;
  };
  // 2000 is a leap year because it divides by 400, while 1900 is not. Text that is not exactly a
  // valid date gives nullopt, even when it merely has a character too many.
  const Case cases[] = {
      {"2026-01-31", 1, "2026-02-01"},   {"2026-12-31", 1, "2027-01-01"},
      {"2024-02-28", 1, "2024-02-29"},   {"2023-02-28", 1, "2023-03-01"},
      {"2024-03-01", -1, "2024-02-29"},  {"2000-02-28", 1, "2000-02-29"},
      {"1900-02-28", 1, "1900-03-01"},   {"2026-01-01", -365, "2025-01-01"},
      {"2024-01-01", 366, "2025-01-01"}, {"2026-05-05", 0, "2026-05-05"},
      {"2026-02-29", 1, std::nullopt},   {"2026-1-01", 1, std::nullopt},
      {"2026-01-01x", 1, std::nullopt},  {"", 1, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pt::add_days_to_date(c.date, c.days), c.expected) << c.date << " " << c.days;

  struct Wd {
    const char* date;
    int weekday;
  };
  // -1 stands for an invalid date, as 0 is already Sunday.
  const Wd weekdays[] = {{"2026-12-13", 0},  {"2026-12-14", 1},  {"2026-12-19", 6},
                         {"2000-01-01", 6},  {"2024-02-29", 4},  {"1970-01-01", 4},
                         {"2026-13-01", -1}, {"2025-02-29", -1}, {"13-12-2026", -1}};
  for (const auto& w : weekdays) EXPECT_EQ(pt::weekday_of_date(w.date), w.weekday) << w.date;
}

// Local time follows TZ, read again at every call.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) saved_ = tz;
  }
  // An unset TZ differs from an empty one, so the variable is removed if it was absent before.
  // tzset makes the C library take up the restored value.
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(LocalTime, FollowsProcessZone) {
  auto tp = at("2026-12-12T12:30:00Z");  // a Saturday in UTC
  // POSIX zone offsets are added to local time to get UTC, so a minus sign means ahead: 12:30
  // becomes 01:30 on the 13th.
  setenv("TZ", "UTC-13", 1);             // 13 hours ahead: already Sunday
  EXPECT_EQ(pt::local_date(tp), "2026-12-13");
  EXPECT_EQ(pt::weekday_local(tp), 0);
  EXPECT_EQ(pt::weekday_utc(tp), 6);
  EXPECT_EQ(pt::utc_date(tp), "2026-12-12");
  EXPECT_EQ(pt::format_local(tp, "%H:%M"), "01:30");

  setenv("TZ", "UTC+5", 1);  // 5 hours behind
  EXPECT_EQ(pt::local_date(tp), "2026-12-12");
  EXPECT_EQ(pt::format_local(tp, "%Y-%m-%d %H:%M"), "2026-12-12 07:30");
  // Five hours earlier it is still 21:00 on 31 December 2026.
  EXPECT_EQ(pt::local_year(at("2027-01-01T02:00:00Z")), 2026);

  setenv("TZ", "UTC-13", 1);
  // Thirteen hours later it is already 01:00 on 1 January 2027.
  EXPECT_EQ(pt::local_year(at("2026-12-31T12:00:00Z")), 2027);
}

TEST(Time, InjectableClock) {
  // The test keeps its own pointer to the installed clock, so advance and set are seen by the next
  // now().
  auto fixed = std::make_shared<pt::FixedClock>(at("2026-12-13T09:00:00Z").time_point());
  pt::set_clock(fixed);
  EXPECT_EQ(pt::rfc3339(pt::now()), "2026-12-13T09:00:00+00:00");
  // 25 hours after 09:00 is 10:00 the next day, and the 5 milliseconds appear as .005.
  fixed->advance(hours(25) + milliseconds(5));
  EXPECT_EQ(pt::rfc3339(pt::now()), "2026-12-14T10:00:00.005+00:00");
  fixed->set(at("2030-01-01T00:00:00Z").time_point());
  EXPECT_EQ(pt::utc_date(pt::now()), "2030-01-01");

  // A null clock brings back system time, so now() must fall between two direct readings of it.
  pt::set_clock(nullptr);
  auto before = system_clock::now();
  auto now = pt::now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, system_clock::now());
}

}  // namespace

TEST(Time, CurrentYearIsTheUtcYearOfTheInstalledClock) {
  // The year written in the text differs from the UTC year in the first two cases: 23:59:59 at
  // -05:00 is 04:59:59 on 1 January, and 00:30 at +01:00 is 23:30 the day before.
  const std::pair<const char*, int> cases[] = {{"2026-12-31T23:59:59-05:00", 2027},
                                               {"2027-01-01T00:30:00+01:00", 2026},
                                               {"1969-12-31T23:00:00Z", 1969}};
  for (const auto& [when, year] : cases) {
    pt::set_clock(std::make_shared<pt::FixedClock>(at(when).time_point()));
    EXPECT_EQ(pt::current_year(), year) << when;
  }
  // Without this, later tests in the process would see the clock stuck in 1969.
  pt::set_clock(nullptr);
}
