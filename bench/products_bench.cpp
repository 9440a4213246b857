// The product side: product_articles_list over 5,000 product articles, 50,000 briefs and 200,000
// history rows; a forced price run over 1,000 due articles (3 EANs on 2 networks, instant stubs)
// in a store of 50,000 briefs, with the longest hold of the database lock; affiliate_find_links
// over ten networks whose stubs answer after 500 ms.
#include <benchmark/benchmark.h>

#include <chrono>

#include "affiliate/api.h"
#include "bench_store.h"
#include "lock_probe.h"
#include "prices/prices.h"
#include "support/endpoints_env.h"
#include "support/stub_server.h"

namespace {

using nlohmann::json;

// Takes the database lock itself and gives it back on return. The address is only a filler: the
// price run writes its stub's URL over it.
std::int64_t make_site(db::Db& db, const json& settings) {
  auto lk = db.lock();
  lk->run("INSERT INTO sites (name, settings, wordpress_url, api_key) VALUES ('S', ?1, ?2, 'k')",
          {settings.dump(), std::string("http://127.0.0.1:1")});
  return lk->last_insert_id();
}

// EANs do not overlap between articles: article 0 gets the numbers ending in 000 to 002, article 1
// those ending in 003 to 005. No look-up for one article can therefore answer for another.
json links_for(int article) {
  json links = json::object();
  for (int e = 0; e < 3; ++e)
    links[std::to_string(8710000000000 + article * 3 + e)] = {
        {"daisycon", {{"price", 10}, {"title", "T"}}}, {"impact", {{"price", 10}, {"title", "T"}}}};
  return links;
}

// Product articles with a brief each, `extra` more briefs and `history` history rows.
void fill(db::Db& db, std::int64_t site, int articles, int extra_briefs, int history) {
  // One lock and one transaction span the whole fill, so the many thousands of inserts share a
  // single commit at the end instead of paying for one each.
  auto lk = db.lock();
  db::Transaction tx(lk);
  for (int i = 0; i < articles; ++i) {
    lk->run(
        "INSERT INTO briefs (site_id, title, focus_keyword, article_type, brief_content) VALUES "
        "(?1,'T','k','product',?2)",
        {site, json{{"affiliate_links", links_for(i)}}.dump()});
    // Read before the next insert, which would replace it with the article's id.
    const auto brief = lk->last_insert_id();
    lk->run(
        "INSERT INTO articles (site_id, brief_id, title, status, article_type, "
        "wordpress_post_id) VALUES (?1,?2,'A','published','product',?3)",
        {site, brief, std::to_string(1000 + i)});
    const auto article = lk->last_insert_id();
    // Brief and article point at each other, so one side has to be filled in afterwards: the brief
    // goes in first without an article, the article names it, and this closes the circle.
    lk->run("UPDATE briefs SET article_id=?1 WHERE id=?2", {article, brief});
  }
  // These have neither an article nor an article type; they only make the table larger, as in
  // 5,000 + 45,000 = 50,000 briefs for the list benchmark.
  for (int i = 0; i < extra_briefs; ++i)
    lk->run("INSERT INTO briefs (site_id, title, focus_keyword) VALUES (?1,'B','k')", {site});
  // Spreads the rows evenly over ids 1 to `articles`, so 200,000 rows over 5,000 articles make 40
  // each. This relies on the articles having been inserted into an empty table, and `articles`
  // must not be 0 when history rows are asked for.
  for (int i = 0; i < history; ++i)
    lk->run(
        "INSERT INTO prices_history (article_id, ean, provider, price) VALUES (?1,'1','impact',1)",
        {static_cast<std::int64_t>(1 + i % articles)});
  tx.commit();
}

void BM_ProductArticlesList(benchmark::State& state) {
  // Static, together with the flag below, because the library may call this function more than
  // once, for example for repetitions; the costly fill then happens only the first time.
  static bench::BenchStore store("products-list");
  static bool filled = [] {
    fill(*store.db, make_site(*store.db, json::object()), 5000, 45000, 200000);
    return true;
  }();
  (void)filled;
  for (auto _ : state) {
    json rows = store.call("product_articles_list", json::object());
    // A list that lost rows would look faster, so a wrong count is reported as an error instead of
    // a time.
    if (rows.size() != 5000) state.SkipWithError("expected 5000 rows");
  }
}
BENCHMARK(BM_ProductArticlesList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PriceRun1000Articles(benchmark::State& state) {
  // The stubs must be up before the endpoints and the site row are written, since both take their
  // URLs from them.
  testsupport::StubServer impact, daisycon, site;
  impact.reply(
      "GET", "/Mediapartners/IR-1/Catalogs/ItemSearch", 200,
      R"({"Items":[{"Name":"T","CurrentPrice":"11.5","Currency":"EUR","Url":"https://i"}]})");
  daisycon.reply("GET", "/publishers/9/productfeeds/products", 200,
                 R"({"data":[{"title":"T","price":12,"link":"https://d"}]})");
  site.reply("POST", "/wp-json/quillory/v1/update-prices/*", 200, "{}");
  testsupport::EndpointsEnv env(
      json{{"base", {{"impact", impact.url()}, {"daisycon", daisycon.url()}}}}.dump());
  bench::BenchStore store("products-run");
  const json settings = {
      {"affiliate_apis",
       {{"impact", {{"account_sid", "IR-1"}, {"auth_token", "t"}}},
        {"daisycon", {{"username", "u"}, {"password", "p"}, {"publisher_id", "9"}}}}}};
  const auto site_id = make_site(*store.db, settings);
  {
    // In a block of its own, so the lock is given back before fill() takes it.
    auto lk = store.db->lock();
    lk->run("UPDATE sites SET wordpress_url=?1 WHERE id=?2", {site.url(), site_id});
  }
  fill(*store.db, site_id, 1000, 49000, 0);  // a store of 50,000 briefs
  double longest_ms = 0;
  for (auto _ : state) {
    // Clears the answers held in memory, so the look-ups of this run are not served from there.
    affiliate::mem_clear();
    // Created after the clearing and read before the end of the iteration, so it watches the price
    // run and not the fill.
    bench::LockProbe probe(*store.db);
    auto summary = prices::update_due_prices(*store.db, true);
    // Counted per article, not per EAN or offer: 1,000, although the run covers 3,000 EANs on two
    // networks.
    if (summary.updated != 1000) state.SkipWithError("expected 1000 updated");
    longest_ms = std::max(longest_ms, probe.longest_ms());
  }
  state.counters["longest_lock_hold_ms"] = longest_ms;
  // The site stub has an answer only for the price update, and the benchmark is fixed at one
  // iteration, so its request count stands for the pushes of a single run.
  state.counters["pushes"] = static_cast<double>(site.requests().size());
}
BENCHMARK(BM_PriceRun1000Articles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindLinksTenSlowNetworks(benchmark::State& state) {
  testsupport::StubServer stubs[10];
  json bases = json::object();
  // Position ties a key to its stub: keys[i] is sent to stubs[i], so the list must stay as long as
  // the array.
  const char* keys[10] = {"bolcom", "amazon", "tradetracker", "daisycon", "awin",
                          "cj",     "ebay",   "rakuten",      "webgains", "impact"};
  for (int i = 0; i < 10; ++i) {
    // Registered for both methods, so a network gets the same answers whichever of the two it
    // uses.
    for (const char* method : {"GET", "POST"})
      stubs[i].on(method, "/*", [](const testsupport::RecordedRequest& r) {
        // Sign-ins answer at once; every look-up after 500 ms.
        if (r.path.find("token") != std::string::npos || r.path.find("oauth") != std::string::npos)
          return testsupport::StubReply{
              200, R"({"access_token":"t","expires_in":3600,"token_type":"Bearer"})"};
        // An empty object, so what is measured is the waiting and not the reading of offers. Asked
        // one after another, ten networks would need at least 10 x 500 ms = 5 s; a time near a
        // single delay means they were asked side by side.
        return testsupport::StubReply{
            200, "{}", "application/json", {}, std::chrono::milliseconds(500)};
      });
    bases[keys[i]] = stubs[i].url();
  }
  testsupport::EndpointsEnv env(json{{"base", bases}}.dump());
  bench::BenchStore store("products-links");
  json apis = json::object();
  // The credentials follow each provider's own field list, so a new required field is filled
  // without a change here. "marketplace" is left out wherever it is listed; erasing a key that is
  // absent does nothing.
  for (const json& p : store.call("affiliate_providers", json::object())) {
    json creds = json::object();
    for (const json& f : p["fields"]) creds[f["key"].get<std::string>()] = "x1";
    creds.erase("marketplace");
    apis[p["id"].get<std::string>()] = creds;
  }
  const auto site_id = make_site(*store.db, {{"affiliate_apis", apis}});
  int round = 0;
  for (auto _ : state) {
    affiliate::mem_clear();
    // A new EAN each round, so no answer comes from the database cache.
    store.call("affiliate_find_links", {{"siteId", site_id}, {"ean", std::to_string(++round)}});
  }
}
// Real time, because the run mostly waits for answers, which CPU time would hardly show.
BENCHMARK(BM_FindLinksTenSlowNetworks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
