// The text work of placing article images on a large article, and downloading a 10 MB image
// as the featured image. Peak memory counts what operator new and SQLite hold on every thread
// but the stub server's.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench_store.h"
#include "images/media.h"
#include "support/stub_server.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
thread_local bool t_untracked = false;

void* tracked_alloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (!t_untracked) {
    std::size_t live = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
  }
  return p;
}

void tracked_free(void* p) {
  if (!p) return;
  if (!t_untracked) {
    // Blocks allocated before tracking began (or on an untracked thread) never go below zero.
    std::size_t size = malloc_usable_size(p), live = g_live.load();
    while (!g_live.compare_exchange_weak(live, live > size ? live - size : 0)) {
    }
  }
  std::free(p);
}

void reset_peak() {
  g_peak = g_live.load();
}

// SQLite's allocations go through the same counters.
void* sqlite_malloc(int n) {
  try {
    return tracked_alloc(static_cast<std::size_t>(n));
  } catch (...) {
    return nullptr;
  }
}
void sqlite_free(void* p) {
  tracked_free(p);
}
void* sqlite_realloc(void* p, int n) {
  void* q = sqlite_malloc(n);
  if (q && p) {
    std::memcpy(q, p, std::min(malloc_usable_size(p), static_cast<std::size_t>(n)));
    tracked_free(p);
  }
  return q;
}
int sqlite_size(void* p) {
  return static_cast<int>(malloc_usable_size(p));
}
int sqlite_roundup(int n) {
  return (n + 7) & ~7;
}
int sqlite_init(void*) {
  return SQLITE_OK;
}
void sqlite_shutdown(void*) {}
const bool g_sqlite_tracked = [] {
  static const sqlite3_mem_methods methods = {sqlite_malloc,   sqlite_free,    sqlite_realloc,
                                              sqlite_size,     sqlite_roundup, sqlite_init,
                                              sqlite_shutdown, nullptr};
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}();

// A 30 KB article whose first three sections already hold 500 KB data-URI figures.
std::string big_article() {
  std::string data = "data:image/jpeg;base64," + std::string(500 * 1024, 'Q');
  std::string html;
  for (int s = 0; s < 12; ++s) {
    html += "<h2>Section " + std::to_string(s) + "</h2>";
    if (s < 3) html += media::figure_html(data, "old", "caption");
    while (html.size() < static_cast<std::size_t>((s + 1) * 2500) + (s < 3 ? 0 : 3 * data.size()))
      html += "<p>Tents keep campers dry when rain falls overnight in the hills.</p>";
  }
  html += "<h2>FAQ</h2><p>Questions.</p><h2>Conclusion</h2><p>The end.</p>";
  return html;
}

void BM_PlaceBodyImages(benchmark::State& state) {
  const std::string html = big_article();
  std::vector<media::ImageAsset> body;
  for (int i = 0; i < 3; ++i)
    body.push_back(
        media::asset_from_src("https://img.test/" + std::to_string(i) + ".jpg", "alt", "caption"));
  for (auto _ : state) {
    std::string out = media::place_figures(html, body);
    benchmark::DoNotOptimize(media::count_img_tags(out));
  }
  state.counters["article_bytes"] = static_cast<double>(html.size());
}
BENCHMARK(BM_PlaceBodyImages)->Unit(benchmark::kMillisecond);

struct Host {
  testsupport::StubServer server;
  std::string image = std::string(10 * 1024 * 1024, '\xAB');
  Host() {
    server.on("GET", "/big.jpg", [this](const testsupport::RecordedRequest&) {
      t_untracked = true;  // the stub's copies of the image are not the client's memory
      return testsupport::StubReply{200, image, "image/jpeg"};
    });
  }
};

void BM_DownloadAsDataUri(benchmark::State& state) {
  static Host host;
  const std::string url = host.server.url() + "/big.jpg";
  std::size_t peak = 0;
  for (auto _ : state) {
    reset_peak();
    std::size_t before = g_live.load();
    auto uri = media::fetch_image_as_data_uri(url);
    if (!uri) state.SkipWithError("download failed");
    peak = std::max(peak, g_peak.load() - before);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["peak_x_image"] =
      static_cast<double>(peak) / static_cast<double>(host.image.size());
}
BENCHMARK(BM_DownloadAsDataUri)->Unit(benchmark::kMillisecond);

void BM_SetFeaturedImageCommand(benchmark::State& state) {
  static Host host;
  bench::BenchStore store("images");
  std::int64_t article = 0;
  {
    auto lk = store.db->lock();
    lk->run("INSERT INTO sites (name) VALUES ('Site')");
    lk->run("INSERT INTO articles (site_id, title) VALUES (?1, 'Tents')", {lk->last_insert_id()});
    article = lk->last_insert_id();
  }
  const nlohmann::json args = {{"articleId", article}, {"url", host.server.url() + "/big.jpg"}};
  std::size_t peak = 0;
  for (auto _ : state) {
    reset_peak();
    std::size_t before = g_live.load();
    store.call("set_featured_image", args);
    peak = std::max(peak, g_peak.load() - before);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["peak_x_image"] =
      static_cast<double>(peak) / static_cast<double>(host.image.size());
  if (!g_sqlite_tracked) state.SkipWithError("SQLite's allocator could not be counted");
}
BENCHMARK(BM_SetFeaturedImageCommand)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t n) {
  return tracked_alloc(n);
}
void* operator new[](std::size_t n) {
  return tracked_alloc(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return tracked_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return tracked_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  tracked_free(p);
}
void operator delete[](void* p) noexcept {
  tracked_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  tracked_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  tracked_free(p);
}
