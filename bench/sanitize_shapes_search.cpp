// Searches for input whose parse costs more than the sanitiser's count of the tree builder's steps
// says, instead of checking a fixed corpus. Each composition is a context, a repeated motif, a
// closing and a second repeated motif, drawn from every element kind the sanitiser lets reach the
// parser (formatting, special, table, list, select, headings, svg and math with their integration
// points, unknown names), sized where quadratic work shows. Built against one source tree's count
// (src/html/parse_limits.cpp) by sanitize_shapes_search.sh, so a build of an older commit is
// measured the same way.
//   sanitize_shapes_search measure SEED COUNT   under callgrind, with --collect-atstart=no
//     --toggle-collect=gumbo_parse_with_options: parses each composition the count passes and
//     dumps gumbo's instructions after it; prints one line a composition
//   sanitize_shapes_search check DIR            reads the lines (DIR/steps.*) beside the dumps
//     (DIR/parse.*): the worst and the least instructions a counted step
//   sanitize_shapes_search grow SEED INDEX...   each composition at the largest size up to 5.9 MB
//     the count passes, with the parse's CPU seconds (no valgrind)
//   sanitize_shapes_search windows FILE BYTES   a file of real documents, window by window
#include <gumbo.h>
#include <sys/resource.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/parse_limits.h"

namespace {

namespace fs = std::filesystem;

// Every element name that reaches the parser once the sanitiser has taken out what it drops
// before parsing, by kind, and some of svg and math.
const std::vector<std::string> kFormatting = {"a",      "b",      "big",  "code", "em",
                                              "font",   "i",      "nobr", "s",    "small",
                                              "strike", "strong", "tt",   "u"};
const std::vector<std::string> kSpecial = {
    "address", "article", "aside",    "blockquote", "center", "details", "dialog",  "dir",
    "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "form",    "header",
    "hgroup",  "main",    "menu",     "nav",        "p",      "section", "summary", "pre",
    "listing", "button",  "hr",       "br",         "img",    "wbr",     "input",   "body",
    "html",    "head",    "area",     "param",      "source", "track",   "keygen",  "image"};
const std::vector<std::string> kTable = {"table", "caption", "colgroup", "col", "tbody",
                                         "thead", "tfoot",   "tr",       "td",  "th"};
const std::vector<std::string> kList = {"ul", "ol", "li", "dl", "dt", "dd"};
const std::vector<std::string> kSelect = {"select", "option", "optgroup", "datalist", "input"};
const std::vector<std::string> kHeading = {"h1", "h2", "h3", "h4", "h5", "h6"};
const std::vector<std::string> kForeign = {
    "svg", "math", "g",     "path",           "foreignObject", "desc",       "mi",     "mo",
    "mn",  "ms",   "mtext", "annotation-xml", "mglyph",        "malignmark", "circle", "text"};
const std::vector<std::string> kOther = {"span",    "label", "sub",   "sup",    "abbr", "cite",
                                         "q",       "ruby",  "rt",    "rp",     "var",  "mark",
                                         "time",    "data",  "bdi",   "bdo",    "del",  "ins",
                                         "picture", "video", "audio", "canvas", "map",  "x-tag"};
const std::vector<const std::vector<std::string>*> kKinds = {
    &kFormatting, &kSpecial, &kTable, &kList, &kSelect, &kHeading, &kForeign, &kOther};

struct Composition {
  std::string context, motif, closing, second;
  std::string name;  // how to make it again
};

const std::string& pick(std::mt19937& rng, const std::vector<std::string>& v) {
  return v[rng() % v.size()];
}

const std::string& any_name(std::mt19937& rng) {
  return pick(rng, *kKinds[rng() % kKinds.size()]);
}

// One token: a start tag (sometimes with attributes, sometimes self-closing), an end tag, text,
// a comment or a stray '<'.
std::string token(std::mt19937& rng) {
  const std::string& name = any_name(rng);
  switch (rng() % 10) {
    case 0:
    case 1:
    case 2:
      return "<" + name + ">";
    case 3:
      return "<" + name + " class=c" + std::to_string(rng() % 3) + ">";
    case 4:
      return "<" + name + " face=Arial size=2 color=red>";
    case 5:
    case 6:
      return "</" + name + ">";
    case 7:
      return "<" + name + "/>";
    case 8:
      return std::string("words and text ").substr(0, 1 + rng() % 15);
    default:
      return rng() % 2 ? "<!-- c -->" : "a < b";
  }
}

std::string tokens(std::mt19937& rng, int most) {
  std::string out;
  const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(most));
  for (int i = 0; i < n; ++i) out += token(rng);
  return out;
}

Composition compose(uint32_t seed, uint32_t index) {
  std::mt19937 rng(seed * 1'000'003u + index);
  Composition c;
  c.context = rng() % 4 == 0 ? "" : tokens(rng, 4);
  c.motif = tokens(rng, 5);
  c.closing = rng() % 2 ? "" : tokens(rng, 3);
  c.second = rng() % 3 == 0 ? "" : tokens(rng, 4);
  c.name = std::to_string(seed) + ":" + std::to_string(index);
  return c;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// "<b c=0><b c=1>…": `n` tags the list of formatting elements keeps apart.
std::string numbered(const std::string& before, const std::string& after, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += before + std::to_string(i) + after;
  return out;
}

// Real and sloppy shapes, for over-counting: what editors and word processors produce; and the
// shapes the count once missed.
std::vector<Composition> real_shapes() {
  const std::string s = "A sentence about tents, the weather and what to pack.";
  return {
      {"", "<font face=\"Arial\" size=\"2\"><p>" + s + "</font></p>", "", "", "font_p"},
      {"", "<p class=MsoNormal><font face=Calibri size=3><span>" + s + "</span></p>\n", "", "",
       "mso_runs"},
      {"", "<p><strong>" + s + "</p><p>" + s + "</p>", "", "", "strong_p"},
      {"", "<ul>" + std::string("<li><strong>a: b</li>") + "<li><strong>a: b</li></ul>", "", "",
       "short_lists"},
      {"<ul>", "<li><strong>Name: what it is</li>\n", "</ul>", "", "long_list"},
      {"", "<p>See <a href=\"/tenten/x\">the tent</p>", "", "", "unclosed_links"},
      {"<table>", "<tr><td>a<td>b<td>" + s, "</table>", "", "open_cells"},
      {"", "<h2>Title<h3>Sub</h2><p>" + s + "</p>", "", "", "headings"},
      {"", "<p>" + s + " <b>bold <i>both</b> italic</i></p>", "", "", "misnested"},
      // Rules the count once missed: </br> read as <br>, </form> closing the form alone, end tags
      // in svg reading every open element's name again.
      {"", "<p><b>x</p></br>", "", "", "end_br"},
      {"", "<form><div></form>", "", "", "end_form"},
      {"<svg>" +
           [] {
             std::string g;
             for (int i = 0; i < 20; ++i) g += "<g" + std::string(200, 'a') + ">";
             return g;
           }(),
       "</x>", "", "", "foreign_names"},
      // Paragraphs deep in open containers: cheap steps but many a byte, so at the largest sizes
      // the most steps, and the longest parse, the limit lets through.
      {[] {
         std::string divs;
         for (int i = 0; i < 340; ++i) divs += "<div>";
         return divs;
       }(),
       "<p>a", "", "", "nested_paragraphs"},
      // One kind of counted step each, for its cost a step: text bytes, nodes, attributes, walks
      // of the stack that stop at once or go to its bottom, a text character's look-up of a
      // formatting element low or high in the stack, re-created formatting, walks of a long list,
      // end tags among deep svg elements, the adoption agency algorithm.
      {"", "Words about tents and more words. ", "", "", "kind_text"},
      {"", "<br>", "", "", "kind_nodes"},
      {"", "<span></span>", "", "", "kind_end_tags"},
      {"", "<br a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8>", "", "", "kind_attributes"},
      {repeat("<div>", 340), "</p>", "", "", "kind_full_walks"},
      {"<b>" + repeat("<div>", 340), std::string(48, 'x'), "", "", "kind_lookup_low"},
      {repeat("<div>", 340) + "<b>", std::string(48, 'x'), "", "", "kind_lookup_high"},
      {repeat("<div>", 340) + numbered("<b c=", ">", 100), "<p>x", "", "", "kind_recreate_deep"},
      {"", "<p><b><i><u>x", "", "", "kind_recreate"},
      {numbered("<b c=", ">", 1'000), "<br>", "", "", "kind_list_walks"},
      {numbered("<b c=", ">", 1'000), "</x>", "", "", "kind_list_end_tags"},
      {"<svg>" + repeat("<g>", 340), "</x>", "", "", "kind_foreign_deep"},
      {"", "<b><i>x</b>y</i>", "", "", "kind_adoption"},
  };
}

// The composition at about `bytes`: the context, the motif up to half of it, the closing, the
// second motif (or the first) up to the rest.
std::string build(const Composition& c, size_t bytes) {
  std::string out = c.context;
  while (out.size() < bytes / 2) out += c.motif;
  out += c.closing;
  const std::string& second = c.second.empty() ? c.motif : c.second;
  while (out.size() < bytes) out += second;
  return out;
}

int64_t cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The thread's user time alone: what the sanitiser's guard charges a parse.
int64_t user_ns() {
  rusage used{};
  getrusage(RUSAGE_THREAD, &used);
  return int64_t{used.ru_utime.tv_sec} * 1'000'000'000 + int64_t{used.ru_utime.tv_usec} * 1'000;
}

// Parses as the sanitiser does: the content of a body, no error list.
void parse(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  const std::string input = "<body>" + html;
  GumboOutput* out = gumbo_parse_with_options(&options, input.data(), input.size());
  gumbo_destroy_output(&options, out);
}

void measure_one(const Composition& c, size_t bytes) {
  const std::string html = build(c, bytes);
  const uint64_t limit = sanitize::limits_for(html.size()).steps;
  const sanitize::Reading reading = sanitize::reading_for_parser(html, limit);
  const uint64_t steps = reading.work.steps;
  const bool parsed = steps <= limit;
  std::printf("%s@%zu %zu %llu %llu %d\n", c.name.c_str(), bytes, html.size(),
              static_cast<unsigned long long>(steps), static_cast<unsigned long long>(limit),
              parsed ? 1 : 0);
  std::fflush(stdout);
  if (!parsed) return;
  parse(reading.input.value_or(html));
  CALLGRIND_DUMP_STATS_AT(c.name.c_str());
}

// Sizes where work that grows with the square of the input shows against the count.
constexpr size_t kSizes[] = {6'000, 24'000, 64'000};

int measure(uint32_t seed, uint32_t count) {
  if (seed == 0)
    for (const Composition& c : real_shapes())
      for (size_t bytes : kSizes) measure_one(c, bytes);
  for (uint32_t i = 0; i < count; ++i) {
    const Composition c = compose(seed, i);
    measure_one(c, kSizes[i % 3]);
  }
  return 0;
}

uint64_t instructions_in(const fs::path& dump) {
  std::ifstream in(dump);
  std::string line;
  uint64_t total = 0;
  while (std::getline(in, line))
    for (std::string_view key : {"totals:", "summary:"})
      if (line.rfind(key, 0) == 0) total = std::stoull(line.substr(key.size()));
  return total;
}

struct Measured {
  std::string name;
  size_t bytes;
  uint64_t steps, instructions;
  double ratio;
};

int check(const fs::path& dir) {
  std::vector<Measured> all;
  int refused = 0;
  for (int part = 0;; ++part) {
    std::ifstream steps(dir / ("steps." + std::to_string(part)));
    if (!steps) break;
    std::string line;
    int dump = 0;
    while (std::getline(steps, line)) {
      std::istringstream fields(line);
      Measured m{};
      int parsed = 0;
      uint64_t limit = 0;
      fields >> m.name >> m.bytes >> m.steps >> limit >> parsed;
      if (!parsed) {
        ++refused;
        continue;
      }
      const fs::path file = dir / ("parse." + std::to_string(part) + "." + std::to_string(++dump));
      m.instructions = instructions_in(file);
      if (m.instructions == 0) continue;
      m.ratio = double(m.instructions) / double(m.steps);
      all.push_back(m);
    }
  }
  if (all.empty()) {
    std::printf("nothing measured in %s\n", dir.c_str());
    return 1;
  }
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.ratio > b.ratio; });
  auto row = [](const Measured& m) {
    std::printf("  %-24s %8zu bytes %12llu steps %14llu instructions %8.1f a step\n",
                m.name.c_str(), m.bytes, static_cast<unsigned long long>(m.steps),
                static_cast<unsigned long long>(m.instructions), m.ratio);
  };
  std::printf("%zu compositions parsed, %d refused by the count\nmost instructions a step:\n",
              all.size(), refused);
  for (size_t i = 0; i < std::min<size_t>(15, all.size()); ++i) row(all[i]);
  std::printf("least instructions a step (over-counted):\n");
  for (size_t i = all.size(); i-- > all.size() - std::min<size_t>(8, all.size());) row(all[i]);
  std::printf("real shapes:\n");
  for (const Measured& m : all)
    if (!std::isdigit(static_cast<unsigned char>(m.name[0]))) row(m);
  return 0;
}

Composition find(const std::string& name) {
  for (const Composition& c : real_shapes())
    if (c.name == name) return c;
  const size_t colon = name.find(':');
  return compose(static_cast<uint32_t>(std::stoul(name.substr(0, colon))),
                 static_cast<uint32_t>(std::stoul(name.substr(colon + 1))));
}

// The largest size up to the sanitiser's limit that the count passes, and the parse's CPU time.
int grow(int argc, char** argv) {
  constexpr size_t kMost = 5'900'000;
  for (int i = 0; i < argc; ++i) {
    const Composition c = find(argv[i]);
    size_t low = 1'000, high = kMost;
    auto passes = [&](size_t bytes) {
      const std::string html = build(c, bytes);
      const uint64_t limit = sanitize::limits_for(html.size()).steps;
      return sanitize::reading_for_parser(html, limit).work.steps <= limit;
    };
    if (passes(high)) {
      low = high;
    } else {
      while (high - low > std::max<size_t>(low / 16, 1'000)) {
        const size_t mid = low + (high - low) / 2;
        (passes(mid) ? low : high) = mid;
      }
    }
    const std::string html = build(c, low);
    const sanitize::Reading reading = sanitize::reading_for_parser(html);
    const uint64_t steps = reading.work.steps;
    const int64_t from = cpu_ns(), user_from = user_ns();
    parse(reading.input.value_or(html));
    const double seconds = double(cpu_ns() - from) / 1e9;
    const double user = double(user_ns() - user_from) / 1e9;
    std::printf("  %-24s passes up to %8zu bytes: %12llu steps of %12llu, parse %.2f s CPU "
                "(%.2f s user)\n",
                c.name.c_str(), html.size(), static_cast<unsigned long long>(steps),
                static_cast<unsigned long long>(sanitize::limits_for(html.size()).steps), seconds,
                user);
    std::fflush(stdout);
  }
  return 0;
}

// Real documents: windows of `bytes` of one file (real HTML documents concatenated), each from
// the first '<' at or after its start, with the count against its limit and the parse's CPU time.
int windows(const fs::path& file, size_t bytes) {
  std::ifstream in(file, std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (size_t from = 0; from < all.size(); from += bytes) {
    const size_t at = all.find('<', from);
    if (at == std::string::npos) break;
    const std::string html = all.substr(at, bytes);
    const uint64_t limit = sanitize::limits_for(html.size()).steps;
    const sanitize::Reading reading = sanitize::reading_for_parser(html);
    const int64_t start = cpu_ns();
    parse(reading.input.value_or(html));
    const double seconds = double(cpu_ns() - start) / 1e9;
    std::printf("  real documents at %9zu: %8zu bytes, %11llu steps (%5.1f a byte) of %11llu%s, "
                "parse %.2f s CPU\n",
                at, html.size(), static_cast<unsigned long long>(reading.work.steps),
                double(reading.work.steps) / double(html.size()),
                static_cast<unsigned long long>(limit),
                reading.work.steps <= limit ? "" : " REFUSED", seconds);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "measure" && argc == 4)
    return measure(static_cast<uint32_t>(std::stoul(argv[2])),
                   static_cast<uint32_t>(std::stoul(argv[3])));
  if (mode == "check" && argc == 3) return check(argv[2]);
  if (mode == "grow") return grow(argc - 2, argv + 2);
  if (mode == "windows" && argc == 4) return windows(argv[2], std::stoul(argv[3]));
  if (mode == "show" && argc == 4) {
    std::fputs(build(find(argv[2]), std::stoul(argv[3])).c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr,
               "usage: sanitize_shapes_search measure SEED COUNT | check DIR | grow NAME... | "
               "windows FILE BYTES | show NAME BYTES\n");
  return 2;
}
