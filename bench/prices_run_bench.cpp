// The daily price run at a real user's scale: 1k, 3k and 10k tracked products (product articles
// with 3 EANs each, every EAN offered on 2 networks), forced, against loopback stubs that answer
// at once; cold (nothing cached, every price moved, so every article is pushed) and warm (every
// answer cached, nothing moved). Beside the wall time: the requests the stubs received, the
// connections they came on, the cache entries, the longest hold of the database lock as the run
// times it, the holds over 5 ms, and the longest wait of a probe thread for the lock. The slow
// variant answers every look-up after 2 ms, to see whether slow answers cause repeats.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "affiliate/api.h"
#include "bench_store.h"
#include "lock_probe.h"
#include "platform/secrets.h"
#include "prices/prices.h"
#include "support/endpoints_env.h"
#include "support/stub_server.h"

namespace {

using nlohmann::json;
constexpr auto kept = testsupport::StubServer::Connections::kept;
// With a charset the stub server sends the answer as it is: for a bare "application/json" it
// brotli-compresses every small answer, which cost more CPU than the whole run it serves.
constexpr const char* kJson = "application/json; charset=utf-8";

// The networks and the site, with a price that moves whenever `round` does.
struct Stubs {
  // Kept connections, as the networks' and sites' servers keep them.
  testsupport::StubServer impact{kept}, daisycon{kept}, site{kept};
  std::atomic<int> round{0};
  std::atomic<int> delay_ms{0};
  std::unique_ptr<testsupport::EndpointsEnv> env;

  Stubs() {
    impact.on("GET", "/Mediapartners/IR-1/Catalogs/ItemSearch", [this](const auto&) {
      return testsupport::StubReply{200,
                                    json{{"Items",
                                          {{{"Name", "T"},
                                            {"CurrentPrice", std::to_string(11 + round.load())},
                                            {"Currency", "EUR"},
                                            {"Url", "https://i"}}}}}
                                        .dump(),
                                    kJson,
                                    {},
                                    std::chrono::milliseconds(delay_ms.load())};
    });
    daisycon.on("GET", "/publishers/9/productfeeds/products", [this](const auto&) {
      return testsupport::StubReply{
          200,
          json{{"data", {{{"title", "T"}, {"price", 12 + round.load()}, {"link", "https://d"}}}}}
              .dump(),
          kJson,
          {},
          std::chrono::milliseconds(delay_ms.load())};
    });
    site.reply("POST", "/wp-json/quillory/v1/update-prices/*", 200, "{}", kJson);
    env = std::make_unique<testsupport::EndpointsEnv>(
        json{{"base", {{"impact", impact.url()}, {"daisycon", daisycon.url()}}}}.dump());
  }
  std::size_t requests() const {
    return impact.requests().size() + daisycon.requests().size() + site.requests().size();
  }
  std::array<std::size_t, 3> counts() const {
    return {impact.requests().size(), daisycon.requests().size(), site.requests().size()};
  }
  // The connections the requests since `from` came on (a connection is its client's port).
  std::size_t connections(const std::array<std::size_t, 3>& from) const {
    std::size_t n = 0, server = 0;
    for (const auto* stub : {&impact, &daisycon, &site}) {
      const auto all = stub->requests();
      std::set<int> ports;
      for (std::size_t i = from[server++]; i < all.size(); ++i) ports.insert(all[i].remote_port);
      n += ports.size();
    }
    return n;
  }
};

Stubs& stubs() {
  static Stubs s;
  return s;
}

// A store with `articles` published product articles of one site whose credentials are sealed,
// as the settings screen stores them.
struct PriceStore {
  bench::BenchStore store;
  explicit PriceStore(int articles) : store("prices-run-" + std::to_string(articles)) {
    // Every store opens its own key; these share one, so earlier stores' secrets stay readable.
    static bench::BenchStore keys("prices-run-key");
    secrets::init_with_key_file(keys.dir);
    const json settings = {
        {"affiliate_apis",
         {{"impact", {{"account_sid", "IR-1"}, {"auth_token", secrets::seal("impact-token-1")}}},
          {"daisycon",
           {{"username", "u"},
            {"password", secrets::seal("daisy-pass-1")},
            {"publisher_id", "9"}}}}}};
    auto lk = store.db->lock();
    db::Transaction tx(lk);
    lk->run(
        "INSERT INTO sites (name, domain, settings, wordpress_url, api_key) VALUES "
        "('S','s.test',?1,?2,?3)",
        {settings.dump(), stubs().site.url(), secrets::seal("site-key-123")});
    const auto site = lk->last_insert_id();
    // An article's text as the writer leaves it, about 20 KB.
    std::string content;
    while (content.size() < 20'000) content += "<p>A sentence about the product and its use.</p>";
    for (int i = 0; i < articles; ++i) {
      json links = json::object();
      for (int e = 0; e < 3; ++e)
        links[std::to_string(8710000000000 + i * 3 + e)] = {
            {"daisycon", {{"price", 10}, {"title", "T"}, {"currency", "EUR"}}},
            {"impact", {{"price", 10}, {"title", "T"}, {"currency", "EUR"}}}};
      lk->run(
          "INSERT INTO briefs (site_id, title, focus_keyword, article_type, status, brief_content) "
          "VALUES (?1,?2,?3,'product','published',?4)",
          {site, "Product " + std::to_string(i), "product " + std::to_string(i),
           json{{"affiliate_links", links}, {"product_names", {"P"}}}.dump()});
      const auto brief = lk->last_insert_id();
      lk->run(
          "INSERT INTO articles (site_id, brief_id, title, content, status, article_type, "
          "wordpress_post_id) VALUES (?1,?2,?3,?4,'published','product',?5)",
          {site, brief, "Product " + std::to_string(i), content, std::to_string(1000 + i)});
      lk->run("UPDATE briefs SET article_id=?1 WHERE id=?2", {lk->last_insert_id(), brief});
    }
    tx.commit();
    // The fill's pages go to the database file now, not inside the first commit of a run.
    lk->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
};

PriceStore& store_of(int articles) {
  static std::map<int, std::unique_ptr<PriceStore>> stores;
  auto& s = stores[articles];
  if (!s) s = std::make_unique<PriceStore>(articles);
  return *s;
}

enum Mode { cold = 0, warm = 1, slow_cold = 2 };

// Arguments: product articles (a third of the tracked products), mode.
void BM_PriceRun(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  const auto mode = static_cast<Mode>(state.range(1));
  PriceStore& ps = store_of(articles);
  Stubs& s = stubs();
  double requests = 0, connections = 0, longest_ms = 0, updated = 0, failed = 0, hold_ms = 0,
         holds_over_5ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    affiliate::mem_clear();
    s.delay_ms = mode == slow_cold ? 2 : 0;
    if (mode == warm) {
      ++s.round;
      prices::update_due_prices(*ps.store.db, true);  // fills the cache at the new price
    }
    ++s.round;  // a cold run sees every price move; a warm one is served the cached prices
    const std::size_t before = s.requests();
    const auto counts_before = s.counts();
    state.ResumeTiming();
    std::chrono::steady_clock::duration longest_hold{0};
    int long_holds = 0;
    prices::run_seams().held = [&](std::chrono::steady_clock::duration d) {
      longest_hold = std::max(longest_hold, d);
      if (d > std::chrono::milliseconds(5)) ++long_holds;
    };
    bench::LockProbe probe(*ps.store.db);
    auto summary = prices::update_due_prices(*ps.store.db, true);
    state.PauseTiming();
    prices::run_seams().held = nullptr;
    hold_ms = std::max(hold_ms, std::chrono::duration<double, std::milli>(longest_hold).count());
    holds_over_5ms = long_holds;
    requests = static_cast<double>(s.requests() - before);
    connections = static_cast<double>(s.connections(counts_before));
    longest_ms = std::max(longest_ms, probe.longest_ms());
    updated = summary.updated;
    failed = summary.failed + summary.skipped;
    state.ResumeTiming();
  }
  state.counters["products"] = articles * 3;
  state.counters["updated"] = updated;
  state.counters["failed_or_skipped"] = failed;
  state.counters["requests"] = requests;
  state.counters["connections"] = connections;
  state.counters["cache_entries"] = static_cast<double>(affiliate::mem_size());
  state.counters["longest_hold_ms"] = hold_ms;
  state.counters["holds_over_5ms"] = holds_over_5ms;
  state.counters["longest_lock_wait_ms"] = longest_ms;
}
BENCHMARK(BM_PriceRun)
    ->ArgsProduct({{334, 1000, 3334}, {cold, warm}})
    ->Args({334, slow_cold})
    ->Args({1000, slow_cold})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
