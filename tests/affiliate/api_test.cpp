/*
 * Tests what the affiliate networks share: choosing a network and its credentials, error texts,
 * token handling, request spacing and the two caches. They work on an Api directly, without going
 * through commands; with_db makes its cache use the aff_cache table, and without it the
 * process-wide memory table serves. Time passes only when a test advances the clock or throttle
 * pauses through the sleeper, so each expiry and wait is checked to the exact second or
 * millisecond.
 */
#include "affiliate/api.h"

#include "affiliate_fixture.h"
#include "platform/crypto.h"
#include "platform/secrets.h"

using namespace afftest;
using affiliate::Api;

namespace api_test {

// Already trimmed and in plain form, so it also serves as the expected result after credentials
// were cleaned and opened.
const json kBolCreds = {{"client_id", "id-1"}, {"client_secret", "secret-1"}};

// Returns the error text, or an empty string if nothing was thrown, so a call that wrongly
// succeeds fails the comparison with the expected message.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class AffiliateApiTest : public AffiliateTest {};

// Each case names a site and a provider and expects either the chosen network's key or the exact
// error.
TEST_F(AffiliateApiTest, MakeApiChoosesTheNetworkAndChecksCredentials) {
  const json amazon_full = {{"client_id", "a"}, {"client_secret", "b"}, {"partner_tag", "t-21"}};
  const json amazon_no_tag = {{"client_id", "a"}, {"client_secret", "b"}, {"partner_tag", "  "}};
  auto both = site_with({{"bolcom", kBolCreds}, {"amazon", amazon_full}},
                        {{"masterfeed_provider", "amazon"}});
  // A master feed setting made of spaces counts as not set, and the choice falls back to bolcom.
  auto blank_master = site_with({{"bolcom", kBolCreds}}, {{"masterfeed_provider", "  "}});
  auto no_tag = site_with({{"amazon", amazon_no_tag}});
  auto empty = site_with(json::object());

  struct Case {
    std::int64_t site;
    std::optional<std::string> provider;
    std::string outcome;  // the provider key, or the error
  };
  // A named provider goes before the site's masterfeed_provider, and an empty name counts as none.
  // Names have to match exactly, including case and spaces. Credentials are checked after the
  // choice, so a site without any gets the error for the default network, and a partner tag of
  // spaces counts as missing.
  const Case cases[] = {
      {both, std::nullopt, "amazon"},
      {both, "", "amazon"},
      {both, "bolcom", "bolcom"},
      {blank_master, std::nullopt, "bolcom"},
      {both, "Amazon", "Unsupported affiliate provider: Amazon"},
      {both, " amazon", "Unsupported affiliate provider:  amazon"},
      {no_tag, "amazon", "No Amazon credentials configured for this site."},
      {empty, std::nullopt, "No Bol.com credentials configured for this site."},
      {both, "ebay", "No eBay Partner Network credentials configured for this site."},
      {9999, "bolcom", "Site not found."},
  };
  for (const auto& c : cases) {
    // Takes the key or the error text, so one comparison below covers both kinds of case.
    std::string got;
    try {
      Api api = affiliate::make_api(db_, c.site, c.provider);
      got = std::string(api.provider().key());
      // An Api from make_api comes with the database attached, while Api::create alone leaves it
      // empty.
      EXPECT_TRUE(api.db());
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.outcome) << c.site << " " << c.provider.value_or("(none)");
  }
}

TEST_F(AffiliateApiTest, SealedCredentialsAreOpenedAndScopedByTheirValue) {
  // The id is padded, the secret is sealed and the note is not text. After trimming, opening and
  // dropping the note the credentials equal kBolCreds, and the scope matches the one made from
  // plain values.
  auto sealed = site_with({{"bolcom",
                            {{"client_id", " id-1 "},
                             {"client_secret", secrets::seal("secret-1")},
                             {"note", json::array()}}}});
  Api api = affiliate::make_api(db_, sealed, "bolcom");
  EXPECT_EQ(api.credentials(), kBolCreds);
  EXPECT_EQ(api.scope(), Api::create("bolcom", kBolCreds).scope());
  // A value sealed under another key does not count.
  auto unreadable =
      site_with({{"bolcom", {{"client_id", "id-1"}, {"client_secret", "enc:v1:AAAA"}}}});
  EXPECT_EQ(error_of([&] { affiliate::make_api(db_, unreadable, "bolcom"); }),
            "No Bol.com credentials configured for this site.");
}

// Caches, tokens and request spacing are kept per scope, so the same credentials have to give the
// same scope each time and different ones a different scope.
TEST_F(AffiliateApiTest, ScopeFollowsTheCredentialValuesOnly) {
  // The two texts differ only in the order of their keys.
  Api a = Api::create("bolcom", json::parse(R"({"client_id":"id-1","client_secret":"secret-1"})"));
  Api b = Api::create("bolcom", json::parse(R"({"client_secret":"secret-1","client_id":"id-1"})"));
  EXPECT_EQ(a.scope(), b.scope());
  // Spells out the format: the provider key, a colon and the first 16 hex digits of a SHA-256 over
  // the compact JSON plus a bar. Another format would separate existing cache rows from their
  // credentials.
  EXPECT_EQ(a.scope(), "bolcom:" + platform::crypto::sha256_hex(
                                       R"({"client_id":"id-1","client_secret":"secret-1"}|)")
                                       .substr(0, 16));
  EXPECT_NE(a.scope(),
            Api::create("bolcom", {{"client_id", "id-2"}, {"client_secret", "secret-1"}}).scope());
  EXPECT_EQ(error_of([] { Api::create("bol", json::object()); }),
            "Unsupported affiliate provider: bol");
  EXPECT_EQ(a.c("client_id"), "id-1");
  // A credential that is not there reads as empty and does not throw.
  EXPECT_EQ(a.c("missing"), "");
  EXPECT_FALSE(a.db());
}

// An empty body leaves out the colon, a long one is cut at 160 characters, and spaces around a
// short one are kept.
TEST_F(AffiliateApiTest, HttpErrorTexts) {
  Api api = Api::create("bolcom", kBolCreds);
  const std::string long_body(300, 'x');
  std::string multi;
  for (int i = 0; i < 200; ++i) multi += "\u00e9";
  struct Case {
    long status;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {500, "", "Bol.com API error 500"},
      {404, "", "Bol.com API error 404"},
      {400, long_body, "Bol.com API error 400: " + std::string(160, 'x')},
      {400, multi, "Bol.com API error 400: " + multi.substr(0, 320)},
      {503, " busy ", "Bol.com API error 503:  busy "},
  };
  for (const auto& c : cases) EXPECT_EQ(api.http_err(c.status, c.body), c.text);
}

TEST_F(AffiliateApiTest, JsonRequestAndCookies) {
  Api api = Api::create("bolcom", kBolCreds);
  bol.reply("GET", "/ok", 200, "OK", "text/plain");
  bol.reply("GET", "/fail", 500, "");
  // Two Set-Cookie headers, one with an attribute; the test expects both in order, reduced to name
  // and value.
  bol.reply("GET", "/json",
            {200,
             R"({"a":1})",
             "application/json",
             {{"Set-Cookie", "sid=abc; Path=/"}, {"Set-Cookie", "lang=nl"}}});
  auto get = [&](const std::string& path) {
    platform::http::Request r;
    // The real address goes through u, which swaps in the stub's base address from the fixture.
    r.url = api.u("https://api.bol.com" + path);
    return r;
  };
  EXPECT_EQ(error_of([&] { api.json(get("/ok")); }), "Bol.com returned invalid JSON");
  EXPECT_EQ(error_of([&] { api.json(get("/fail")); }), "Bol.com API error 500");
  EXPECT_EQ(api.json(get("/json")), json({{"a", 1}}));
  auto reply = api.send_full(get("/json"), 30);
  EXPECT_EQ(reply.cookies, (std::vector<std::string>{"sid=abc", "lang=nl"}));
  // send leaves the cookies out even though the reply carries them; a caller who needs them uses
  // send_full.
  EXPECT_TRUE(api.send(get("/json")).cookies.empty());

  // Nothing listens on the closed port: the transport error, named after the network.
  testsupport::EndpointsEnv closed(json{{"base", {{"bolcom", "http://127.0.0.1:9"}}}}.dump());
  // Only the start of the message is compared, since the rest depends on the system's own error
  // text.
  EXPECT_EQ(error_of([&] { api.json(get("/x")); }).rfind("Bol.com request failed: ", 0), 0u);
}

TEST_F(AffiliateApiTest, OauthCachesAndForces) {
  Api api = Api::create("bolcom", kBolCreds);
  // Two different tokens in a row show whether a call was answered from the cache or by the
  // server.
  bol.replies("POST", "/token", {token_reply("t1"), token_reply("t2")});
  auto token = [&](bool force) {
    return api.oauth("https://login.bol.com/token", "id-1", "secret-1", {{"scope", "s"}}, 270,
                     force);
  };
  EXPECT_EQ(token(false), "t1");
  EXPECT_EQ(token(false), "t1");
  EXPECT_EQ(bol.count("POST", "/token"), 1u);
  // A forced call skips the held token and replaces it, which the later calls without force rely
  // on.
  EXPECT_EQ(token(true), "t2");
  EXPECT_EQ(bol.count("POST", "/token"), 2u);
  auto req = bol.requests().front();
  EXPECT_EQ(req.body, "grant_type=client_credentials&scope=s");
  EXPECT_EQ(req.header("Authorization"),
            "Basic " + platform::crypto::base64_encode("id-1:secret-1"));
  EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");

  // Lifetime: served until 270 s have passed.
  advance(std::chrono::seconds(269));
  EXPECT_EQ(token(false), "t2");
  advance(std::chrono::seconds(1));
  bol.reply("POST", "/token", token_reply(""));
  EXPECT_EQ(token(false), "");  // an empty token is a token
  EXPECT_EQ(affiliate::mem_get(api.token_key()), "");

  struct Case {
    StubReply reply;
  };
  // None of these yields a token: an error status even with a token in its body, a body that is
  // not JSON, and a token that is not text.
  const Case refusals[] = {
      {{401, R"({"access_token":"t"})"}},
      {{200, "not json", "text/plain"}},
      {{200, R"({"access_token":5})"}},
  };
  for (const auto& c : refusals) {
    bol.reply("POST", "/token", c.reply);
    EXPECT_EQ(error_of([&] { token(true); }), "Failed to obtain Bol.com access token");
    EXPECT_FALSE(affiliate::mem_get(api.token_key()));  // a failed forced fetch leaves none
  }
}

TEST_F(AffiliateApiTest, ThrottleSpacesPerKey) {
  using std::chrono::milliseconds;
  // All nine calls fall on the same instant, which is exactly the number allowed within one
  // second.
  for (int i = 0; i < 9; ++i) affiliate::throttle("bol:scope-a", 9, std::chrono::seconds(1));
  EXPECT_TRUE(sleeps().empty());
  EXPECT_EQ(platform::time::now(), kT0);
  affiliate::throttle("bol:scope-b", 9, std::chrono::seconds(1));  // another scope: no wait
  EXPECT_TRUE(sleeps().empty());
  // The tenth call waits until the first is a second old, plus 5 ms, and the pause moves the clock
  // by the same amount.
  affiliate::throttle("bol:scope-a", 9, std::chrono::seconds(1));
  EXPECT_EQ(sleeps(), std::vector<milliseconds>{milliseconds(1005)});
  EXPECT_EQ(platform::time::now(), kT0 + milliseconds(1005));

  // One per second: each call waits until the previous one is a second old.
  affiliate::throttle("amazon:scope-a", 1, std::chrono::seconds(1));
  clock_->advance(milliseconds(300));
  affiliate::throttle("amazon:scope-a", 1, std::chrono::seconds(1));
  // Of the 1005 ms between two calls 300 have already passed, so 705 remain.
  EXPECT_EQ(sleeps().back(), milliseconds(705));
}

TEST_F(AffiliateApiTest, ThrottleHoldsUnderConcurrentCallers) {
  // Ten threads on one key: nine pass at once, the tenth waits through the sleeper.
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([] { affiliate::throttle("bol:scope-c", 9, std::chrono::seconds(1)); });
  for (auto& t : threads) t.join();
  // A single pause shows that the calls were counted together: had two threads missed each other's
  // entry, the tenth might not have waited at all.
  ASSERT_EQ(sleeps().size(), 1u);
  EXPECT_EQ(sleeps()[0], std::chrono::milliseconds(1005));
}

// A small result with both fields set, which a cached copy can be compared with as a whole.
affiliate::SearchResult one_product() {
  affiliate::SearchResult r;
  affiliate::Product p;
  p.title = "Tent";
  p.currency = "EUR";
  p.provider = "bolcom";
  r.products.push_back(p);
  r.total = 1;
  return r;
}

// Walks one row past its expiry and checks separately when it stops being returned and when it is
// deleted.
TEST_F(AffiliateApiTest, DatabaseCacheBoundaries) {
  Api api = Api::create("bolcom", kBolCreds).with_db(db_);
  api.cache_put("search", "tent||1|20", one_product(), 3600);
  auto rows = query("SELECT scope, kind, ckey, expires_at FROM aff_cache");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["scope"], api.scope());
  EXPECT_EQ(rows[0]["kind"], "search");
  EXPECT_EQ(rows[0]["ckey"], "tent||1|20");
  EXPECT_EQ(rows[0]["expires_at"], affiliate::now_seconds() + 3600);

  // The last second in which the row is returned; at 3600 it already counts as expired.
  advance(std::chrono::seconds(3599));
  EXPECT_EQ(api.cache_get<affiliate::SearchResult>("search", "tent||1|20"), one_product());
  // The memory table is another store.
  EXPECT_FALSE(
      Api::create("bolcom", kBolCreds).cache_get<affiliate::SearchResult>("search", "tent||1|20"));
  advance(std::chrono::seconds(1));
  EXPECT_FALSE(api.cache_get<affiliate::SearchResult>("search", "tent||1|20"));
  // Expired exactly now: not deleted by a write at this second, but one second later.
  api.cache_put("search", "other", one_product(), 10);
  // The expired row is still in the table: cache_get no longer returns it, but a write deletes
  // only rows whose expiry lies before the current second.
  EXPECT_EQ(query("SELECT * FROM aff_cache").size(), 2u);
  advance(std::chrono::seconds(1));
  api.cache_put("search", "third", one_product(), 10);
  EXPECT_EQ(query("SELECT * FROM aff_cache WHERE ckey='tent||1|20'").size(), 0u);

  // A value of another shape is a miss, and the next write replaces it.
  exec("UPDATE aff_cache SET value='{\"products\":[]}' WHERE ckey='other'");
  EXPECT_FALSE(api.cache_get<affiliate::SearchResult>("search", "other"));
  api.cache_put("search", "other", one_product(), 10);
  EXPECT_TRUE(api.cache_get<affiliate::SearchResult>("search", "other"));
}

// A parsed copy saves work only as long as it matches the stored text, so each change to that text
// has to show in the next read.
TEST_F(AffiliateApiTest, LargeCachedListsFollowTheStoredRow) {
  // Big enough for the parsed form to be kept beside the text.
  auto feed = [](const std::string& title) {
    std::vector<affiliate::Product> list(1000);
    for (auto& p : list) {
      p.title = title;
      p.description = std::string(80, 'd');
      p.currency = "EUR";
      p.provider = "awin";
    }
    return list;
  };
  // The same steps run against the table and against the memory store; changing a row from outside
  // is possible only with the table.
  for (bool with_db : {true, false}) {
    Api api = Api::create("awin", {{"api_key", "k"}, {"publisher_id", "1"}});
    if (with_db) api = api.with_db(db_);
    using List = std::vector<affiliate::Product>;
    api.cache_put("feed", "", feed("first"), 7200);
    ASSERT_EQ(api.cache_get<List>("feed", "").value().front().title, "first");
    // Reads the same entry again, so that a parsed copy kept from the first read is put to use.
    EXPECT_EQ(api.cache_get<List>("feed", "").value().front().title, "first");
    api.cache_put("feed", "", feed("second"), 7200);
    EXPECT_EQ(api.cache_get<List>("feed", "").value().front().title, "second");
    if (with_db) {
      // Changes the row without going through cache_put, so nothing tells the Api about it; the
      // new title can only come from looking at the row again.
      exec("UPDATE aff_cache SET value=?1", {affiliate::write(feed("third"))});
      EXPECT_EQ(api.cache_get<List>("feed", "").value().front().title, "third");
      // Cuts off the first character and so breaks the text. The read has to miss and may not fall
      // back on the last list it parsed.
      exec("UPDATE aff_cache SET value=substr(value, 2)");
      EXPECT_FALSE(api.cache_get<List>("feed", ""));
    }
    advance(std::chrono::seconds(7200));
    EXPECT_FALSE(api.cache_get<List>("feed", ""));
  }
}

// Expired entries are removed during a write, and only once the table holds more than 500.
TEST_F(AffiliateApiTest, MemoryTablePurgesExpiredEntriesPastFiveHundred) {
  for (int i = 0; i < 10; ++i) affiliate::mem_put("short-" + std::to_string(i), "x", 5);
  for (int i = 0; i < 491; ++i) affiliate::mem_put("long-" + std::to_string(i), "x", 100);
  ASSERT_EQ(affiliate::mem_size(), 501u);
  advance(std::chrono::seconds(5));
  EXPECT_FALSE(affiliate::mem_get("short-0"));  // expired, still held
  affiliate::mem_put("new", "x", 100);
  // The write finds 501 entries, removes the 10 expired ones and adds its own: 491 + 1 = 492.
  EXPECT_EQ(affiliate::mem_size(), 492u);

  affiliate::mem_clear();
  for (int i = 0; i < 501; ++i) affiliate::mem_put("k-" + std::to_string(i), "x", 100);
  affiliate::mem_put("new", "x", 100);
  // Passing 500 costs no live entry: with nothing expired the table simply grows to 502.
  EXPECT_EQ(affiliate::mem_size(), 502u);

  // A key given a longer life is not purged by the expiry it had before.
  affiliate::mem_clear();
  // One key goes from a short life to a long one and the other the opposite way, so a purge that
  // went by the first expiry would drop the wrong one.
  affiliate::mem_put("renewed", "old", 5);
  affiliate::mem_put("renewed", "new", 100);
  affiliate::mem_put("renewed-short", "x", 100);
  affiliate::mem_put("renewed-short", "y", 5);
  for (int i = 0; i < 500; ++i) affiliate::mem_put("k-" + std::to_string(i), "x", 100);
  advance(std::chrono::seconds(5));
  affiliate::mem_put("next", "x", 100);
  EXPECT_EQ(affiliate::mem_get("renewed"), "new");
  // 502 entries less renewed-short plus next makes 502 again.
  EXPECT_EQ(affiliate::mem_size(), 502u);  // only renewed-short went
}

// Unlike the purge above, these two bounds also remove entries that have not expired, starting
// with the one unused for longest.
TEST_F(AffiliateApiTest, MemoryTableDropsTheLeastRecentlyUsedPastItsBounds) {
  const std::size_t max = affiliate::kMemMaxEntries;
  for (std::size_t i = 0; i < max; ++i) affiliate::mem_put("k-" + std::to_string(i), "x", 100);
  // Reading counts as use. With k-0 read and k-1 written again, k-2 is the oldest when the next
  // entry needs room.
  ASSERT_EQ(affiliate::mem_get("k-0"), "x");  // read: now the most recently used
  affiliate::mem_put("k-1", "again", 100);    // written again: likewise
  affiliate::mem_put("new", "x", 100);
  EXPECT_EQ(affiliate::mem_size(), max);
  EXPECT_FALSE(affiliate::mem_get("k-2"));
  EXPECT_EQ(affiliate::mem_get("k-0"), "x");
  EXPECT_EQ(affiliate::mem_get("k-1"), "again");
  EXPECT_EQ(affiliate::mem_get("new"), "x");

  // By size: two halves fit, a third pushes out the oldest; an entry past the bound alone stays.
  affiliate::mem_clear();
  // The 16 bytes taken off leave two of these values just under the bound, with some room for
  // whatever else is counted.
  const std::string half(affiliate::kMemMaxBytes / 2 - 16, 'v');
  for (const char* key : {"a", "b", "c"}) affiliate::mem_put(key, half, 100);
  EXPECT_FALSE(affiliate::mem_get("a"));
  EXPECT_TRUE(affiliate::mem_get("b"));
  EXPECT_TRUE(affiliate::mem_get("c"));
  // Larger than the whole bound, it pushes out b and c but stays itself, so a single big entry can
  // still be cached.
  affiliate::mem_put("huge", std::string(affiliate::kMemMaxBytes + 1, 'v'), 100);
  EXPECT_EQ(affiliate::mem_size(), 1u);
  EXPECT_TRUE(affiliate::mem_get("huge"));
}

// The clock does not move here and the rows live for 3600 seconds, so a row that disappears was
// dropped for lack of use and not for its age.
TEST_F(AffiliateApiTest, DatabaseCacheDropsRowsUnusedWithinItsWindow) {
  Api api = Api::create("bolcom", kBolCreds).with_db(db_);
  for (const char* key : {"old", "read", "recent"})
    api.cache_put("search", key, one_product(), 3600);
  // As if the cache had been used just under a window's worth of times since.
  exec("UPDATE aff_cache SET used_at=used_at+?1 WHERE ckey='recent'",
       {affiliate::kDbCacheWindow - 1});
  // This read renews the row, which is why it survives the next write while old, stored just
  // before it and not read since, is dropped.
  EXPECT_TRUE(api.cache_get<affiliate::SearchResult>("search", "read"));
  api.cache_put("search", "new", one_product(), 3600);
  EXPECT_FALSE(api.cache_get<affiliate::SearchResult>("search", "old"));
  EXPECT_TRUE(api.cache_get<affiliate::SearchResult>("search", "read"));
  EXPECT_TRUE(api.cache_get<affiliate::SearchResult>("search", "recent"));
  // What remains is read, recent and new.
  EXPECT_EQ(query("SELECT * FROM aff_cache").size(), 3u);
}

}  // namespace api_test
