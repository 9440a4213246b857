// Record commands on a large store, and one serve-mode round trip.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/registry.h"
#include "app/serve.h"
#include "command/table.h"
#include "platform/secrets.h"
#include "store/open.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Store {
  fs::path dir;
  command::App app;
  db::DbPtr db;
  Store() {
    dir = fs::temp_directory_path() / ("quillory-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    db = db::open_database(dir);
    secrets::init_with_key_file(dir);
  }
  ~Store() { fs::remove_all(dir); }
  json call(const std::string& name, json args) {
    auto a = app::command_table().call(command::Ctx{app, db}, name, std::move(args));
    if (!a.ok) throw std::runtime_error(a.value.dump());
    return a.value;
  }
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
  for (int i = 0; i < 20; ++i) s.add_lines(5000, i * 5000);
  {
    auto lk = s.db->lock();
    lk->run("UPDATE briefs SET scheduled_at='2026-06-01T09:00:00+00:00' WHERE id % 3 = 0");
  }
  for (auto _ : state) {
    auto rows = s.call("list_briefs", json::object());
    benchmark::DoNotOptimize(rows);
  }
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

void BM_ServeRoundTrip(benchmark::State& state) {
  Store s;
  s.call("save_site", {{"site", {{"name", "Bench"}}}});
  app::ServeMode serve(s.app, s.db, app::command_table());
  serve.bind(0);
  std::thread t([&] { serve.listen(); });
  httplib::Client c("127.0.0.1", serve.port());
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  httplib::Headers h = {{"Authorization", "Bearer " + serve.token()}};
  for (auto _ : state) {
    auto r = c.Post("/invoke/list_sites", h, "{}", "application/json");
    if (!r || r->status != 200) state.SkipWithError("request failed");
  }
  serve.stop();
  t.join();
}
BENCHMARK(BM_ServeRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
