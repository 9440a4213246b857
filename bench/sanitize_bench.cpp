// Sanitising a long article: every generated article passes the sanitiser before it is stored.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "html/prepass.h"
#include "html/sanitize.h"
#include "platform/error.h"

namespace {

// A 10,000-word article shaped like the generated ones: headings, paragraphs with links and
// placeholders, lists, tables, figures, a featured snippet and FAQ microdata. With `hostile`,
// every section also carries what the sanitiser removes.
std::string article(bool hostile) {
  static const char* const kWords[] = {
      "tent",   "family", "camping", "weather", "ground", "sleeping", "weight", "price",
      "guide",  "choose", "season",  "porch",   "poles",  "fabric",   "water",  "wind",
      "simple", "larger", "lighter", "sturdy",  "quick",  "comfort",  "night",  "summer"};
  size_t word = 0;
  auto words = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      s += kWords[word++ % (sizeof kWords / sizeof *kWords)];
    }
    return s;
  };

  std::string html =
      "<div class=\"featured-snippet\"><p><strong>In short:</strong> " + words(40) + "</p></div>\n";
  for (int section = 0; word < 8900; ++section) {
    html += "<h2 id=\"section-" + std::to_string(section) + "\">" + words(6) + "</h2>\n";
    if (hostile) html += "<script>track(" + std::to_string(section) + ")</script>\n";
    for (int p = 0; p < 4; ++p) {
      html += hostile ? "<p onclick=\"steal()\">" : "<p>";
      html += words(30) + " <a href=\"/gear/item-" + std::to_string(p) + "/\">" + words(3) +
              "</a> " + words(25) + " [INTERNAL_LINK: " + words(2) + " | " + words(1) + "-" +
              words(1) + "] <strong>" + words(4) + "</strong> &amp; <em>" + words(3) + "</em> " +
              words(20) + ".</p>\n";
    }
    html += "<ul>\n";
    for (int li = 0; li < 5; ++li) html += "  <li>" + words(8) + "</li>\n";
    html += "</ul>\n";
    if (section % 2 == 0) {
      html += "<figure class=\"wp-block-image\"><img src=\"https://cdn.example.com/img/" +
              std::to_string(section) + ".jpg\" alt=\"" + words(5) +
              "\" width=800 height=\"533\" loading=\"lazy\"" +
              (hostile ? " onerror=\"steal()\"" : "") + " /><figcaption>" + words(8) +
              "</figcaption></figure>\n";
    }
    if (section % 3 == 0) {
      html +=
          "<table class=\"comparison\">\n<thead><tr><th>Model</th><th>Weight</th><th>Price"
          "</th></tr></thead>\n<tbody>\n";
      for (int row = 0; row < 6; ++row)
        html += "<tr><td>" + words(3) + "</td><td>" + std::to_string(row + 4) +
                " kg</td><td>&euro; " + std::to_string(199 + row * 50) + "</td></tr>\n";
      html += "</tbody>\n</table>\n";
    }
    if (section % 4 == 1) html += "[PRODUCT_BLOCK: " + std::to_string(100 + section) + "]\n";
    if (hostile && section % 4 == 2)
      html += "<a href=\"javascript:steal()\">" + words(2) + "</a><iframe src=\"x\"></iframe>\n";
  }
  html += "<div itemscope itemtype=\"https://schema.org/FAQPage\">\n";
  for (int q = 0; q < 8; ++q) {
    html +=
        "<div itemscope itemprop=\"mainEntity\" itemtype=\"https://schema.org/Question\">\n"
        "<h3 itemprop=\"name\">" +
        words(8) +
        "?</h3>\n<div itemscope itemprop=\"acceptedAnswer\" "
        "itemtype=\"https://schema.org/Answer\">\n<p itemprop=\"text\">" +
        words(60) + "</p>\n</div>\n</div>\n";
  }
  html += "</div>\n";
  return html;  // about 10,070 words, 83 kB
}

// Input refused as too costly to parse counts in `refused`.
void run(benchmark::State& state, const std::string& html) {
  int64_t refused = 0;
  for (auto _ : state) {
    try {
      std::string out = sanitize::article_html(html);
      benchmark::DoNotOptimize(out.data());
    } catch (const Error&) {
      ++refused;
    }
  }
  state.counters["refused"] = static_cast<double>(refused);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(html.size()));
  state.counters["input_bytes"] = static_cast<double>(html.size());
}

void BM_SanitizeCleanArticle(benchmark::State& state) {
  static const std::string html = article(false);
  run(state, html);
}
BENCHMARK(BM_SanitizeCleanArticle)->Unit(benchmark::kMillisecond);

void BM_SanitizeHostileArticle(benchmark::State& state) {
  static const std::string html = article(true);
  run(state, html);
}
BENCHMARK(BM_SanitizeHostileArticle)->Unit(benchmark::kMillisecond);

// Valid paragraphs whose end tags are left out ("<p>a"), the shape that holds the parser's memory
// the most, at 64 KB and 4 MB: what a byte costs should not grow with the input. Release build,
// CPU time, December 2026, 8 cores at load 0.9-1.2, rounds side by side with the build before
// (62ea8bf, whose arena reused nothing and whose clock refused 4 MB in 8 of 14 runs at rest):
// before 476-645 ns a byte at 64 KB and 468-604 ns at 4 MB where it stored it; now 148-157 ns at
// 64 KB and 144-152 ns at 4 MB. Plain gumbo with malloc at the same load: 110 and 207 ns.
void BM_SanitizeOmittedEndTags(benchmark::State& state) {
  std::string html;
  while (html.size() < static_cast<size_t>(state.range(0))) html += "<p>a";
  run(state, html);
}
BENCHMARK(BM_SanitizeOmittedEndTags)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// A list of n bytes of links, "<li><a href=...>Product N</a></li>": each link closes, and leaves
// the tree builder's list of formatting elements, so its count grows with the links, not their
// square. Release build, CPU time of the sanitising thread, December 2026, 8 cores at load 31-32,
// side by side with the build before (9331ab4, whose count kept the closed links): before refused
// "too complex" in 0.11 s at 1.15 MB, 0.16 s at 2 MB and 0.73 s at 5.5 MB; now stored whole in
// 0.26, 0.31 and 1.24 s, at 12.4 steps a byte of the 128 allowed.
void BM_SanitizeLinkList(benchmark::State& state) {
  std::string html = "<p>Een overzicht.<ul>";
  for (int i = 0; html.size() < static_cast<size_t>(state.range(0)); ++i)
    html += "<li><a href=\"/product/" + std::to_string(i) + "\">Product " + std::to_string(i) +
            "</a></li>";
  html += "</ul>";
  run(state, html);
}
BENCHMARK(BM_SanitizeLinkList)
    ->Arg(1'150'000)
    ->Arg(2'000'000)
    ->Arg(5'500'000)
    ->Unit(benchmark::kMillisecond);

// Shapes whose work the tree builder spends comparing and merging attributes or rescanning what
// the adoption agency algorithm and foreign content leave open: n nested "<b a b c ... zz=k>" of
// 63 names (Arg 0: 1,000, 170 KB; Arg 1: 1,950, 332 KB), 1,000 <body> tags of 64 new names each
// (Arg 2, 501 KB), <b> + 20,000 <div> + "</b><i>" + 6 MB of text (Arg 3), 20,000 <div> + "<svg><b>"
// + 5.9 MB of text (Arg 4). Release build, CPU time, December 2026, 8 cores at load 31-35: now
// each is refused by its steps before parsing, in 0.01 s (Args 0-2) and 0.11-0.15 s (Args 3, 4).
// The build before (9331ab4), same runs: stored after 5.76 s (Arg 0), refused by the CPU guard
// after 21.67 s (Arg 1), stored after 10.94 s (Arg 2) and 48.72 s (Arg 3), refused by the CPU
// guard after 50.10 s (Arg 4).
void BM_SanitizeRescanningShapes(benchmark::State& state) {
  auto names = [](int k) {
    std::string t = "<b";
    for (int i = 0; i < 62; ++i) {
      t += ' ';
      if (i >= 26) t += static_cast<char>('a' + i / 26 - 1);
      t += static_cast<char>('a' + i % 26);
    }
    return t + " zz=" + std::to_string(k) + ">";
  };
  std::string html;
  switch (state.range(0)) {
    case 0:
    case 1:
      for (int k = 0; k < (state.range(0) == 0 ? 1000 : 1950); ++k) html += names(k);
      html += "x";
      break;
    case 2:
      html = "<p>x</p>";
      for (int i = 0; i < 1000; ++i) {
        html += "<body";
        for (int j = 0; j < 64; ++j) html += " n" + std::to_string(i) + "_" + std::to_string(j);
        html += ">";
      }
      break;
    case 3:
      html = "<b>";
      for (int i = 0; i < 20'000; ++i) html += "<div>";
      html += "</b><i>" + std::string(6'000'000, 'x');
      break;
    default:
      for (int i = 0; i < 20'000; ++i) html += "<div>";
      html += "<svg><b>" + std::string(5'900'000, 'x');
  }
  run(state, html);
}
BENCHMARK(BM_SanitizeRescanningShapes)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The pre-pass alone over 6 MB: the hostile article repeated (scripts and iframes to take out,
// handlers to drop), the clean one (nothing to do), and Word's sloppy runs with unclosed formatting
// (nothing to do). It reads every byte once. -O2, December 2026, 8 cores at load 34-38, two rounds
// side by side with the build before (187027a): 12-92 ms at 6.3 MB (2-15 ns a byte), where the
// whole sanitiser takes 0.56-1.6 s on the hostile and clean inputs in either build.
void BM_Prepass(benchmark::State& state) {
  const std::string unit = state.range(0) == 0   ? article(true)
                           : state.range(0) == 1 ? article(false)
                                                 : "<p class=MsoNormal><font face=Calibri size=3>"
                                                   "<span><strong>Word's run</span></p>\n";
  std::string html;
  while (html.size() + unit.size() <= sanitize::kMaxArticleBytes) html += unit;
  for (auto _ : state) {
    std::optional<std::string> out = sanitize::prepass(html);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_Prepass)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

// n nested <div>s: the tree builder's scope checks cost time quadratic in the depth, and the
// count of its steps refuses 80,000 (about 400 kB) before parsing.
void BM_SanitizeDeepNesting(benchmark::State& state) {
  std::string html;
  for (int64_t i = 0; i < state.range(0); ++i) html += "<div>";
  html += "x";
  run(state, html);
}
BENCHMARK(BM_SanitizeDeepNesting)->Arg(800)->Arg(8'000)->Arg(80'000)->Unit(benchmark::kMillisecond);

// Misnested tags the tree builder keeps open (<p><div></p> leaves the <div> open): n of them.
void BM_SanitizeDeepMisnesting(benchmark::State& state) {
  std::string html;
  for (int64_t i = 0; i < state.range(0); ++i) html += "<p><div></p>";
  run(state, html);
}
BENCHMARK(BM_SanitizeDeepMisnesting)->Arg(8'000)->Arg(80'000)->Unit(benchmark::kMillisecond);

// A body of n bytes of short comments after an upper-case tag (which sends it to the parser):
// one scan finds each comment's end (goal: 1 MB well under 2 s).
void BM_SanitizeCommentBody(benchmark::State& state) {
  std::string html = "<P>";
  while (html.size() < static_cast<size_t>(state.range(0))) html += "<!-- c -->";
  run(state, html);
}
BENCHMARK(BM_SanitizeCommentBody)->Arg(128 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One tag of n bytes of attributes: those past the 64th go before parsing, so neither gumbo's
// check for duplicates nor ours runs long (goal: 1 MB well under 2 s).
void BM_SanitizeManyAttributes(benchmark::State& state) {
  std::string html = "<p";
  for (int i = 0; html.size() < static_cast<size_t>(state.range(0)); ++i)
    html += " a" + std::to_string(i);
  html += ">x</p>";
  run(state, html);
}
BENCHMARK(BM_SanitizeManyAttributes)->Arg(128 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// n bytes of "</p><p>x" after a paragraph that opened formatting elements and left them open: 500
// distinct <b>s (Arg 0) or one <b> of 64 attributes (Arg 1). A parser re-creates them in every
// paragraph; the memory the parser holds, or its steps, refuse them long before that costs
// gigabytes.
void BM_SanitizeRecreatedFormatting(benchmark::State& state) {
  std::string html = "<p>";
  if (state.range(0) == 0) {
    for (int i = 0; i < 500; ++i) html += "<b a" + std::to_string(i) + ">";
  } else {
    html += "<b";
    for (int i = 0; i < 64; ++i) html += " a" + std::to_string(i);
    html += ">";
  }
  html += "x";
  while (html.size() < static_cast<size_t>(state.range(1))) html += "</p><p>x";
  run(state, html);
}
BENCHMARK(BM_SanitizeRecreatedFormatting)
    ->ArgsProduct({{0, 1}, {100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond);
