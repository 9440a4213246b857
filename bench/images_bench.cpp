// The text work of placing article images on a large article, and downloading a 10 MB image
// as the featured image. Peak memory counts what operator new and SQLite hold on every thread
// but the stub server's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench_store.h"
#include "images/media.h"
#include "peak_memory.h"
#include "support/stub_server.h"

namespace {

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
  // A JPEG's leading bytes: the download refuses anything that is not an image.
  std::string image = "\xFF\xD8\xFF" + std::string(10 * 1024 * 1024 - 3, '\xAB');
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
