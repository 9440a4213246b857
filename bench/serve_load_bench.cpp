// Serve mode under load: 32 clients of mixed commands at once (goal: at least 6,000 commands/s,
// p99 under 15 ms), and check_quality of a 3,000-word article through the front door (goal:
// under 2 ms). A write and a page beside clients that list 10,000 articles without pause answer
// as they do with no list running (goal: under 3 ms). The server runs in this process on a
// store in a fresh folder.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "app/serve.h"
#include "bench_store.h"

using nlohmann::json;

namespace {

struct Served : bench::BenchStore {
  app::ServeMode serve{app, db, app::command_table()};
  std::thread thread;
  Served() : BenchStore("serve-load") {
    call("save_site", {{"site", {{"name", "Bench"}, {"language", "en"}}}});
    serve.bind(0);
    thread = std::thread([this] { serve.listen(); });
  }
  ~Served() {
    serve.stop();
    thread.join();
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", serve.port());
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    return c;
  }
};

// Each client runs kPerClient commands: mostly the reads of the first screens, one write in five.
void BM_ServeMixedCommands32Clients(benchmark::State& state) {
  constexpr int kClients = 32, kPerClient = 250;
  Served s;
  s.call("add_briefs", {{"siteId", 1},
                        {"lines", "alpha\nbeta\ngamma"},
                        {"articleType", "general"},
                        {"contentIntent", "informational"},
                        {"schedule", false}});
  const httplib::Headers h = {{"Authorization", "Bearer " + s.serve.token()}};
  std::vector<double> latencies;
  double seconds = 0;
  long commands = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> per(kClients);
    std::vector<std::thread> clients;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kClients; ++k)
      clients.emplace_back([&, k] {
        auto c = s.client();
        for (int i = 0; i < kPerClient; ++i) {
          std::string cmd, body = "{}";
          switch (i % 5) {
            case 0:
              cmd = "list_sites";
              break;
            case 1:
              cmd = "get_settings";
              break;
            case 2:
              cmd = "list_briefs";
              break;
            case 3:
              cmd = "list_articles";
              break;
            default:
              cmd = "save_settings";
              body = json{{"values", {{"bench_client_" + std::to_string(k), std::to_string(i)}}}}
                         .dump();
          }
          auto t0 = std::chrono::steady_clock::now();
          auto r = c.Post("/invoke/" + cmd, h, body, "application/json");
          auto t1 = std::chrono::steady_clock::now();
          if (!r || r->status != 200) continue;
          per[k].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
      });
    for (auto& t : clients) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& l : per) {
      commands += static_cast<long>(l.size());
      latencies.insert(latencies.end(), l.begin(), l.end());
    }
  }
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
  };
  state.counters["commands_per_s"] = seconds > 0 ? commands / seconds : 0;
  state.counters["p50_ms"] = pct(0.50);
  state.counters["p99_ms"] = pct(0.99);
  state.counters["failed"] =
      static_cast<double>(state.iterations() * kClients * kPerClient - commands);
}
BENCHMARK(BM_ServeMixedCommands32Clients)->Unit(benchmark::kMillisecond)->UseRealTime();

// Latencies of `tries` calls of `once`, `gap` apart, while `listers` clients list the articles
// of a store at a user's scale without pause; sorted, in milliseconds.
template <class Once>
std::vector<double> beside_listers(Served& s, int listers, int tries, Once once) {
  const httplib::Headers h = {{"Authorization", "Bearer " + s.serve.token()}};
  std::atomic<bool> done{false};
  std::atomic<int> lists{0};
  std::vector<std::thread> clients;
  for (int k = 0; k < listers; ++k)
    clients.emplace_back([&] {
      auto c = s.client();
      while (!done)
        if (auto r = c.Post("/invoke/list_articles", h, "{}", "application/json");
            r && r->status == 200)
          ++lists;
    });
  while (listers > 0 && lists == 0) std::this_thread::yield();
  std::vector<double> ms;
  for (int i = 0; i < tries; ++i) {
    // A gap that is no multiple of a list's time lands each call at another point of one.
    std::this_thread::sleep_for(std::chrono::milliseconds(7 + 13 * (i % 5)));
    auto t0 = std::chrono::steady_clock::now();
    if (once(h))
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  done = true;
  for (auto& t : clients) t.join();
  std::sort(ms.begin(), ms.end());
  return ms;
}

double at(const std::vector<double>& sorted, double p) {
  return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(p * (sorted.size() - 1))];
}

struct ServedAtUserScale : Served {
  ServedAtUserScale() { bench::fill_user_store(*db); }
};

// A write, each on a new connection, while one client lists 10,000 articles without pause, and
// the same writes with no list running.
void BM_ServeWriteWhileListing(benchmark::State& state) {
  ServedAtUserScale s;
  int n = 0;
  auto write = [&](const httplib::Headers& h) {
    auto c = s.client();
    auto r =
        c.Post("/invoke/save_settings", h,
               json{{"values", {{"bench_write", std::to_string(++n)}}}}.dump(), "application/json");
    return r && r->status == 200;
  };
  for (auto _ : state) {
    auto alone = beside_listers(s, 0, 16, write);
    auto listing = beside_listers(s, 1, 16, write);
    state.counters["alone_p50_ms"] = at(alone, 0.5);
    state.counters["alone_max_ms"] = at(alone, 1);
    state.counters["write_p50_ms"] = at(listing, 0.5);
    state.counters["write_max_ms"] = at(listing, 1);
  }
}
BENCHMARK(BM_ServeWriteWhileListing)->Unit(benchmark::kMillisecond)->Iterations(1);

// GET /, each on a new connection, beside four clients that list 10,000 articles without pause.
void BM_ServePageBesideListing(benchmark::State& state) {
  ServedAtUserScale s;
  auto page = [&](const httplib::Headers&) {
    auto c = s.client();
    auto r = c.Get("/");
    return r && r->status == 200;
  };
  for (auto _ : state) {
    auto ms = beside_listers(s, 4, 50, page);
    state.counters["page_p50_ms"] = at(ms, 0.5);
    state.counters["page_p90_ms"] = at(ms, 0.9);
    state.counters["page_max_ms"] = at(ms, 1);
  }
}
BENCHMARK(BM_ServePageBesideListing)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 3,000-word article in the shape of the generated ones.
std::string article_3000_words() {
  static const char* const kWords[] = {"fiets", "kopen", "gids", "frame",   "maat", "accu",
                                       "prijs", "test",  "stad", "comfort", "rit",  "keuze"};
  std::string html;
  int word = 0;
  for (int section = 0; word < 3000; ++section) {
    html += "<h2>Fiets kopen deel " + std::to_string(section) + "</h2>";
    for (int p = 0; p < 3; ++p) {
      html += "<p>";
      for (int i = 0; i < 40; ++i, ++word) html += std::string(kWords[word % 12]) + " ";
      html += "<a href=\"/gids\">onze gids</a>.</p>";
    }
    html += "<ul><li>Let op de framemaat</li><li>Probeer een proefrit</li></ul>";
  }
  return html;
}

void BM_ServeCheckQuality3000Words(benchmark::State& state) {
  Served s;
  {
    auto lk = s.db->lock();
    lk->run(
        "INSERT INTO articles (site_id, title, slug, content, meta_title, meta_description, "
        "focus_keyword) VALUES (1, 'Fiets kopen: de gids', 'fiets-kopen', ?1, 'Fiets kopen', "
        "'Alles over een fiets kopen.', 'fiets kopen')",
        {article_3000_words()});
  }
  auto c = s.client();
  const httplib::Headers h = {{"Authorization", "Bearer " + s.serve.token()}};
  for (auto _ : state) {
    auto r = c.Post("/invoke/check_quality", h, R"({"id":1})", "application/json");
    if (!r || r->status != 200) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_ServeCheckQuality3000Words)->Unit(benchmark::kMillisecond);

}  // namespace
