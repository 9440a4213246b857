// One generation pass's own overhead (settings, pipeline, storing, the seven checks, the review
// decision) with a model stub on 127.0.0.1 that answers at once.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "app/setup.h"
#include "lifecycle/generation.h"
#include "lifecycle/lifecycle_fixture.h"

namespace {

using json = nlohmann::json;

using lifecycletest::openai_reply;
using lifecycletest::prose;

// Setup runs once, outside the timed loop: a temporary home, a stub that sends the same article
// every time, and a site with its settings and pipeline. Each round then stores a new brief and
// runs one pass on it.
void BM_GenerationPass(benchmark::State& state) {
  // Declared first so that it is destroyed last, after the database and the stub.
  testsupport::TempDir home;
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  ::setenv("HOME", home.path().c_str(), 1);
  command::App app;
  // Runs after the two environment variables are set, so a path looked up through them falls
  // inside the temporary directory.
  db::DbPtr db = app::setup(app);

  testsupport::StubServer stub;
  json article = {
      {"title", "Best tents"},
      {"content", "<h2>Intro</h2><p>" + prose(static_cast<std::size_t>(state.range(0))) + "</p>"},
      {"meta_title", "Best tents guide"},
      {"meta_description", "All about tents."}};
  stub.reply("POST", "/v1/chat/completions", openai_reply(article));

  std::int64_t site = 0;
  {
    auto lk = db->lock();
    lk->run("INSERT INTO sites (name) VALUES ('Bench')");
    site = lk->last_insert_id();
    for (auto [k, v] : {std::pair<std::string, std::string>{"text_provider", "openai"},
                        {"openai_api_key", "sk-bench"},
                        {"openai_base_url", stub.url()}})
      lk->run("INSERT INTO settings (key,value) VALUES (?1,?2)", {k, v});
    // A single enabled write step is the whole pipeline.
    json steps = json::array({{{"id", "write"},
                               {"type", "write"},
                               {"label", "Write"},
                               {"enabled", true},
                               {"config", json::object()}}});
    lk->run("INSERT INTO pipelines (kind, site_id, steps) VALUES ('article',?1,?2)",
            {site, steps.dump()});
  }
  for (auto _ : state) {
    // The insert is timed with the pass, and the inner block releases the lock before
    // generate_with is called.
    std::int64_t brief = 0;
    {
      auto lk = db->lock();
      lk->run(
          "INSERT INTO briefs (site_id, title, focus_keyword) VALUES (?1,'Best tents','best "
          "tents')",
          {site});
      brief = lk->last_insert_id();
    }
    benchmark::DoNotOptimize(pipeline::generate_with(db, brief));
  }
}
BENCHMARK(BM_GenerationPass)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
