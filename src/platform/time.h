#pragma once
// Clock, calendar and timestamp text. UTC functions never depend on the machine's zone;
// the local ones follow the process time zone (TZ), read again at every call.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::time {

using TimePoint = std::chrono::system_clock::time_point;

// An instant to the nanosecond in any year a date text can name: whole seconds since 1970 and
// the nanoseconds into that second. Dates read from text are moments, because a TimePoint
// counts nanoseconds in 64 bits and ends in April 2262. Every TimePoint is a moment.
struct Moment {
  std::chrono::sys_seconds seconds{};
  std::chrono::nanoseconds nanos{0};  // 0 .. 999'999'999

  Moment() = default;
  // Any count of nanoseconds, carried into the seconds.
  Moment(std::chrono::sys_seconds s, std::chrono::nanoseconds n);
  Moment(TimePoint tp);  // not explicit: every clock reading is a moment
  // The clock's form; throws std::overflow_error outside 1677..2262.
  TimePoint time_point() const;

  friend auto operator<=>(const Moment&, const Moment&) = default;
  friend bool operator==(const Moment&, const Moment&) = default;
};

// The source of "now". Tests install a FixedClock; everything else reads time::now().
struct Clock {
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

// The current time from the installed clock (the system clock unless set_clock was called).
TimePoint now();
// Installs a clock for the whole process; nullptr goes back to the system clock.
void set_clock(std::shared_ptr<const Clock> clock);

// A clock that stands still until told otherwise. Safe to read and move from any thread.
class FixedClock : public Clock {
 public:
  explicit FixedClock(TimePoint t = TimePoint{}) : ticks_(t.time_since_epoch().count()) {}
  TimePoint now() const override;
  void set(TimePoint t);
  void advance(std::chrono::system_clock::duration d);

 private:
  std::atomic<std::chrono::system_clock::rep> ticks_;
};

// RFC 3339 in UTC with a numeric offset: "2026-01-02T03:04:05+00:00"; a fraction of a second
// is written only when it is not zero, in 3, 6 or 9 digits (the fewest that are exact).
std::string rfc3339(Moment m);
// Accepts "YYYY-MM-DDTHH:MM:SS" with an optional fraction and "Z" or a "+hh:mm"/"-hh:mm"
// offset ('t', 'z' and a space separator too). Anything else, or an impossible date: nullopt.
std::optional<Moment> parse_rfc3339(std::string_view text);

// SQLite datetime('now') text: "YYYY-MM-DD HH:MM:SS" in UTC.
std::string sqlite_utc(Moment m);
// Reads SQLite's UTC time texts: "YYYY-MM-DD", optionally followed by ' ' or 'T' and
// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff".
std::optional<Moment> parse_sqlite(std::string_view text);
// A stored publish time: RFC 3339 with its offset, or one of SQLite's forms above without an
// offset, which is UTC. Saving, sending and the price run all read publish times through this,
// so a date the store accepts can never be one that publishing takes for "now".
std::optional<Moment> parse_publish_date(std::string_view text);

std::string local_date(Moment m);  // "YYYY-MM-DD" in local time
std::string utc_date(Moment m);    // "YYYY-MM-DD" in UTC
int local_year(Moment m);
// The year of the current UTC date, from now().
int current_year();
int weekday_utc(Moment m);    // 0 = Sunday .. 6 = Saturday
int weekday_local(Moment m);  // 0 = Sunday .. 6 = Saturday
std::string format_local(Moment m, const char* strftime_fmt);
std::string format_utc(Moment m, const char* strftime_fmt);
// Moves by whole 24-hour days.
Moment add_days(Moment m, int days);

// Calendar arithmetic on "YYYY-MM-DD" text; nullopt when the text is not a valid date.
std::optional<std::string> add_days_to_date(std::string_view ymd, int days);
// 0 = Sunday .. 6 = Saturday; -1 when the text is not a valid "YYYY-MM-DD" date.
int weekday_of_date(std::string_view ymd);

}  // namespace platform::time
