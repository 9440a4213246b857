// Reading a website must stay linear on large and hostile pages: page_text on a realistic page
// of 1 to 5 MB and on pages full of unclosed <svg openers, classify_platform on a 5 MB body.
#include <benchmark/benchmark.h>

#include <string>

#include "onboarding/site_setup.h"

namespace {

// A page of ordinary markup: paragraphs, links, scripts and styles, about `bytes` long.
std::string realistic(std::size_t bytes) {
  const std::string block =
      "<div class=\"post\"><h2>Tents for the family</h2><p>A good tent keeps you dry &amp; warm. "
      "Read our <a href=\"/guide\">guide</a> before you buy.</p><script>track('x');</script>"
      "<style>.post{margin:0}</style><nav><a href=/>Home</a></nav></div>\n";
  std::string page =
      "<html><head><title>Shop</title><meta name=\"description\" "
      "content=\"Tents and more\"></head><body>";
  while (page.size() < bytes) page += block;
  return page + "</body></html>";
}

std::string unclosed_svgs(std::size_t openers) {
  std::string page = "<html><body>";
  for (std::size_t i = 0; i < openers; ++i)
    page += "<svg width=\"10\"><p>text " + std::to_string(i) + "</p>";
  return page + "</body></html>";
}

void BM_PageTextRealistic(benchmark::State& state) {
  const std::string page = realistic(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(site_setup::page_text(page));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PageTextRealistic)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PageTextUnclosedSvg(benchmark::State& state) {
  const std::string page = unclosed_svgs(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(site_setup::page_text(page));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PageTextUnclosedSvg)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_ClassifyPlatform(benchmark::State& state) {
  const std::string page = realistic(static_cast<std::size_t>(state.range(0)) << 20);
  const platform::http::Pairs headers = {{"set-cookie", "session=1"}, {"link", "</x>"}};
  for (auto _ : state) benchmark::DoNotOptimize(site_setup::classify_platform(page, headers));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ClassifyPlatform)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
