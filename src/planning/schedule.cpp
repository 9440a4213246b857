/*
 * Gives the undated pending briefs of one site a publish day, starting today and skipping excluded
 * weekdays. It reads the site's settings, the waiting briefs and the number already planned per
 * day, fills the days in order, and then stores the dates. One lock is held from the first read to
 * the last write, so two runs cannot hand out the same room. The lists of days and briefs run in
 * parallel: the day at an index belongs to the brief at that index.
 */
#include "planning/schedule.h"

#include <array>
#include <unordered_map>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/time.h"

namespace topics {
namespace {

// The loop includes both ends, so today and the 365 days after it are tried.
constexpr int kHorizonDays = 365;

// Weekday numbers (0 = Sunday) on which nothing is placed; other numbers match no day.
std::array<bool, 7> excluded_weekdays(const nlohmann::json& site) {
  std::array<bool, 7> out{};
  auto days = platform::read_json(db::str_member(site, "excluded_days").value_or("null"));
  if (!days.is_array()) return out;
  for (const auto& d : days) {
    std::uint64_t v = 0;
    if (d.is_number_unsigned())
      v = d.get<std::uint64_t>();
    else if (d.is_number_integer() && d.get<std::int64_t>() >= 0)
      v = static_cast<std::uint64_t>(d.get<std::int64_t>());
    else
      continue;
    const unsigned day = static_cast<unsigned>(v % 256);
    if (day < 7) out[day] = true;
  }
  return out;
}

}  // namespace

void plan_schedule(db::Db& db, std::int64_t site_id) {
  auto lk = db.lock();
  std::optional<nlohmann::json> site;
  try {
    site = db::row(lk, "SELECT * FROM sites WHERE id=?1", {site_id});
  } catch (const std::exception&) {
    platform::log::ignored("the site could not be read; nothing is scheduled");
  }
  if (!site) return;
  const auto excluded = excluded_weekdays(*site);
  // The setting is used as the most briefs a day may hold. Zero, a negative or a missing value
  // becomes 1; otherwise no day would have room.
  const std::int64_t capacity =
      std::max<std::int64_t>(1, db::int_member(*site, "min_posts_per_day").value_or(1));

  std::vector<std::int64_t> briefs;
  try {
    db::Cursor q(lk,
                 "SELECT id FROM briefs WHERE site_id=?1 AND status='pending' AND scheduled_at IS "
                 "NULL ORDER BY CASE article_type WHEN 'pillar' THEN 0 ELSE 1 END, id",
                 {site_id});
    while (q.next()) briefs.push_back(q.integer(0));
  } catch (const std::exception&) {
    briefs.clear();
  }
  if (briefs.empty()) return;

  std::unordered_map<std::string, std::int64_t> taken;
  try {
    db::Cursor q(lk,
                 "SELECT substr(scheduled_at,1,10) AS d, COUNT(*) AS n FROM briefs WHERE "
                 "site_id=?1 AND scheduled_at IS NOT NULL AND status NOT IN ('failed','rejected') "
                 "GROUP BY d",
                 {site_id});
    // The first ten characters of the stored date form the key, matching the `day` strings below.
    // Failed and rejected briefs take up no room.
    while (q.next()) {
      const std::string d = q.type(0) == db::Cursor::Type::text ? q.text(0) : "";
      const std::int64_t n = q.type(1) == db::Cursor::Type::integer ? q.integer(1) : 0;
      taken[d] += std::max<std::int64_t>(n, 0);
    }
  } catch (const std::exception&) {
    taken.clear();
  }

  // Greedy: each brief takes the earliest open day of the horizon with room left.
  std::vector<std::string> days;
  days.reserve(briefs.size());
  std::string day = platform::time::utc_date(platform::time::now());
  int weekday = platform::time::weekday_of_date(day);
  for (int offset = 0; offset <= kHorizonDays && days.size() < briefs.size(); ++offset) {
    if (offset > 0) {
      day = platform::time::add_days_to_date(day, 1).value_or(day);
      weekday = (weekday + 1) % 7;
    }
    if (excluded[weekday]) continue;
    // A reference, so each placement counts at once. With a capacity of 2 and one brief planned
    // today, three new briefs get today, tomorrow and tomorrow.
    auto& n = taken[day];
    while (n < capacity && days.size() < briefs.size()) {
      ++n;
      days.push_back(day);
    }
  }

  // One commit for the whole run; a failing update skips only its own brief.
  std::optional<db::Transaction> tx;
  try {
    tx.emplace(lk.conn());
  } catch (const std::exception&) {
    platform::log::ignored("no transaction for the schedule; updates commit one by one");
  }
  // Runs over the days, which can be fewer than the briefs when the horizon is full; the remaining
  // briefs stay undated and are picked up by a later run.
  for (std::size_t i = 0; i < days.size(); ++i) {
    try {
      lk->run("UPDATE briefs SET scheduled_at=?1 WHERE id=?2",
              {days[i] + "T09:00:00+00:00", briefs[i]});
    } catch (const std::exception&) {
      platform::log::ignored("a planned date could not be stored");
    }
  }
  if (tx) {
    try {
      tx->commit();
    } catch (const std::exception&) {
      platform::log::ignored("the schedule could not be committed");
    }
  }
}

}  // namespace topics
