/*
 * Checks how a site's domain or address becomes a list of Search Console properties, then drives
 * the analytics_connect and analytics_test commands against a local stub of Google's services. The
 * two plain tests feed tables of inputs to the conversion functions. The fixture tests make a
 * site, set the stub's answers, run a command, and then compare the stored settings, log lines,
 * event count and requests the stub recorded. Requests and events pile up within a test, so
 * several checks compare against a count taken beforehand.
 */
#include "analytics/connection.h"

#include "analytics_fixture.h"
#include "platform/secrets.h"

namespace analyticstest {
namespace {

using Strings = std::vector<std::string>;

TEST(ScCandidates, DomainToProperty) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"d.test", "sc-domain:d.test"},
      {"  https://d.test/ ", "sc-domain:d.test"},
      {"http://d.test/blog/", "sc-domain:d.test/blog"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"https://", "sc-domain:https:"},
      {"HTTPS://d.test", "sc-domain:HTTPS://d.test"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(analytics::domain_to_sc(in), out) << in;
}

TEST(ScCandidates, VariantOrder) {
  // An address is tried first with exactly one trailing slash, then as the domain property of its
  // host, lowercased and without the path. Anything starting with "http" counts as an address, so
  // "httpx" yields an empty domain.
  const std::vector<std::pair<std::string, Strings>> cases = {
      {"sc-domain:d.test", {"sc-domain:d.test", "https://d.test/", "http://d.test/"}},
      {"https://D.test/path//", {"https://D.test/path/", "sc-domain:d.test"}},
      {"d.test", {"sc-domain:d.test", "https://d.test/", "http://d.test/"}},
      {"httpx", {"httpx/", "sc-domain:"}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(analytics::sc_url_variants(in), out) << in;
}

class Connect : public AnalyticsTest {
 protected:
  // The key is padded with blanks and a newline, so each connect through this helper also
  // exercises trimming.
  json connect(std::int64_t site, const std::string& property = " properties/123 ",
               json sc = nullptr) {
    return ok("analytics_connect", {{"siteId", site},
                                    {"credentials", "  " + key + "\n"},
                                    {"propertyId", property},
                                    {"searchConsoleUrl", sc}});
  }
  std::string key = key_file();
};

TEST_F(Connect, StoresTheConnectionSealedAfterATestReport) {
  GoogleStub g;
  auto site = make_site();
  // The old ga4 object carries sync fields to show that connecting replaces it whole, while its
  // sibling "other" survives.
  put_settings(site, json{{"other", 1}, {"ga4", {{"sync_status", "ok"}, {"last_sync", 1}}}});
  const int before = events();
  // The "properties/" prefix is removed repeatedly; otherwise the report would miss the stub's
  // route for 123.
  EXPECT_EQ(connect(site, " properties/properties/123 ", " sc-domain:d.test "),
            json({{"ok", true}, {"service_account_email", "bot@proj.iam.gserviceaccount.com"}}));
  auto report = g.to("POST", "/v1beta/properties/123:runReport");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].header("Authorization"), "Bearer tok-1");

  json s = settings(site);
  EXPECT_EQ(s["other"], 1);
  json ga4 = s["ga4"];
  EXPECT_EQ(ga4.size(), 4u) << ga4.dump();
  EXPECT_EQ(ga4["property_id"], "123");
  EXPECT_EQ(ga4["search_console_url"], "sc-domain:d.test");
  EXPECT_EQ(ga4["connected_at"], "2024-03-10T01:00:00+00:00");
  const std::string stored = ga4["credentials"];
  EXPECT_EQ(stored.rfind("enc:v1:", 0), 0u);
  EXPECT_EQ(secrets::open(stored), key);  // trimmed
  EXPECT_EQ(logs().back(), "GA4 connected for site " + std::to_string(site) +
                               " (bot@proj.iam.gserviceaccount.com)");
  EXPECT_EQ(events(), before + 1);

  // The site list shows the key only as its mask, and a reconnect with that mask keeps it.
  auto listed = ok("list_sites");
  json shown = json::parse(listed.at(0)["settings"].get<std::string>());
  EXPECT_EQ(shown["ga4"]["credentials"], secrets::mask(key));
  EXPECT_EQ(listed.dump().find("PRIVATE KEY"), std::string::npos);
  // The reconnect runs its test report against the new property, which needs a route of its own.
  g.server.reply("POST", "/v1beta/properties/456:runReport", 200, "{}");
  ok("analytics_connect",
     {{"siteId", site}, {"credentials", secrets::mask(key)}, {"propertyId", "456"}});
  EXPECT_EQ(secrets::open(settings(site)["ga4"]["credentials"].get<std::string>()), key);
  // The reconnect passed no Search Console URL, and the earlier one is cleared rather than kept.
  EXPECT_EQ(settings(site)["ga4"]["search_console_url"], nullptr);
  for (const auto& line : logs()) EXPECT_EQ(line.find("PRIVATE KEY"), std::string::npos) << line;
}

TEST_F(Connect, RefusalsStoreNothing) {
  GoogleStub g;
  auto site = make_site();
  exec("UPDATE sites SET settings='[]' WHERE id=?1", {site});
  // Both the private key and the property are missing here; the error names the key, so
  // credentials are checked first.
  json no_key = {{"client_email", "a@b"}};
  EXPECT_EQ(fails("analytics_connect",
                  {{"siteId", site}, {"credentials", no_key.dump()}, {"propertyId", ""}}),
            "Invalid service account JSON: private_key is missing.");
  EXPECT_EQ(fails("analytics_connect",
                  {{"siteId", site}, {"credentials", key}, {"propertyId", " properties/ "}}),
            "GA4 property id is required.");
  g.server.reply("POST", "/v1beta/properties/123:runReport", 403,
                 R"({"error":{"message":"User does not have sufficient permissions"}})");
  EXPECT_EQ(
      fails("analytics_connect", {{"siteId", site}, {"credentials", key}, {"propertyId", "123"}}),
      "Google API error (403): User does not have sufficient permissions");
  EXPECT_EQ(query("SELECT settings FROM sites")[0]["settings"], "[]");
  EXPECT_EQ(events(), 0);
  // With Google answering again, the unknown site is the only reason left for the next refusal.
  g.server.reply("POST", "/v1beta/properties/123:runReport", 200, "{}");
  EXPECT_EQ(
      fails("analytics_connect", {{"siteId", 999}, {"credentials", key}, {"propertyId", "123"}}),
      "site not found");
  // A settings column that holds no object reads as {}.
  connect(site, "123", "   ");
  json s = settings(site);
  EXPECT_EQ(s.size(), 1u);
  // A URL of blanks alone is stored as null.
  EXPECT_EQ(s["ga4"]["search_console_url"], nullptr);
}

TEST_F(Connect, TestReportsRemoteFailuresInsideItsResult) {
  GoogleStub g;
  auto site = make_site();
  EXPECT_EQ(fails("analytics_test", {{"siteId", site}}), "GA4 is not connected for this site.");
  EXPECT_EQ(fails("analytics_test", {{"siteId", 77}}), "site not found");
  connect(site, "123", "https://d.test/blog");
  g.server.reply("POST", "/v1beta/properties/123:runReport", 403, R"({"error":{"message":"no"}})");
  g.server.reply("GET", "/webmasters/v3/sites", 401, R"({"error":"unauthorized"})");
  g.server.reply("POST", "/webmasters/v3/sites/*", 403, R"({"error":{"message":"sc refused"}})");
  const auto before = g.server.requests().size();
  EXPECT_EQ(ok("analytics_test", {{"siteId", site}}),
            json::parse(R"({"ga4":{"error":"Google API error (403): no","ok":false},"properties":[],
              "properties_error":"Google API error (401): unauthorized",
              "search_console":{"error":"Google API error (403): sc refused","ok":false,"url":"https://d.test/blog"}})"));
  // Seven requests: a failing first candidate does not stop the second from being tried, and the
  // command fetches more than one token.
  EXPECT_EQ(g.server.requests().size() - before, 3u /*tokens*/ + 1 + 1 + 2 /*candidates*/);

  // Only the second candidate answers: the result names the configured string.
  g.server.on("POST", "/webmasters/v3/sites/*", [](const testsupport::RecordedRequest& r) {
    // The target is percent-encoded, but "sc-domain" has no character that encoding changes, so it
    // still matches.
    if (r.target.find("sc-domain") != std::string::npos)
      return testsupport::StubReply{200, R"({})"};
    return testsupport::StubReply{404, R"({"error":{"message":"not found"}})"};
  });
  auto sc_before = g.sc_targets().size();
  auto result = ok("analytics_test", {{"siteId", site}});
  EXPECT_EQ(result["search_console"], json({{"ok", true}, {"url", "https://d.test/blog"}}));
  auto targets = g.sc_targets();
  ASSERT_EQ(targets.size() - sc_before, 2u);
  EXPECT_EQ(targets[sc_before],
            "/webmasters/v3/sites/https%3A%2F%2Fd.test%2Fblog%2F/searchAnalytics/query");
  EXPECT_EQ(targets[sc_before + 1],
            "/webmasters/v3/sites/sc-domain%3Ad.test/searchAnalytics/query");
  auto probe = g.server.requests();
  // The last request is the second candidate's query: one row over three days ending yesterday,
  // with the clock fixed at 2024-03-10.
  EXPECT_EQ(
      probe.back().json(),
      json::parse(
          R"({"dimensions":["page"],"endDate":"2024-03-09","rowLimit":1,"startDate":"2024-03-07"})"));

  // Neither an address nor a domain.
  json s = settings(site);
  s["ga4"]["search_console_url"] = nullptr;
  put_settings(site, s);
  EXPECT_EQ(ok("analytics_test", {{"siteId", site}})["search_console"],
            json({{"ok", false},
                  {"error", "No Search Console URL configured and the site has no domain."}}));
  EXPECT_EQ(events(), 1);  // only the connect
}

}  // namespace
}  // namespace analyticstest
