// Record commands on a large store, and one serve-mode round trip.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/serve.h"
#include "bench_store.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Store : bench::BenchStore {
  Store() : BenchStore("bench") {}
  // Numbers the keywords from offset, so add_lines(3, 10) sends keyword 10, 11 and 12. Batches
  // stay distinct only while callers advance the offset by n. The briefs go to site 1, so a site
  // has to be saved first.
  void add_lines(int n, int offset) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "keyword " + std::to_string(offset + i) + " | Title\n";
    call("add_briefs", {{"siteId", 1},
                        {"lines", lines},
                        {"articleType", "general"},
                        {"contentIntent", "informational"},
                        {"schedule", false}});
  }
};

// The store keeps growing while the loop runs: each pass adds to the briefs of the passes before
// it. The third pass, for example, sends keywords 10000 to 14999.
void BM_AddBriefs5000(benchmark::State& state) {
  Store s;
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  int offset = 0;
  for (auto _ : state) {
    s.add_lines(5000, offset);
    offset += 5000;
  }
}
BENCHMARK(BM_AddBriefs5000)->Unit(benchmark::kMillisecond);

void BM_ListBriefs100k(benchmark::State& state) {
  Store s;
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  // 20 batches of 5,000 make the 100,000 briefs, all inserted before the timed loop starts.
  for (int i = 0; i < 20; ++i) s.add_lines(5000, i * 5000);
  {
    // The enclosing block releases the database lock before the timed commands run.
    auto lk = s.db->lock();
    lk->run("UPDATE briefs SET scheduled_at='2026-06-01T09:00:00+00:00' WHERE id % 3 = 0");
  }
  for (auto _ : state) {
    auto rows = s.call("list_briefs", json::object());
    benchmark::DoNotOptimize(rows);
  }
  // A fixed figure for the report, not a count taken from the answers.
  state.counters["rows"] = 500;
}
BENCHMARK(BM_ListBriefs100k)->Unit(benchmark::kMillisecond);

void BM_ListBriefsSearch100k(benchmark::State& state) {
  Store s;
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  for (int i = 0; i < 20; ++i) s.add_lines(5000, i * 5000);
  for (auto _ : state) {
    auto rows = s.call("list_briefs", {{"status", "pending"}, {"siteId", 1}, {"search", "99"}});
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ListBriefsSearch100k)->Unit(benchmark::kMillisecond);

// Every command that only reads, on a store at a user's scale (20 sites, 10,000 articles with 5
// quality rows each): those that stay near a millisecond are answered on serve mode's network
// threads, the others on a worker (goal for list_articles: under 60 ms).
struct ReadAtScale {
  // Tells apart entries that run the same command with different arguments, as list_briefs and
  // list_briefs_search do.
  const char* label;
  const char* command;
  const char* args;
};
constexpr ReadAtScale kReadsAtScale[] = {
    {"list_sites", "list_sites", "{}"},
    {"get_settings", "get_settings", "{}"},
    {"content_languages", "content_languages", "{}"},
    {"list_briefs", "list_briefs", "{}"},
    {"list_briefs_search", "list_briefs", R"({"status":"done","siteId":3,"search":"99"})"},
    {"get_brief", "get_brief", R"({"id":5000})"},
    {"list_articles", "list_articles", "{}"},
    {"get_article", "get_article", R"({"id":5000})"},
    {"get_quality", "get_quality", R"({"id":5000})"},
    {"list_logs", "list_logs", "{}"},
};

// Filled once for all of them.
struct UserScaleStore : bench::BenchStore {
  UserScaleStore() : BenchStore("user-scale") { bench::fill_user_store(*db); }
};

void BM_ReadAtUserScale(benchmark::State& state, ReadAtScale read) {
  // The library may call this function several times per benchmark. A static store is filled on
  // the first call and then shared by every registered read, so these commands must leave its data
  // as it is.
  static UserScaleStore s;
  const json args = json::parse(read.args);
  for (auto _ : state) {
    auto out = s.call(read.command, args);
    benchmark::DoNotOptimize(out);
  }
}
// The lambda runs during static initialisation, so the reads are registered before main starts.
// The bool exists only to give that call a place.
const bool kReadsRegistered = [] {
  for (const auto& r : kReadsAtScale)
    benchmark::RegisterBenchmark((std::string("BM_ReadAtUserScale/") + r.label).c_str(),
                                 BM_ReadAtUserScale, r)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

void BM_ServeRoundTrip(benchmark::State& state) {
  Store s;
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  app::ServeMode serve(s.app, s.db, app::command_table());
  // Binding comes before the thread starts because the client needs the port. Port 0 lets the
  // system pick a free one, which serve.port() then reports.
  serve.bind(0);
  std::thread t([&] { serve.listen(); });
  httplib::Client c("127.0.0.1", serve.port());
  // One connection serves all the requests, so connecting is not part of each measured round trip.
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  httplib::Headers h = {{"Authorization", "Bearer " + serve.token()}};
  for (auto _ : state) {
    auto r = c.Post("/invoke/list_sites", h, "{}", "application/json");
    // A missing response is tested first, since r has no status to read then.
    if (!r || r->status != 200) state.SkipWithError("request failed");
  }
  // The stop has to precede the join, which waits for listen() to return.
  serve.stop();
  t.join();
}
BENCHMARK(BM_ServeRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

// update_article with n nested <div>s while another thread reads the settings: the sanitiser and
// the quality checks run outside the database lock, so the read waits for neither (goals at
// 80,000: the update under 1 s, the read under 50 ms).
void BM_UpdateArticleDeepNesting(benchmark::State& state) {
  app::install_services();
  Store s;
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  {
    auto lk = s.db->lock();
    // The first row of the empty table gets id 1, the id that the update below names.
    lk->run("INSERT INTO articles (site_id, title, slug, content) VALUES (1, 't', 't', '')");
  }
  std::string divs;
  for (int64_t i = 0; i < state.range(0); ++i) divs += "<div>";
  const json args = {{"article", {{"id", 1}, {"content", divs + "x"}}}};
  double slowest_read = 0;
  for (auto _ : state) {
    // The reader loops until this flag is set, so it must be set before the join. Only the reader
    // writes slowest_read while it runs; the join makes the value readable here.
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done) {
        auto t0 = std::chrono::steady_clock::now();
        s.call("get_settings", json::object());
        slowest_read = std::max(slowest_read, std::chrono::duration<double, std::milli>(
                                                  std::chrono::steady_clock::now() - t0)
                                                  .count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a client, not a spin
      }
    });
    s.call("update_article", args);
    done = true;
    reader.join();
  }
  state.counters["slowest_get_settings_ms"] = slowest_read;
}
// Wall-clock time is reported, so time spent waiting counts as well as this thread's CPU time.
BENCHMARK(BM_UpdateArticleDeepNesting)
    ->Arg(8'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
