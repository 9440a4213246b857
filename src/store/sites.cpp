/*
 * Handles the commands that list, save and delete sites and those that read and write the global
 * settings, and gives other code get_site for one site with its secret columns opened. Secrets are
 * converted on the way in and out: the save commands pass the incoming and the stored text to the
 * sealing helpers, the listing commands open and mask, and get_site opens. A site's settings
 * document is shared with other commands, so save_site puts their keys back from the stored row
 * before it writes. The save and delete commands take the database lock before their first query
 * and hold it until they return.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "platform/json.h"
#include "platform/languages.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/secrets.h"
#include "store/handlers.h"
#include "store/records.h"
#include "store/site_secrets.h"

namespace lib {

using command::Args;
using command::Ctx;

namespace {

// Site settings keys that other commands own; the editor's copy never overwrites them.
constexpr std::array<const char*, 5> kOwnedSettings = {"affiliate_apis", "masterfeed_provider",
                                                       "ga4", "roi_config", "topic_suggestions"};

// Strings are stored verbatim, other values as compact JSON; a null becomes the fallback.
std::string json_text(const json& site, const char* key, const char* fallback) {
  // Starting from "null" lets a missing key, a JSON null and a site that is no object end in the
  // same test below. The literal string "null" also becomes the fallback, while an empty string is
  // kept as it is.
  std::string t = "null";
  if (site.is_object()) {
    auto it = site.find(key);
    if (it != site.end()) t = it->is_string() ? it->get<std::string>() : it->dump();
  }
  return t == "null" ? fallback : t;
}

// Picks both the parser and the wording of the error in check_setting.
enum class Number { whole, decimal };

// The numeric settings with limits: outside them a setting means nothing to its reader (a
// threshold no article can pass, more references than the writer's prompts offer, articles
// written only after their publish date).
struct SettingLimit {
  // Compared with the key under which save_settings stores the value.
  const char* key;
  // Opens the error message, so it is the wording a user reads.
  const char* name;
  Number form;
  double min;
  // No value means no upper limit, which also changes the error text to "or more".
  std::optional<double> max;
};
// Both ends of a range are allowed: a quality_threshold of 100 passes and 101 is refused. A row
// added here takes effect without further code, because check_setting searches the whole table.
constexpr SettingLimit kSettingLimits[] = {
    {"quality_threshold", "Quality threshold", Number::decimal, 0, 100},
    {"max_external_references", "External references per article", Number::whole, 0, 2},
    {"autopilot_rewrites", "Automatic rewrites per article", Number::whole, 0, 3},
    {"lead_days", "Days ahead", Number::whole, 0, std::nullopt},
};

// Refuses a value outside its setting's limits; an empty value stands for the default.
void check_setting(const std::string& key, const std::string& value) {
  auto limit = std::find_if(std::begin(kSettingLimits), std::end(kSettingLimits),
                            [&](const SettingLimit& l) { return key == l.key; });
  // A key without a row in the table passes with whatever value it has.
  if (limit == std::end(kSettingLimits) || value.empty()) return;
  // Stays empty when the text does not parse, so unreadable input ends in the same error as a
  // number out of range.
  std::optional<double> v;
  if (limit->form == Number::whole) {
    if (auto n = platform::numbers::parse_i64(value)) v = static_cast<double>(*n);
  } else {
    v = platform::numbers::parse_f64(value);
  }
  if (v && *v >= limit->min && (!limit->max || *v <= *limit->max)) return;
  const char* form = limit->form == Number::whole ? "a whole number" : "a number";
  if (!limit->max)
    throw Error(fmt::format("{} must be {} of {} or more", limit->name, form, limit->min));
  throw Error(
      fmt::format("{} must be {} from {} to {}", limit->name, form, limit->min, *limit->max));
}

// Keeps the owned keys of the stored settings document in the incoming one.
std::string merge_owned_settings(const std::string& incoming, const std::string& stored) {
  // If either text does not parse there is nothing to compare key by key, and the incoming text
  // goes back unchanged.
  json in, old;
  try {
    in = platform::read_json_or_throw(incoming);
    old = platform::read_json_or_throw(stored);
  } catch (const std::exception&) {
    return incoming;
  }
  if (!in.is_object()) return incoming;
  // A stored document that is not an object counts as having no owned keys, so the loop removes
  // them from the incoming one.
  if (!old.is_object()) old = json::object();
  bool touched = false;
  for (const char* key : kOwnedSettings) {
    auto was = old.find(key);
    auto now = in.find(key);
    // An owned key that the stored document lacks is taken out, so a site save cannot introduce
    // it. With {"ga4":1} stored, an incoming {"ga4":2,"roi_config":3} becomes {"ga4":1}: the first
    // key is restored, the second erased.
    if (was == old.end()) {
      if (now != in.end()) {
        in.erase(key);
        touched = true;
      }
    } else if (now == in.end() || *now != *was) {
      in[key] = *was;
      touched = true;
    }
  }
  // Serialised again only after a change; otherwise the caller's text keeps its own spacing and
  // key order.
  return touched ? in.dump() : incoming;
}

}  // namespace

// Each row carries its article count and its count of pending briefs. Secret columns and the
// secrets inside settings leave here masked.
json list_sites(Ctx& ctx, const Args&) {
  std::vector<json> out;
  {
    // The read view lives only in this block and is released before the slower work of opening and
    // masking each row.
    auto view = ctx.db->read();
    out = db::rows(view,
                   "SELECT s.*, (SELECT COUNT(*) FROM articles a WHERE a.site_id=s.id) AS "
                   "article_count, (SELECT COUNT(*) FROM briefs b WHERE b.site_id=s.id AND "
                   "b.status='pending') AS pending_count FROM sites s ORDER BY s.name");
  }
  for (auto& site : out) {
    for (const char* key : kSiteColumnSecrets) {
      // Declared outside the try so that a value that cannot be opened leaves it empty: one bad
      // secret does not make the whole list fail.
      std::string plain;
      try {
        plain = secrets::open(platform::text_member(site, key));
      } catch (const std::exception&) {
        platform::log::ignored("a site secret could not be opened; it reads as empty");
      }
      site[key] = secrets::mask(plain);
    }
    if (site.contains("settings") && site["settings"].is_string()) {
      json settings = platform::read_json(site["settings"].get<std::string>());
      json masked = mask_settings_secrets(settings);
      // The settings text is replaced only if masking changed something, so a document without
      // secrets is returned exactly as stored.
      if (masked != settings) site["settings"] = masked.dump();
    }
  }
  return out;
}

// Updates the site when the argument holds an id and inserts a new one otherwise; the answer is
// the id in both cases.
json save_site(Ctx& ctx, const Args& a) {
  json site = a.value("site");
  // Held from reading the stored row to writing it, so the owned settings and old secrets merged
  // below cannot change in between.
  auto lk = ctx.db->lock();

  std::int64_t min =
      std::clamp<std::int64_t>(db::int_member(site, "min_posts_per_day").value_or(1), 1, 5);
  std::int64_t max = db::int_member(site, "max_posts_per_day").value_or(min);
  // The lower bound is min itself, already at most 5, which keeps the range given to std::clamp
  // valid. A min of 3 with a max of 2 gives 3 and 3; a min of 7 without a max gives 5 and 5.
  max = std::clamp<std::int64_t>(max, min, 5);
  std::string settings = json_text(site, "settings", "{}");
  std::string excluded = json_text(site, "excluded_days", "[]");
  std::string country = platform::text_member(site, "country");
  if (country.empty()) country = "nl";
  // A site is active unless told otherwise. An integer is stored as given, and a boolean that
  // int_member does not read becomes 1 or 0.
  std::int64_t is_active = 1;
  if (auto v = db::int_member(site, "is_active")) {
    is_active = *v;
  } else if (site.is_object() && site.contains("is_active") && site["is_active"].is_boolean()) {
    is_active = site["is_active"].get<bool>() ? 1 : 0;
  }

  auto id = db::int_member(site, "id");
  std::optional<json> stored;
  if (id) {
    stored = db::row(lk, "SELECT * FROM sites WHERE id=?1", {*id});
    // An id without a row is an error and does not fall through to the insert.
    if (!stored) throw Error("Site not found");
    // Runs before sealing, so the owned values put back from the row pass through
    // seal_settings_secrets too. A new site has no stored row and skips this step.
    settings = merge_owned_settings(settings, platform::text_member(*stored, "settings"));
  }
  settings =
      seal_settings_secrets(settings, stored ? platform::text_member(*stored, "settings") : "");
  // Filled in the order of kSiteColumnSecrets. The parameters below bind sealed[0] to api_key and
  // sealed[1] to serper_api_key, so that list has to name the two columns in this order.
  std::array<std::string, kSiteColumnSecrets.size()> sealed;
  for (std::size_t i = 0; i < kSiteColumnSecrets.size(); ++i) {
    std::string before = stored ? platform::text_member(*stored, kSiteColumnSecrets[i]) : "";
    sealed[i] = secrets::keep_or_seal(platform::text_member(site, kSiteColumnSecrets[i]), before);
  }

  // The position in this list is the number of the placeholder, and both statements below share
  // it: a new column has to be added here and in each statement at the same place.
  db::Params p = {platform::text_member(site, "name"),
                  platform::text_member(site, "domain"),
                  platform::text_member(site, "language"),
                  platform::text_member(site, "webhook_url"),
                  sealed[0],
                  min,
                  max,
                  is_active,
                  settings,
                  excluded,
                  db::int_member(site, "total_posts_target"),
                  country,
                  platform::text_member(site, "wordpress_url"),
                  sealed[1]};
  if (id) {
    // Becomes ?15, which only the UPDATE uses.
    p.emplace_back(*id);
    lk->run(
        "UPDATE sites SET name=?1, domain=?2, language=?3, webhook_url=?4, api_key=?5, "
        "min_posts_per_day=?6, max_posts_per_day=?7, is_active=?8, settings=?9, "
        "excluded_days=?10, total_posts_target=?11, country=?12, wordpress_url=?13, "
        "serper_api_key=?14 WHERE id=?15",
        p);
    return *id;
  }
  lk->run(
      "INSERT INTO sites (name,domain,language,webhook_url,api_key,min_posts_per_day,max_posts_"
      "per_day,is_active,settings,excluded_days,total_posts_target,country,wordpress_url,serper_"
      "api_key) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)",
      p);
  // Read while the lock is still held, so no other insert under this lock can come between the two
  // calls.
  return lk->last_insert_id();
}

// Refuses once a published brief or a published article exists; rows with another status do not
// stop the removal.
json delete_site(Ctx& ctx, const Args& a) {
  auto id = a.integer("id");
  auto lk = ctx.db->lock();
  // The two counts are added in a SELECT without a FROM clause, which yields exactly one row even
  // for an unknown site, so at(0) below finds it.
  auto r =
      db::rows(lk,
               "SELECT (SELECT COUNT(*) FROM briefs WHERE site_id=?1 AND status='published') + "
               "(SELECT COUNT(*) FROM articles WHERE site_id=?1 AND status='published') AS n",
               {id});
  if (r.at(0)["n"].get<std::int64_t>() > 0)
    throw Error("This site has published articles and cannot be removed");
  lk->run("DELETE FROM sites WHERE id=?1", {id});
  return nullptr;
}

json get_settings(Ctx& ctx, const Args&) {
  auto view = ctx.db->read();
  json out = json::object();
  for (auto& r : db::rows(view, "SELECT key, value FROM settings")) {
    std::string key = r["key"].get<std::string>();
    // A value that is not text, such as NULL, reads as empty.
    std::string value = r["value"].is_string() ? r["value"].get<std::string>() : "";
    if (is_secret_setting(key)) {
      try {
        value = secrets::mask(secrets::open(value));
      } catch (const std::exception&) {
        // As in list_sites, a secret that cannot be opened reads as empty and the other settings
        // are still returned.
        value = "";
      }
    }
    out[key] = value;
  }
  return out;
}

json save_settings(Ctx& ctx, const Args& a) {
  auto values = a.text_map("values");
  // All or nothing: one value out of its limits stores none of them.
  for (auto& [key, value] : values) check_setting(key, value);
  auto lk = ctx.db->lock();
  for (auto& [key, value] : values) {
    std::string v = value;
    if (is_secret_setting(key)) {
      // The stored text goes along with the new one to keep_or_seal; a key saved for the first
      // time has an empty one.
      auto stored = db::row(lk, "SELECT value FROM settings WHERE key=?1", {key});
      v = secrets::keep_or_seal(value, stored ? stored->value("value", "") : "");
    }
    // One statement covers new and existing keys; it relies on key being unique in the settings
    // table.
    lk->run(
        "INSERT INTO settings (key,value) VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET value=?2",
        {key, v});
  }
  return nullptr;
}

json content_languages(Ctx&, const Args&) {
  json out = json::array();
  for (const auto& l : platform::languages::all())
    out.push_back({{"code", l.code}, {"name", l.name}});
  return out;
}

// Replaces the sealed columns in place and passes each plain value to secrets::remember. Missing
// or null columns are skipped, and secrets inside the settings text stay as they are. Unlike in
// list_sites, an error from secrets::open reaches the caller.
void open_site_secrets(json& site) {
  for (const char* key : kSiteColumnSecrets) {
    if (site.contains(key) && site[key].is_string()) {
      site[key] = secrets::open(site[key].get<std::string>());
      secrets::remember(site[key].get<std::string>());
    }
  }
}

}  // namespace lib

// The result holds the secret columns in plain form, not masked as in list_sites. An unknown id
// throws.
json get_site(db::Db& db, std::int64_t id) {
  std::optional<json> r;
  {
    // The lock covers the query alone; the secrets are opened after it is released.
    auto lk = db.lock();
    r = db::row(lk, "SELECT * FROM sites WHERE id=?1", {id});
  }
  if (!r) throw Error("Site not found");
  lib::open_site_secrets(*r);
  // The return type differs from the optional, so without the move the whole row would be copied.
  return std::move(*r);
}

namespace lib {}  // namespace lib
