/*
 * Turns instants into calendar text and back, and supplies the current time from a replaceable
 * clock. Fixed-form UTC text is built from civil() and small digit helpers; local dates and
 * strftime formats go through the C library's std::tm. Parsing runs a Reader over the text:
 * read_date and read_time consume fixed-width fields, and the parsers built on them decide what
 * may follow and refuse leftovers. The installed clock is process-wide state behind a mutex.
 */
#include "platform/time.h"

#include <ctime>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace platform::time {
namespace {

using namespace std::chrono;

std::mutex clock_mu;
// Guarded by clock_mu; null stands for the system clock.
std::shared_ptr<const Clock> current_clock;

// Calendar parts of a UTC instant.
struct Civil {
  year_month_day date;
  int hour, minute, second;
  long nanos;
};

// Flooring to the day keeps the time of day non-negative before 1970: -1 s gives day -1 and 86399
// s left over, so 1969-12-31 23:59:59.
Civil civil(const Moment& m) {
  auto day = floor<days>(m.seconds);
  auto secs = m.seconds - day;
  return {year_month_day{day}, static_cast<int>(secs.count() / 3600),
          static_cast<int>(secs.count() / 60 % 60), static_cast<int>(secs.count() % 60),
          static_cast<long>(m.nanos.count())};
}

// Keeps just the last two digits, so v must be 0..99.
std::string two(int v) {
  return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string ymd_text(const year_month_day& d) {
  int y = static_cast<int>(d.year());
  std::string out;
  if (y < 0) {
    out += '-';
    y = -y;
  }
  std::string ys = std::to_string(y);
  // Pads the digits after the sign was split off: year 33 gives "0033" and -5 gives "-0005". Years
  // above 9999 keep their extra digits.
  if (ys.size() < 4) ys.insert(0, 4 - ys.size(), '0');
  out += ys;
  out += '-';
  out += two(static_cast<int>(static_cast<unsigned>(d.month())));
  out += '-';
  out += two(static_cast<int>(static_cast<unsigned>(d.day())));
  return out;
}

std::string hms_text(const Civil& c) {
  return two(c.hour) + ":" + two(c.minute) + ":" + two(c.second);
}

// A small cursor over text for the fixed-width timestamp forms.
struct Reader {
  std::string_view s;
  std::size_t pos = 0;

  bool done() const { return pos == s.size(); }
  bool peek(char c) const { return pos < s.size() && s[pos] == c; }
  bool eat(char c) {
    if (!peek(c)) return false;
    ++pos;
    return true;
  }
  bool eat_any(std::string_view set) {
    if (pos < s.size() && set.find(s[pos]) != std::string_view::npos) {
      ++pos;
      return true;
    }
    return false;
  }
  // Exactly n decimal digits.
  std::optional<int> digits(int n) {
    if (pos + n > s.size()) return std::nullopt;
    int v = 0;
    for (int i = 0; i < n; ++i) {
      char c = s[pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    pos += n;
    return v;
  }
  // '.' already eaten: one or more digits, kept to nanoseconds.
  std::optional<long> fraction() {
    std::size_t start = pos;
    long v = 0;
    int used = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the ninth are consumed but dropped, so a longer fraction is cut, not rounded.
      if (used < 9) {
        v = v * 10 + (s[pos] - '0');
        ++used;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".5" reads v = 5 with one digit used, then eight
    // more tens make 500'000'000.
    for (; used < 9; ++used) v *= 10;
    return v;
  }
};

// Stops right after the day, so the caller decides whether a separator, a time or the end must
// follow.
std::optional<year_month_day> read_date(Reader& r) {
  auto y = r.digits(4);
  if (!y || !r.eat('-')) return std::nullopt;
  auto m = r.digits(2);
  if (!m || !r.eat('-')) return std::nullopt;
  auto d = r.digits(2);
  if (!d) return std::nullopt;
  year_month_day ymd{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  // The digits alone would let through dates such as 2023-02-29 or month 13.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

std::optional<year_month_day> parse_date(std::string_view text) {
  Reader r{text};
  auto d = read_date(r);
  if (!d || !r.done()) return std::nullopt;
  return d;
}

// Time of day; seconds may be 60 (a leap second, counted into the next minute).
std::optional<nanoseconds> read_time(Reader& r, bool seconds_optional) {
  auto h = r.digits(2);
  if (!h || *h > 23 || !r.eat(':')) return std::nullopt;
  auto mi = r.digits(2);
  if (!mi || *mi > 59) return std::nullopt;
  nanoseconds t = hours{*h} + minutes{*mi};
  if (!r.eat(':')) {
    // Nothing past the minutes has been consumed here, so a caller's done() check still catches
    // trailing text.
    if (seconds_optional) return t;
    return std::nullopt;
  }
  auto se = r.digits(2);
  if (!se || *se > 60) return std::nullopt;
  // 23:59:60 adds up to 86400 s, which the caller's sum turns into midnight of the next day.
  t += seconds{*se};
  if (r.eat('.')) {
    auto f = r.fraction();
    if (!f) return std::nullopt;
    t += nanoseconds{*f};
  }
  return t;
}

std::tm utc_tm(const Moment& m) {
  std::time_t t = m.seconds.time_since_epoch().count();
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::tm local_tm(const Moment& m) {
  std::time_t t = m.seconds.time_since_epoch().count();
  std::tm tm{};
  tzset();  // localtime_r need not notice a changed TZ on its own
  localtime_r(&t, &tm);
  return tm;
}

std::string strftime_text(const std::tm& tm, const char* fmt) {
  // An empty format would give 0 at each buffer size, so it is answered before the loop.
  if (!fmt || !*fmt) return {};
  // strftime returns 0 both for "too small" and for an empty result: grow a few times.
  for (std::size_t cap = 128; cap <= 65536; cap *= 8) {
    std::vector<char> buf(cap);
    std::size_t n = std::strftime(buf.data(), buf.size(), fmt, &tm);
    if (n > 0) return std::string(buf.data(), n);
  }
  return {};
}

std::string tm_date(const std::tm& tm) {
  // std::tm counts years from 1900 and months from 0.
  return ymd_text(year_month_day{year{tm.tm_year + 1900},
                                 month{static_cast<unsigned>(tm.tm_mon + 1)},
                                 day{static_cast<unsigned>(tm.tm_mday)}});
}

}  // namespace

Moment::Moment(sys_seconds s, nanoseconds n) {
  // Flooring keeps nanos in 0..999'999'999 even for negative input: -1 ns becomes -1 s plus
  // 999'999'999 ns. The defaulted comparison of Moment relies on this to order by time. The chrono
  // type is qualified because the member named seconds hides it here.
  auto whole = floor<std::chrono::seconds>(n);
  seconds = s + whole;
  nanos = n - whole;
}

// Truncated, not floored: flooring the clock's first instant would step outside its range.
Moment::Moment(TimePoint tp)
    : Moment(sys_seconds{duration_cast<std::chrono::seconds>(tp.time_since_epoch())},
             tp.time_since_epoch() % std::chrono::seconds{1}) {}

TimePoint Moment::time_point() const {
  // The second taken off leaves room to add nanos, which is just under a second, without
  // overflowing the clock's count.
  constexpr auto limit = duration_cast<std::chrono::seconds>(TimePoint::duration::max()) - 1s;
  if (seconds.time_since_epoch() > limit || seconds.time_since_epoch() < -limit)
    throw std::overflow_error("the moment lies outside the clock's range");
  return TimePoint{seconds.time_since_epoch() + nanos};
}

TimePoint now() {
  // The copied pointer keeps the clock alive if set_clock replaces it meanwhile, and its now()
  // runs without the lock held.
  std::shared_ptr<const Clock> c;
  {
    std::lock_guard lk(clock_mu);
    c = current_clock;
  }
  return c ? c->now() : system_clock::now();
}

// The replaced clock may be destroyed here while the lock is held, so a clock's destructor must
// not call now() or set_clock().
void set_clock(std::shared_ptr<const Clock> clock) {
  std::lock_guard lk(clock_mu);
  current_clock = std::move(clock);
}

TimePoint FixedClock::now() const {
  return TimePoint{system_clock::duration{ticks_.load()}};
}
void FixedClock::set(TimePoint t) {
  ticks_.store(t.time_since_epoch().count());
}
void FixedClock::advance(system_clock::duration d) {
  // One atomic step, so concurrent advances add up; a negative duration moves the clock back.
  ticks_.fetch_add(d.count());
}

std::string rfc3339(Moment m) {
  Civil c = civil(m);
  std::string out = ymd_text(c.date) + "T" + hms_text(c);
  if (c.nanos != 0) {
    std::string f = std::to_string(c.nanos);
    // Restores leading zeros before cutting: 1'500'000 ns becomes "001500000", is not whole
    // milliseconds but is whole microseconds, and ends as ".001500".
    f.insert(0, 9 - f.size(), '0');
    if (c.nanos % 1'000'000 == 0) {
      f.resize(3);
    } else if (c.nanos % 1'000 == 0) {
      f.resize(6);
    }
    out += "." + f;
  }
  return out + "+00:00";
}

std::optional<Moment> parse_rfc3339(std::string_view text) {
  Reader r{text};
  auto d = read_date(r);
  if (!d || !r.eat_any("Tt ")) return std::nullopt;
  auto t = read_time(r, false);
  if (!t) return std::nullopt;
  minutes offset{0};
  if (!r.eat_any("Zz")) {
    // The sign has to be looked at before eat_any consumes it.
    bool minus = r.peek('-');
    if (!r.eat_any("+-")) return std::nullopt;
    auto oh = r.digits(2);
    if (!oh || *oh > 23 || !r.eat(':')) return std::nullopt;
    auto om = r.digits(2);
    if (!om || *om > 59) return std::nullopt;
    offset = hours{*oh} + minutes{*om};
    if (minus) offset = -offset;
  }
  if (!r.done()) return std::nullopt;
  // Local time minus offset is UTC: 2026-01-01T01:00:00+02:00 becomes 2025-12-31 23:00:00. The
  // constructor carries the time of day into the seconds.
  return Moment(sys_days{*d} - offset, *t);
}

std::string sqlite_utc(Moment m) {
  Civil c = civil(m);
  return ymd_text(c.date) + " " + hms_text(c);
}

std::optional<Moment> parse_sqlite(std::string_view text) {
  Reader r{text};
  auto d = read_date(r);
  if (!d) return std::nullopt;
  // A bare date means midnight UTC.
  nanoseconds t{0};
  if (!r.done()) {
    if (!r.eat_any(" T")) return std::nullopt;
    auto tt = read_time(r, true);
    if (!tt) return std::nullopt;
    t = *tt;
  }
  if (!r.done()) return std::nullopt;
  return Moment(sys_days{*d}, t);
}

std::optional<Moment> parse_publish_date(std::string_view text) {
  // No text fits both parsers: the first insists on "Z" or an offset, the second refuses anything
  // after the time.
  if (auto m = parse_rfc3339(text)) return m;
  return parse_sqlite(text);
}

std::string local_date(Moment m) {
  return tm_date(local_tm(m));
}
std::string utc_date(Moment m) {
  return ymd_text(civil(m).date);
}
int local_year(Moment m) {
  return local_tm(m).tm_year + 1900;
}

int current_year() {
  return static_cast<int>(year_month_day{floor<days>(now())}.year());
}

int weekday_utc(Moment m) {
  return static_cast<int>(weekday{floor<days>(m.seconds)}.c_encoding());
}

int weekday_local(Moment m) {
  return local_tm(m).tm_wday;
}

std::string format_local(Moment m, const char* strftime_fmt) {
  return strftime_text(local_tm(m), strftime_fmt);
}

std::string format_utc(Moment m, const char* strftime_fmt) {
  return strftime_text(utc_tm(m), strftime_fmt);
}

Moment add_days(Moment m, int days_) {
  // Adds 86400 s per day, so the local wall-clock time can shift across a daylight saving change.
  m.seconds += days{days_};
  return m;
}

std::optional<std::string> add_days_to_date(std::string_view ymd, int days_) {
  auto d = parse_date(ymd);
  if (!d) return std::nullopt;
  // Going through sys_days carries over month and year ends: 2024-02-28 plus 2 days gives
  // 2024-03-01.
  return ymd_text(year_month_day{sys_days{*d} + days{days_}});
}

int weekday_of_date(std::string_view ymd) {
  auto d = parse_date(ymd);
  if (!d) return -1;
  return static_cast<int>(weekday{sys_days{*d}}.c_encoding());
}

}  // namespace platform::time
