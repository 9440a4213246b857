// Information density check: filler phrases, paragraphs without anything concrete, sections
// whose first sentence restates their heading, and paragraphs that repeat an earlier one.
// Each finding deducts from 100; the result is raised to 70.
#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "quality/internal.h"
#include "quality/matchers.h"
#include "quality/phrases.h"
#include "quality/text.h"

namespace quality {
namespace detail {

namespace {

// A lower-cased text case-folded; folding is skipped where it would change nothing.
std::string_view folded_lower(const std::string& l, std::string& scratch) {
  // Walks the UTF-8 bytes: ASCII takes one step, a character led by 0xC3 (U+00C0 to U+00FF, such
  // as é) takes two. The first other lead byte sends the whole text through the fold. The result
  // views either `l` or `scratch`, so it holds until one of them changes.
  for (std::size_t i = 0; i < l.size();) {
    auto c = static_cast<unsigned char>(l[i]);
    if (c < 0x80 || c == 0xC3) {
      i += c < 0x80 ? 1 : 2;
      continue;
    }
    scratch = text::fold(l);
    return scratch;
  }
  return l;
}

// Counts and phrases share one index, so `counts[i]` belongs to `fluff[i]`. Each occurrence costs
// 4 points, repeats included: three uses of one phrase cost 12, and from the eighth occurrence on
// the deduction stays at 30.
json fluff_patterns(const Prepared& a) {
  const auto& fluff = phrase_list(Phrases::density_fluff);
  auto counts = a.phrases.of(Phrases::density_fluff);
  json found = json::array();
  long long count = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    if (counts[i] == 1) {
      found.push_back(fluff[i]);
    } else {
      found.push_back(fmt::format("{} ({}x)", fluff[i], counts[i]));
    }
    count += static_cast<long long>(counts[i]);
  }
  return {{"found", found}, {"count", count}, {"deduction", std::min<long long>(4 * count, 30)}};
}

// Needs a non-empty list, since the ratio divides by its size; density_check ensures this by
// returning early below three paragraphs.
json empty_paragraphs(const std::vector<AnalysedParagraph>& paragraphs) {
  // The four concreteness patterns (examples, instructions, comparisons, causes): literal
  // alternatives matched case-insensitively, so substrings of the case-folded text.
  static const PhraseSet kConcrete = {
      // examples
      "bijvoorbeeld", "denk aan", "zoals", "neem", "stel dat", "for example", "for instance",
      "such as", "zum beispiel", "por ejemplo", "par exemple",
      // instructions
      "zorg ervoor", "let op", "vermijd", "kies", "gebruik", "begin met", "controleer", "vergelijk",
      "meet", "bereken", "maak", "pas aan", "stel in", "start with", "make sure", "avoid", "choose",
      "use", "check", "compare", "measure", "set up",
      // comparisons
      "meer dan", "minder dan", "vergeleken met", "in tegenstelling tot", "het verschil",
      "beter dan", "sneller", "goedkoper", "duurder", "more than", "less than", "compared to",
      "unlike", "faster", "cheaper", "better",
      // causes
      "doordat", "waardoor", "hierdoor", "omdat", "want", "namelijk", "dat komt door", "de reden",
      "because", "since", "due to", "this means", "as a result", "therefore"};
  std::size_t empty = 0;
  json examples = json::array();
  std::string scratch;
  for (const auto& [p, s, lower] : paragraphs) {
    // Paragraphs of nine words or fewer are not judged, but they still count in the divisor below
    // and so lower the ratio.
    if (word_count(s, 10) <= 9) continue;
    // One sign is enough to call a paragraph concrete, a single digit included. The list tags are
    // sought in `p`, the inner HTML, because `s` has had its tags stripped.
    bool concrete = std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                    kConcrete.any(folded_lower(lower, scratch)) || capitalised_word(s) ||
                    text::find_ci(p, "<ul") != std::string_view::npos ||
                    text::find_ci(p, "<ol") != std::string_view::npos ||
                    text::find_ci(p, "<li") != std::string_view::npos;
    if (concrete) continue;
    ++empty;
    if (examples.size() < 3) {
      std::string_view head = text::first_chars(s, 120);
      examples.push_back(head.size() < s.size() ? std::string(head) + "..." : s);
    }
  }
  // The bounds are exclusive: 3 empty paragraphs out of 10 give 0.3 and cost 20, and 2 out of 5
  // give exactly 0.4, which also costs 20 and not 30.
  double ratio = static_cast<double>(empty) / static_cast<double>(paragraphs.size());
  long long deduction = ratio > 0.4 ? 30 : ratio > 0.25 ? 20 : ratio > 0.15 ? 10 : 0;
  return {{"total_paragraphs", paragraphs.size()},
          {"empty_count", empty},
          {"empty_ratio", text::round_to(ratio, 2)},
          {"examples", examples},
          {"deduction", deduction}};
}

// Compares the longer words of each heading with the first sentence of the paragraph that goes
// with it; headings without a paragraph are passed over. Both sides are lower-cased first, so the
// match ignores case.
json heading_echo(const TagIndex& html) {
  static const PhraseSet kOpeners = {"wat is ",
                                     "wat zijn ",
                                     "wat betekent ",
                                     "wat houdt ",
                                     "wat wordt bedoeld met",
                                     "laten we beginnen met",
                                     "om te beginnen",
                                     "allereerst",
                                     "what is ",
                                     "what are ",
                                     "what does ",
                                     "let's start with",
                                     "first of all"};
  long long count = 0;
  json examples = json::array();
  for (const auto& h : headings_with_paragraph(html)) {
    if (!h.paragraph) continue;
    std::string heading = text::lower(strip_tags(h.heading));
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // Splits on single spaces. The last word ends at the end of the string, after which `start`
    // lies past the size and stops the loop; an empty heading gives one empty word. The length
    // test drops empty pieces and short words such as "van". The words are views into `heading`,
    // which must stay unchanged while they are used.
    while (start <= heading.size()) {
      std::size_t sp = heading.find(' ', start);
      if (sp == std::string::npos) sp = heading.size();
      std::string_view w(heading.data() + start, sp - start);
      if (text::char_count(w) >= 4) words.push_back(w);
      start = sp + 1;
    }
    // Without this a heading of short words alone would divide by zero below.
    if (words.empty()) continue;
    std::string q = text::lower(strip_tags(*h.paragraph));
    std::string_view first;
    // Takes the first non-empty piece as the first sentence. If that piece holds nothing but
    // blanks, the heading is skipped rather than compared with a later sentence. `first` views
    // into `q`, so `q` has to live as long.
    for (auto piece : text::split_sentence_marks(q)) {
      if (!piece.empty()) {
        first = php_trim(piece);
        break;
      }
    }
    if (!text::present(first)) continue;
    std::size_t hits = 0;
    for (auto w : words) hits += text::contains(first, w) ? 1 : 0;
    double overlap = static_cast<double>(hits) / static_cast<double>(words.size());
    bool opener = kOpeners.any(first);
    // An overlap of 0.75 counts by itself; from 0.5 up to that it also needs one of the opener
    // phrases. For "voordelen van zonnepanelen" two words are compared, so a sentence with just
    // "zonnepanelen" scores 0.5 and counts if it also has, say, "wat zijn ".
    if (overlap >= 0.5 && (overlap >= 0.75 || opener)) {
      ++count;
      if (examples.size() < 3) {
        examples.push_back(
            fmt::format("H: \"{}\" → P: \"{}...\"", heading, text::first_chars(first, 80)));
      }
    }
  }
  return {
      {"count", count}, {"examples", examples}, {"deduction", std::min<long long>(7 * count, 20)}};
}

// Finds paragraphs that share more than 60% of their words of six or more characters with an
// earlier one. The word ids are keyed by views into the paragraphs' lower-cased text, so the list
// must not change while this runs.
json repetitive_paragraphs(const std::vector<AnalysedParagraph>& paragraphs) {
  // Word sets as sorted ids, and for each word the paragraphs that hold it, so that only
  // pairs sharing a word are ever compared.
  std::unordered_map<std::string_view, std::size_t> ids;
  ids.reserve(64 * paragraphs.size());
  std::vector<std::vector<std::size_t>> sets(paragraphs.size());
  std::vector<std::vector<std::size_t>> holders;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    text::for_each_ws_piece(paragraphs[i].lower, [&](std::string_view piece) {
      // The byte length is tested first because a piece under six bytes cannot have six
      // characters, which saves counting them.
      if (piece.size() < 6 || text::char_count(piece) < 6) return;
      // A new word gets the current size of `holders` as its id, and the next line adds the slot
      // at that index, so the two must stay together.
      auto [it, added] = ids.try_emplace(piece, holders.size());
      if (added) holders.emplace_back();
      auto& h = holders[it->second];
      // Paragraphs are visited in rising order, so a word already seen in this one has `i` at the
      // back of its list. This keeps each set free of duplicates and each holder list sorted,
      // which the binary search below relies on.
      if (h.empty() || h.back() != i) {
        h.push_back(i);
        sets[i].push_back(it->second);
      }
    });
  }
  std::vector<bool> marked(paragraphs.size(), false);
  std::vector<std::size_t> shared(paragraphs.size(), 0);
  std::vector<std::size_t> touched;
  long long count = 0;
  for (std::size_t a = 0; a < paragraphs.size(); ++a) {
    // A paragraph already marked as a repeat is not used as a model for later ones, and one
    // without long words has nothing to compare.
    if (marked[a] || sets[a].empty()) continue;
    touched.clear();
    for (std::size_t w : sets[a]) {
      const auto& h = holders[w];
      // Starts just after `a`, so a pair is looked at once and the mark falls on the later
      // paragraph.
      for (auto it = std::upper_bound(h.begin(), h.end(), a); it != h.end(); ++it) {
        if (marked[*it]) continue;
        // `touched` records a paragraph at its first shared word, so that the loop below visits
        // and resets just the counters that were used.
        if (shared[*it]++ == 0) touched.push_back(*it);
      }
    }
    std::sort(touched.begin(), touched.end());
    for (std::size_t b : touched) {
      double smaller = static_cast<double>(std::min(sets[a].size(), sets[b].size()));
      // Measured against the smaller set, so a short paragraph contained in a long one still
      // counts: sets of 10 and 5 words sharing 4 give 0.8. Sharing 3 gives exactly 0.6, which is
      // not enough. Both sets hold at least the shared word, so the divisor is not zero.
      if (static_cast<double>(shared[b]) / smaller > 0.6) {
        marked[b] = true;
        ++count;
      }
      // The counters are shared by all rounds of the outer loop and must be back at zero before
      // the next `a`.
      shared[b] = 0;
    }
  }
  return {{"count", count}, {"deduction", std::min<long long>(5 * count, 20)}};
}

}  // namespace

// Inner HTML of the p elements with more than 20 characters of text; without any p element,
// the blocks of the plain text between blank lines. Each with its text without tags.
std::vector<AnalysedParagraph> analysed_paragraphs(const Prepared& a) {
  std::vector<AnalysedParagraph> out;
  auto inners = paragraph_inners(a.tags);
  // The fallback to plain text applies when there is no p element at all. If there are p elements
  // but all are too short, the result is empty.
  if (!inners.empty()) {
    for (auto p : inners) {
      std::string s = strip_tags(p);
      // More than 20 characters: the first 20 do not reach the end.
      if (text::first_chars(s, 20).size() < s.size()) {
        std::string l = text::lower(s);
        out.push_back({p, std::move(s), std::move(l)});
      }
    }
    return out;
  }
  // Here the source is a view into `a.plain`, so `a` must outlive the returned list.
  for (auto piece : text::split_blank_lines(a.plain)) {
    if (piece.empty()) continue;
    std::string_view t = php_trim(piece);
    if (text::first_chars(t, 20).size() < t.size()) {
      std::string s = strip_tags(t);
      std::string l = text::lower(s);
      out.push_back({t, std::move(s), std::move(l)});
    }
  }
  return out;
}

CheckResult density_check(const Prepared& a) {
  auto paragraphs = analysed_paragraphs(a);
  // Too few paragraphs give the same 70 as the worst analysed text; the "error" entry tells the
  // two apart.
  if (paragraphs.size() < 3) {
    return {"information_density", 70.0, true, {{"error", "Too few paragraphs to analyze"}}};
  }
  json details = json::object();
  details["fluff_patterns"] = fluff_patterns(a);
  details["empty_paragraphs"] = empty_paragraphs(paragraphs);
  details["heading_echo"] = heading_echo(a.tags);
  details["repetitive_paragraphs"] = repetitive_paragraphs(paragraphs);
  long long deductions = 0;
  // Sums over whatever `details` holds, so each part must carry an integer "deduction". The caps
  // (30, 30, 20, 20) add up to 100, but anything past 30 in total no longer changes the score.
  for (const auto& d : details) deductions += d.at("deduction").get<long long>();
  return {"information_density",
          static_cast<double>(std::clamp<long long>(100 - deductions, 70, 100)), true,
          std::move(details)};
}

}  // namespace detail

// `a` is a named variable because the sources are views that need it alive; they are copied into
// strings before it goes. Paragraphs of 20 characters or fewer are left out, as in the check
// itself.
std::vector<std::string> extract_paragraphs(std::string_view html) {
  const detail::Prepared a(html);
  std::vector<std::string> out;
  for (const auto& p : detail::analysed_paragraphs(a)) out.emplace_back(p.source);
  return out;
}

CheckResult density_check(std::string_view html) {
  return detail::density_check(detail::Prepared(html));
}

}  // namespace quality
