// Keyword optimisation of pending briefs from live search data.
#include "planning/topics.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/secrets.h"
#include "research/keywords.h"

namespace topics {
namespace {

// Keeps two cases apart: no stored key gives no value, and a key that cannot be opened gives an
// empty string.
std::optional<std::string> opened(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  try {
    return secrets::open(*stored);
  } catch (const std::exception&) {
    platform::log::ignored("a stored web-search key could not be opened; it reads as empty");
    return std::string();
  }
}

// A missing column reads as "[]", and JSON that is not a list of strings also gives an empty list.
std::vector<std::string> secondary_list(const json& row) {
  json v = platform::read_json(db::str_member(row, "secondary_keywords").value_or("[]"));
  return platform::string_array(v).value_or(std::vector<std::string>{});
}

// Only a brief that is still pending changes: one that was written meanwhile keeps the plan its
// article was made from.
void full_path(db::Db& db, std::int64_t id, std::int64_t site_id, const std::string& focus,
               const std::string& language, const std::string& country,
               const std::optional<std::string>& key) {
  // The keywords are looked up before the lock is taken, so other database work does not wait for
  // the search. The brief may change in that time, which is why the updates test its status again.
  const auto picked = keywords::optimize_brief_keywords(focus, language, country, key);
  auto lk = db.lock();
  try {
    std::int64_t changed = 0;
    if (picked.secondary_keywords.empty()) {
      // Nothing was found (or nothing could be reached): the stored secondary keywords stay.
      changed = lk->run(
          "UPDATE briefs SET focus_keyword=?1, brief_content=json_set(brief_content,"
          "'$.focus_keyword',?1) WHERE id=?2 AND status='pending'",
          {picked.focus_keyword, id});
    } else {
      // The columns and the copy inside brief_content are set in one statement so that they cannot
      // drift apart. Wrapping ?2 in json() stores a real array; without it json_set would store
      // the list as one quoted string.
      changed = lk->run(
          "UPDATE briefs SET focus_keyword=?1, secondary_keywords=?2, brief_content=json_set("
          "brief_content,'$.focus_keyword',?1,'$.secondary_keywords',json(?2)) WHERE id=?3 AND "
          "status='pending'",
          {picked.focus_keyword, json(picked.secondary_keywords).dump(), id});
    }
    // No row changed means the brief is gone or no longer pending, so its keywords must not enter
    // the register either.
    if (changed == 0) return;
  } catch (const std::exception&) {
    platform::log::ignored("optimised keywords could not be stored");
    return;
  }
  register_keyword(lk, site_id, picked.focus_keyword, "focus", id, std::nullopt);
  for (const auto& k : picked.secondary_keywords)
    register_keyword(lk, site_id, k, "secondary", id, std::nullopt);
}

void secondary_path(db::Db& db, const json& row, std::int64_t id, std::int64_t site_id,
                    const std::string& focus, const std::string& language,
                    const std::string& country, const std::optional<std::string>& key) {
  const auto current = secondary_list(row);
  // Five to eight keywords are left alone without a search. A list of 4 or 9 goes on to
  // top_up_secondary and is written only if it comes back different.
  if (current.size() >= 5 && current.size() <= 8) return;
  const auto topped = keywords::top_up_secondary(current, focus, language, country, key);
  if (topped == current) return;
  auto lk = db.lock();
  try {
    // The status is read after the search and under the same lock as the write, so the brief
    // cannot leave "pending" between the check and the update.
    auto r = db::row(lk, "SELECT status FROM briefs WHERE id=?1", {id});
    if (!r || db::str_member(*r, "status") != std::optional<std::string>("pending")) return;
  } catch (const std::exception&) {
    platform::log::ignored("a brief's status could not be read; it is left alone");
    return;
  }
  // Passes the open connection instead of `db`, because the lock is already held here.
  write_secondary(lk.conn(), site_id, id, topped, std::nullopt);
}

}  // namespace

// Handles the rows one after another, each with its own search key where it has one. The rows were
// read earlier, so both paths check in the database that the brief is still pending.
void optimize_keywords_job(db::Db& db, const std::vector<json>& rows, bool secondary_only) {
  std::optional<std::string> global_key;
  {
    auto lk = db.lock();
    global_key = opened(db::setting(lk, "serper_api_key"));
  }
  for (const auto& row : rows) {
    const std::int64_t id = db::int_member(row, "id").value_or(0);
    const std::int64_t site_id = db::int_member(row, "site_id").value_or(0);
    const std::string focus = platform::text_member(row, "focus_keyword");
    const std::string language = db::str_member(row, "language").value_or("nl");
    const std::string country = db::str_member(row, "country").value_or("nl");
    std::optional<std::string> key = opened(db::str_member(row, "serper_api_key"));
    // A key that is missing, empty or unreadable falls back to the shared one, which may itself be
    // absent.
    if (!key || key->empty()) key = global_key;
    if (secondary_only)
      secondary_path(db, row, id, site_id, focus, language, country, key);
    else
      full_path(db, id, site_id, focus, language, country, key);
  }
}

}  // namespace topics
