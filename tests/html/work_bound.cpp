// Checks that the steps the sanitiser counts before parsing bound the parser's real work. The
// work is gumbo's instruction count under valgrind's callgrind, collected only inside the parse:
// the same on every run of one binary, whatever the machine's load.
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=gumbo_parse_with_options
//     --callgrind-out-file=DIR/parse work_bound measure > DIR/steps
//   work_bound check DIR
// `measure` parses every input the counts let through, dumping the count after each; `check`
// reads the dumps beside the steps and fails unless every input's instructions stay within
// kFactor times its steps, and every valid shape is let through with a wide margin.
#include <gumbo.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/parse_limits.h"
#include "html/sanitize.h"
#include "support/article_shapes.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Instructions the parser may spend per counted step. Measured at most 64 over this corpus with
// Debian's gumbo 0.10.1 (plain text: some 510 instructions a character, counted as 8 steps; a
// walk through the stack or the list takes 1 to 60); the room above it absorbs another build of
// the same library.
constexpr double kFactor = 96;
// Valid shapes take at most a quarter of their limit.
constexpr uint64_t kValidMargin = 4;

enum class Kind { valid, hostile };

struct Row {
  std::string name;
  Kind kind;
  std::string html;
};

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `unit` with every "{i}" replaced by i, for i in [0, n).
std::string units(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string u = unit;
    for (size_t at = u.find("{i}"); at != std::string::npos; at = u.find("{i}", at))
      u.replace(at, 3, std::to_string(i));
    out += u;
  }
  return out;
}

// "<b a b c ... zz=k>": 63 distinct names, the last value telling the tags apart.
std::string many_names(std::string_view tag, int k) {
  std::string t = "<" + std::string(tag);
  for (int i = 0; i < 62; ++i) {
    t += ' ';
    if (i >= 26) t += static_cast<char>('a' + i / 26 - 1);
    t += static_cast<char>('a' + i % 26);
  }
  return t + " zz=" + std::to_string(k) + ">";
}

std::string link_list(int n) {
  return "<p>Een overzicht.</p><ul>" +
         units("<li><a href=\"/product/{i}\">Product {i}</a></li>", n) + "</ul>";
}

// Random documents from fragments that exercise each algorithm of the tree builder.
std::string random_document(std::mt19937& rng, size_t size) {
  static const std::vector<std::string> fragments = {
      "<b>", "</b>", "<i>", "</i>", "<a href=\"/x\">", "</a>", "<p>", "</p>", "<div>", "</div>",
      "<table>", "<tr>", "<td>", "</td>", "</tr>", "</table>", "<li>", "<ul>", "</ul>",
      "<select>", "<option>", "</select>", "<template>", "</template>", "<svg>", "<g>",
      "</svg>", "<math>", "<mi>", "</math>", "<foreignObject>", "<font color=red>", "<nobr>",
      "<button>", "</button>", "<h2>", "</h2>", "<caption>", "<colgroup>", "<col>", "<body x=1>",
      "<html y=2>", "<form>", "</form>", "<textarea>t</textarea>", "<br>", "</br>", "</p>",
      "<em class=c>", "</em>", "<strong>", "</strong>", "<u>", "</span>", "<span>", "x", "text ",
      "<!-- c -->", "<dd>", "<dt>", "<dl>", "<object>", "</object>", "<marquee>", "<img src=a>",
      "<plaintext>"};
  std::string out;
  while (out.size() < size) {
    const std::string& f = fragments[rng() % fragments.size()];
    if (f == "<plaintext>" && rng() % 8 != 0) continue;
    out += f;
  }
  return out;
}

std::vector<Row> corpus() {
  std::vector<Row> rows;
  auto valid = [&](std::string name, std::string html) {
    rows.push_back({std::move(name), Kind::valid, std::move(html)});
  };
  auto hostile = [&](std::string name, std::string html) {
    rows.push_back({std::move(name), Kind::hostile, std::move(html)});
  };
  const fs::path cases = testsupport::case_dir("html/cases");
  for (const std::string& name : testsupport::case_names(cases, ".html", ".out.html"))
    hostile("case_" + name, testsupport::read_file(cases / (name + ".html")));
  for (auto& [name, html] : testsupport::valid_article_shapes())
    if (html.size() <= 100'000) valid("valid_" + name, html);
  // The hostile table's shapes, smaller; the larger ones are refused by their counts unparsed.
  for (auto& [name, html] : testsupport::hostile_article_shapes())
    hostile("hostile_" + name, html.substr(0, 20'000));

  // Valid shapes that take the parser the most steps a byte.
  valid("links", link_list(1'000));
  valid("paragraphs_omitted", repeat("<p>a", 5'000));
  valid("items_omitted", "<ul>" + repeat("<li>a", 5'000));
  valid("cells_omitted", "<table><tr>" + repeat("<td>1", 5'000));
  valid("plain_text", repeat("Words about tents and more words. ", 1'000));
  valid("references", repeat("a &amp; b &#233; &eacute; &#x20AC; ", 1'000));
  valid("nested_divs", repeat("<div>", 2'000) + "x" + repeat("</div>", 2'000));
  // What editors produce: formatting across paragraphs and items, Word's runs.
  valid("font_around_paragraphs",
        repeat("<font face=Arial size=2><p>A sentence.</font></p>", 800));
  valid("word_runs",
        repeat("<p class=MsoNormal><font face=Calibri size=3><span>A run.</span></p>", 800));
  valid("strong_across_paragraphs", repeat("<p><strong>Note.</p><p>After.</p>", 800));

  // Attributes: formatting elements compared with those held, <body> and <html> merges.
  for (int k : {30, 80}) {
    std::string nested;
    for (int i = 0; i < k; ++i) nested += many_names("b", i);
    hostile("nested_b_names_" + std::to_string(k), nested + "x");
  }
  std::string identical;
  for (int i = 0; i < 200; ++i) identical += many_names("b", 1);
  hostile("identical_b_names", identical + "x");
  std::string bodies = "<p>x</p>";
  for (int i = 0; i < 40; ++i) {
    bodies += "<body";
    for (int j = 0; j < 64; ++j) bodies += " n" + std::to_string(i) + "_" + std::to_string(j);
    bodies += ">";
  }
  hostile("body_merges", bodies);
  hostile("html_merges", units("<html a{i}=1 b{i}=2 c{i}=3>", 400));
  hostile("long_identical_values",
          repeat("<b title=\"" + std::string(2'000, 'v') + "\">", 50) + "x");

  // Adoption agency, reconstruction, foreign content.
  hostile("furthest_block_then_text",
          "<b>" + repeat("<div>", 1'000) + "</b><i>" + std::string(10'000, 'x'));
  hostile("svg_breakout_then_text",
          repeat("<div>", 1'000) + "<svg><b>" + std::string(10'000, 'x'));
  hostile("misnested", repeat("<b><i>x</b>y</i>", 3'000));
  hostile("link_around_blocks", repeat("<a href=/x><div><p>x</a>", 1'000));
  hostile("between_removed", "<b>" + repeat("<span>", 1'000) + "<div>x</b>y");
  hostile("recreated_per_paragraph", units("<b c={i}>", 100) + repeat("<p>x", 2'000));
  hostile("recreated_after_block", repeat("<p><b><i><u>x", 2'000));
  hostile("foster_parented", "<table>" + repeat("<b>x", 2'000));
  hostile("foster_parented_blocks", "<table><tr>" + repeat("<div>x", 2'000));
  hostile("table_text", "<b><table>" + repeat("x<td>", 2'000));
  hostile("nested_tables", repeat("<table><tr><td>", 1'000) + "x");
  hostile("scope_checks", repeat("<div>", 1'000) + repeat("</p><p>", 2'000));
  hostile("end_li_deep", "<ul><li>" + repeat("<span>", 1'000) + repeat("</li>", 2'000));
  hostile("buttons", repeat("<button>", 1'000) + "x");
  hostile("templates", repeat("<template><b>", 1'000) + "x");
  hostile("select_options", "<select>" + repeat("<option>x", 3'000));
  hostile("select_tags", "<select>" + repeat("<b>x<div>", 2'000));
  hostile("foreign_nesting", "<svg>" + repeat("<g>", 2'000) + std::string(10'000, 'x'));
  hostile("foreign_objects", repeat("<svg><foreignObject><b>", 500) + "x");
  hostile("math_text", repeat("<math><mi><i>", 500) + std::string(5'000, 'x'));
  hostile("font_breakout", "<div><svg>" + repeat("<font color=red>x<g>", 1'000));
  hostile("headings", repeat("<h1><h2>x", 2'000));
  hostile("raw_text", repeat("<div>", 500) + repeat("<textarea>x</textarea><b>", 500));
  hostile("select_then_raw_text",
          "<select><xmp></select>" + repeat("<div>", 500) + repeat("</p>", 2'000));
  hostile("cell_markers_left_open",
          "<table><td>" + repeat("<object><td>", 500) + "</table>" + repeat("<b></b>", 500));
  hostile("cell_markers_and_links",
          "<table><td>" + repeat("<object><td>", 500) + "</table>" + repeat("<a>x", 500));
  hostile("adoption_rounds", repeat("<b>" + repeat("<p>1<div>2", 6) + "</b>", 300));
  // </br> read as <br>, </form> closing the form alone, end tags in svg reading the open
  // elements' names again.
  hostile("end_br_recreates", repeat("<p><b>x</p></br>", 2'000));
  hostile("form_end_tag", repeat("<form><div></form>", 2'000));
  hostile("foreign_end_tags_long_names",
          "<svg>" + repeat("<g" + std::string(200, 'a') + ">", 20) + repeat("</x>", 2'000));
  hostile("foreign_end_tags_short_names", "<svg>" + repeat("<g>", 340) + repeat("</x>", 20'000));
  std::mt19937 rng(69);
  for (int i = 0; i < 30; ++i)
    hostile("random_" + std::to_string(i), random_document(rng, 2'000 + 600 * i));
  return rows;
}

// Reads "totals:" (or "summary:") of a callgrind dump.
uint64_t instructions_in(const fs::path& dump) {
  std::ifstream in(dump);
  std::string line;
  uint64_t total = 0;
  while (std::getline(in, line)) {
    for (std::string_view key : {"totals:", "summary:"})
      if (line.rfind(key, 0) == 0) total = std::stoull(line.substr(key.size()));
  }
  return total;
}

int measure() {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // as the sanitiser parses
  for (const Row& row : corpus()) {
    const sanitize::ParserInput input = sanitize::parser_input(row.html);
    const uint64_t limit = sanitize::limits_for(input.bytes.size()).steps;
    const bool parsed = input.steps <= limit;
    std::printf("%s %d %zu %llu %llu %d\n", row.name.c_str(), static_cast<int>(row.kind),
                input.bytes.size(), static_cast<unsigned long long>(input.steps),
                static_cast<unsigned long long>(limit), parsed ? 1 : 0);
    if (!parsed) continue;
    GumboOutput* out = gumbo_parse_with_options(&options, input.bytes.data(), input.bytes.size());
    gumbo_destroy_output(&options, out);
    CALLGRIND_DUMP_STATS_AT(row.name.c_str());
  }
  return 0;
}

int check(const fs::path& dir) {
  std::ifstream steps(dir / "steps");
  std::string line;
  int dump = 0, failed = 0, rows = 0;
  double highest = 0;
  std::string highest_name;
  while (std::getline(steps, line)) {
    std::istringstream fields(line);
    std::string name;
    int kind = 0, parsed = 0;
    uint64_t bytes = 0, counted = 0, limit = 0;
    fields >> name >> kind >> bytes >> counted >> limit >> parsed;
    ++rows;
    if (kind == static_cast<int>(Kind::valid) && counted * kValidMargin > limit) {
      std::printf("FAIL %s: valid, but %llu steps of %llu\n", name.c_str(),
                  static_cast<unsigned long long>(counted),
                  static_cast<unsigned long long>(limit));
      ++failed;
    }
    if (!parsed) {
      std::printf("%-40s %9llu bytes %12llu steps  refused by its steps\n", name.c_str(),
                  static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(counted));
      continue;
    }
    const fs::path file = dir / ("parse." + std::to_string(++dump));
    const uint64_t instructions = instructions_in(file);
    const double ratio = double(instructions) / double(counted);
    std::printf("%-40s %9llu bytes %12llu steps %14llu instructions %7.1f a step\n", name.c_str(),
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(counted),
                static_cast<unsigned long long>(instructions), ratio);
    if (instructions == 0) {
      std::printf("FAIL %s: no count in %s\n", name.c_str(), file.c_str());
      ++failed;
    } else if (ratio > kFactor) {
      std::printf("FAIL %s: %.1f instructions a step, past %.0f\n", name.c_str(), ratio, kFactor);
      ++failed;
    }
    if (ratio > highest) {
      highest = ratio;
      highest_name = name;
    }
  }
  if (rows == 0 || dump == 0) {
    std::printf("FAIL: nothing measured in %s\n", dir.c_str());
    return 1;
  }
  std::printf("%d inputs, %d parsed; at most %.1f instructions a step (%s), bound %.0f\n", rows,
              dump, highest, highest_name.c_str(), kFactor);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "measure") return measure();
  if (mode == "check" && argc > 2) return check(argv[2]);
  std::fprintf(stderr, "usage: work_bound measure | work_bound check DIR\n");
  return 2;
}
