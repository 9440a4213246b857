/*
 * Stores and checks a site's Google Analytics and Search Console connection, kept under "ga4" in
 * the site's JSON settings. Connecting tests the submitted key and property against Google first
 * and writes them only if that succeeds. Testing loads the stored configuration and reports the
 * outcome of its checks separately. The settings helpers run on a connection the caller has
 * locked, and both commands give up the lock before they call Google.
 */
#include "analytics/connection.h"

#include <fmt/format.h>

#include "analytics/google.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/secrets.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "store/site_secrets.h"

using json = nlohmann::json;

namespace analytics {
namespace {

std::string ga4_text(const json& settings, const char* key) {
  // Settings without a "ga4" entry read as empty text, which load_cfg takes as not connected.
  auto g = settings.find("ga4");
  if (g == settings.end()) return "";
  return platform::text_member(*g, key);
}

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

std::string strip_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

json load_settings(db::Conn& c, std::int64_t site_id) {
  std::optional<json> r;
  try {
    r = db::row(c, "SELECT settings FROM sites WHERE id=?1", {site_id});
  } catch (const std::exception&) {
    // A failed query and a missing row end in the same error, so callers have one case to handle.
    throw Error("site not found");
  }
  if (!r) throw Error("site not found");
  auto text = db::str_member(*r, "settings");
  if (!text) throw Error("site not found");
  json settings = platform::read_json(*text);
  // Unreadable or non-object settings count as empty, so callers can look up and assign keys
  // without checking the type.
  return settings.is_object() ? settings : json::object();
}

void save_settings(db::Conn& c, std::int64_t site_id, const json& settings) {
  c.run("UPDATE sites SET settings=?1 WHERE id=?2", {settings.dump(), site_id});
}

// Reads, changes and writes back the whole settings text, so the caller must hold the lock
// throughout or a concurrent edit would be overwritten. If change throws, nothing is written.
void edit_settings(db::Conn& c, std::int64_t site_id, const std::function<void(json&)>& change) {
  json settings = load_settings(c, site_id);
  change(settings);
  save_settings(c, site_id, settings);
}

std::optional<Ga4Cfg> load_cfg(db::Conn& c, std::int64_t site_id) {
  json settings = load_settings(c, site_id);
  std::string domain;
  try {
    if (auto r = db::row(c, "SELECT domain FROM sites WHERE id=?1", {site_id}))
      domain = db::str_member(*r, "domain").value_or("");
  } catch (const std::exception&) {
    // The domain serves only as a fallback for the Search Console address, so failing to read it
    // does not stop the load.
    domain.clear();
  }
  Ga4Cfg cfg;
  cfg.credentials = secrets::open(ga4_text(settings, "credentials"));
  cfg.property_id = ga4_text(settings, "property_id");
  // Not connected gives none, whereas an unknown site has already thrown in load_settings. A
  // stored Search Console address is optional.
  if (cfg.credentials.empty() || cfg.property_id.empty()) return std::nullopt;
  cfg.domain = std::move(domain);
  std::string sc = ga4_text(settings, "search_console_url");
  if (!sc.empty()) cfg.search_console_url = sc;
  return cfg;
}

std::optional<std::string> domain_to_sc(const std::string& domain) {
  std::string d = strip_trailing_slashes(platform::unicode::trim(domain));
  if (d.empty()) return std::nullopt;
  if (starts_with(d, "https://"))
    d.erase(0, 8);
  else if (starts_with(d, "http://"))
    d.erase(0, 7);
  return "sc-domain:" + d;
}

std::vector<std::string> sc_url_variants(const std::string& t) {
  constexpr std::string_view kDomain = "sc-domain:";
  if (starts_with(t, kDomain)) {
    const std::string rest = t.substr(kDomain.size());
    return {t, fmt::format("https://{}/", rest), fmt::format("http://{}/", rest)};
  }
  if (starts_with(t, "http")) {
    auto url = platform::http::parse_url(t);
    std::string host = url ? platform::unicode::to_lower(url->host) : "";
    // Stripping before adding leaves exactly one slash at the end, however many were given.
    return {strip_trailing_slashes(t) + "/", "sc-domain:" + host};
  }
  return {"sc-domain:" + t, fmt::format("https://{}/", t), fmt::format("http://{}/", t)};
}

json analytics_connect(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  std::string credentials = platform::unicode::trim(a.text("credentials"));
  std::string property = platform::unicode::trim(a.text("propertyId"));
  std::optional<std::string> sc_url = a.opt_text("searchConsoleUrl");

  // The screen shows the stored key as its mask; sent back unchanged it means "keep it".
  if (secrets::is_mask(credentials)) {
    auto lk = ctx.db->lock();
    json settings = load_settings(lk, site_id);
    std::string stored = secrets::open(ga4_text(settings, "credentials"));
    // The mask is swapped for the stored key only if it is the mask of this site's key. Any other
    // mask stays as it is and goes to parse_creds like a typed key.
    if (!stored.empty() && secrets::mask(stored) == credentials) credentials = stored;
  }
  // Parsed before the network test; the result also supplies the account address for the log and
  // the reply.
  const Creds creds = parse_creds(credentials);

  while (starts_with(property, "properties/")) property.erase(0, 11);
  if (property.empty()) throw Error("GA4 property id is required.");
  if (sc_url) {
    *sc_url = platform::unicode::trim(*sc_url);
    // A blank address counts as not given and is stored as null, which lets analytics_test fall
    // back to the domain.
    if (sc_url->empty()) sc_url.reset();
  }

  // A failure throws here, before the lock is taken again, so the earlier connection stays stored.
  Google::standard().test_ga4(credentials, property);

  {
    auto lk = ctx.db->lock();
    edit_settings(lk, site_id, [&](json& settings) {
      // Copied before "ga4" is replaced, because sealed_settings takes the earlier settings beside
      // the new ones.
      const json stored = settings;
      settings["ga4"] = {{"credentials", credentials},
                         {"property_id", property},
                         {"search_console_url", sc_url ? json(*sc_url) : json(nullptr)},
                         {"connected_at", platform::time::rfc3339(platform::time::now())}};
      settings = lib::sealed_settings(std::move(settings), stored);
    });
    db::log(lk, std::nullopt,
            fmt::format("GA4 connected for site {} ({})", site_id, creds.client_email));
  }
  command::changed(ctx.app);
  return {{"ok", true}, {"service_account_email", creds.client_email}};
}

json analytics_test(command::Ctx& ctx, const command::Args& a) {
  const std::int64_t site_id = a.integer("siteId");
  std::optional<Ga4Cfg> cfg;
  {
    // The configuration is copied out under the lock, so the requests below do not hold up other
    // users of the database.
    auto lk = ctx.db->lock();
    cfg = load_cfg(lk, site_id);
  }
  if (!cfg) throw Error(kNotConnected);
  const Google google = Google::standard();
  json out = json::object();
  // Caught separately from the checks below, so a GA4 failure becomes part of the answer and the
  // Search Console results still follow.
  try {
    google.test_ga4(cfg->credentials, cfg->property_id);
    out["ga4"] = {{"ok", true}};
  } catch (const std::exception& e) {
    out["ga4"] = {{"ok", false}, {"error", e.what()}};
  }
  try {
    out["properties"] = google.list_sc_properties(cfg->credentials);
    out["properties_error"] = nullptr;
  } catch (const std::exception& e) {
    // On failure the list is still present, as an empty array, so the answer keeps its shape and
    // the error tells the difference from an account without properties.
    out["properties"] = json::array();
    out["properties_error"] = e.what();
  }
  std::optional<std::string> s = cfg->search_console_url;
  // The configured address wins; the domain is used only without one.
  if (!s) s = domain_to_sc(cfg->domain);
  if (!s) {
    out["search_console"] = {
        {"ok", false}, {"error", "No Search Console URL configured and the site has no domain."}};
    return out;
  }
  try {
    google.test_sc(cfg->credentials, *s);
    out["search_console"] = {{"ok", true}, {"url", *s}};
  } catch (const std::exception& e) {
    out["search_console"] = {{"ok", false}, {"error", e.what()}, {"url", *s}};
  }
  return out;
}

}  // namespace analytics
