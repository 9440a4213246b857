// Reading a review page must stay linear on large and hostile pages: html_to_text on realistic
// pages of 1 and 5 MB, and on pages of unclosed <nav openers, whose every opener would
// otherwise look for a closing tag to the end of the page.
#include <benchmark/benchmark.h>

#include <string>

#include "products/product.h"

namespace {

std::string realistic(std::size_t bytes) {
  const std::string block =
      "<div class=\"review\"><h2>Airfryer test</h2><p>The basket holds 6.2&nbsp;l &amp; the "
      "fan stays quiet. Read our <a href=\"/verdict\">verdict</a>.</p><script>track('x');"
      "</script><style>.review{margin:0}</style><nav><a href=/>Home</a></nav><aside>Ad</aside>"
      "</div>\n";
  std::string page = "<html><head><title>Review</title></head><body><header>Site</header>";
  while (page.size() < bytes) page += block;
  return page + "<footer>Copyright</footer></body></html>";
}

std::string unclosed_navs(std::size_t openers) {
  std::string page = "<html><body>";
  for (std::size_t i = 0; i < openers; ++i)
    page += "<nav class=\"menu\"><p>item " + std::to_string(i) + "</p>";
  return page + "</body></html>";
}

void BM_HtmlToTextRealistic(benchmark::State& state) {
  const std::string page = realistic(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(product::html_to_text(page, 2500));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HtmlToTextRealistic)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Complexity();

void BM_HtmlToTextUnclosedNav(benchmark::State& state) {
  const std::string page = unclosed_navs(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(product::html_to_text(page, 2500));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HtmlToTextUnclosedNav)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
