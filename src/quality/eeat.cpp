// E-E-A-T check: textual signs of experience, expertise, authoritativeness and
// trustworthiness, each a sub-score with a maximum; the sum is raised to 70.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/time.h"
#include "quality/internal.h"
#include "quality/matchers.h"
#include "quality/phrases.h"
#include "quality/text.h"

namespace quality {
namespace detail {

namespace {

constexpr auto npos = std::string_view::npos;

// `search` is the lower-case text looked up in the article, `name` the spelling shown in the
// feedback.
struct TradeSource {
  std::string_view search;
  std::string_view name;
};

constexpr TradeSource kTradeSources[] = {
    {"hubspot", "HubSpot"},
    {"semrush", "Semrush"},
    {"ahrefs", "Ahrefs"},
    {"backlinko", "Backlinko"},
    {"neil patel", "Neil Patel"},
    {"content marketing institute", "Content Marketing Institute"},
    {"moz.com", "Moz"},
    {"mailchimp", "Mailchimp"},
    {"search engine journal", "Search Engine Journal"},
    {"search engine land", "Search Engine Land"},
};

// Adds up to 8 for practical phrases, 3 for examples, 5 for figures and 4 for tips, which is
// exactly the maximum of 20.
long long experience(const Prepared& a, std::string_view folded) {
  long long score = 0;
  std::size_t practical = a.phrases.present(Phrases::eeat_practical);
  score += practical > 3 ? 8 : practical >= 2 ? 6 : practical == 1 ? 4 : 0;
  if (a.phrases.any(Phrases::eeat_examples)) score += 3;
  // Any one kind of figure gives the 5 points, and more kinds add nothing. Amounts and percentages
  // are matched on the lowered text, ranges and units on the folded text.
  bool figures =
      currency_amount(a.lower) || number_percent(a.lower) ||
      number_range(folded,
                   {"jaar", "year", "maand", "month", "weken", "weeks", "cm", "kg", "km"}) ||
      number_unit(folded, {"km/u", "km/h", "mph", "gram", "kilo", "liter", "uur", "minuten"});
  if (figures) score += 5;
  if (a.phrases.any(Phrases::eeat_tips)) score += 4;
  return std::min<long long>(score, 20);
}

// Vocabulary gives up to 10, data and research up to 8, structure 5 and length up to 7, together
// the maximum of 30.
long long expertise(const Prepared& a, std::string_view folded) {
  // Upper-case runs that do not count as acronyms, such as common words set in capitals. Entries
  // must be in capitals to match, as the runs are compared unchanged.
  static const std::set<std::string_view> kAcronymStop = {
      "DE",  "HET",  "EEN", "VAN", "EN",   "IN",   "OP",  "IS",  "DIE", "DAT", "THE",
      "AND", "FOR",  "ARE", "NOT", "BUT",  "ALL",  "CAN", "HAS", "HER", "WAS", "ONE",
      "OUR", "OUT",  "YOU", "HAD", "HOT",  "HIS",  "HOW", "ITS", "FAQ", "II",  "III",
      "IV",  "HTML", "CSS", "URL", "HTTP", "JSON", "PDF", "OK",  "AM",  "PM",  "VS"};
  long long score = 0;
  // Vocabulary: listed terms plus up to three distinct acronyms (\b[A-Z]{2,6}\b).
  std::size_t terms = a.phrases.present(Phrases::eeat_terms);
  std::set<std::string_view> acronyms;
  for (std::string_view run : a.word_runs) {
    // The length is in bytes, which equals characters here because the next test lets through
    // nothing but A to Z.
    if (run.size() < 2 || run.size() > 6) continue;
    if (!std::all_of(run.begin(), run.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) continue;
    if (kAcronymStop.count(run) == 0) acronyms.insert(run);
  }
  // Acronyms can lift the vocabulary by three at most: 2 terms and 5 acronyms make 5, worth 8
  // points, while acronyms without any listed term reach 3, worth 5 points.
  std::size_t v = terms + std::min<std::size_t>(acronyms.size(), 3);
  score += v > 5 ? 10 : v >= 4 ? 8 : v >= 2 ? 5 : v == 1 ? 3 : 0;

  bool has_data = decimal_percent(a.lower) ||
                  number_range(folded, {"jaar", "year", "maand", "cm", "kg", "km"}) ||
                  number_unit(folded, {"km/u", "km/h", "mph", "gram", "kilo"});
  // The ten research expressions, all (?i), so matched on the folded text; a search runs only
  // where its literal part occurs.
  auto has = [&](std::string_view w) { return a.folded_phrases().has(Phrases::eeat_literals, w); };
  // A fixed expression such as "zo blijkt" counts as soon as it occurs; a bare word such as
  // "research" needs one of its listed companions.
  bool has_research =
      (has("onderzoek") &&
       lead_space_tail(folded, {"onderzoek"}, {"van", "door", "uit", "toont", "wijst", "laat"})) ||
      has("uit onderzoek") || has("zo blijkt") || has("levensverwachting") ||
      (has("research") &&
       lead_space_tail(folded, {"research"}, {"by", "from", "shows", "indicates", "suggests"})) ||
      (has("study") && lead_space_tail(folded, {"study"}, {"by", "from", "shows", "found"})) ||
      (has("according") && according_to_research(folded)) ||
      (has("estudio") && lead_space_tail(folded, {"estudio"}, {"de", "del", "muestra"})) ||
      (has("studie") && lead_space_tail(folded, {"studie"}, {"von", "zeigt"})) ||
      ((has("étude") || has("recherche")) &&
       lead_space_tail(folded, {"étude", "recherche"}, {"de", "montre", "indique"}));
  // Data or research alone gives 6, and having both adds just 2 more.
  score += has_data && has_research ? 8 : has_data || has_research ? 6 : 0;

  bool structure = a.tags.find("<ul") != npos || a.tags.find("<ol") != npos ||
                   a.tags.find("<li") != npos || numbered_item(a.lower) ||
                   a.tags.find("<h2") != npos || a.tags.find("<h3") != npos;
  if (structure) score += 5;

  // The bounds are exclusive: 1000 words give 5 points, 1001 give 7.
  std::size_t words = a.lower_words;
  score += words > 1000 ? 7 : words > 800 ? 5 : words > 500 ? 3 : 0;
  return std::min<long long>(score, 30);
}

// Builds the score and the feedback on unsuitable sources together. The positive parts reach at
// most 8 + 8 + 5 + 4 = 25, the maximum it reports, so no upper cap is applied.
json authoritativeness(const PostInput& post, const Prepared& a, std::string_view folded) {
  bool seo_topic = is_seo_topic(post);
  auto has = [&](std::string_view w) { return a.folded_phrases().has(Phrases::eeat_literals, w); };
  // The positions are worked out once and shared by the three tests below; when the literal does
  // not occur they stay empty.
  std::vector<std::size_t> moz = has("moz") ? moz_positions(folded) : std::vector<std::size_t>{};

  // Trade sources an article on another subject should not cite.
  json sources = json::array();
  long long penalty = 0;
  // An article about search or marketing may cite these sources freely: `sources` stays empty, so
  // it gets neither penalty nor feedback.
  if (!seo_topic) {
    bool listed_moz = false;
    for (const auto& src : kTradeSources) {
      if (!a.phrases.has(Phrases::eeat_trade_sources, src.search)) continue;
      sources.push_back(src.name);
      listed_moz = listed_moz || src.name == "Moz";
      penalty += 3;
    }
    // A bare mention is listed in the feedback without costing points; the flag prevents a second
    // "Moz" when the table already matched it.
    if (!moz.empty() && !listed_moz) sources.push_back("Moz");
    // The two phrasings are charged separately and on top of the table, so an article that matches
    // "moz.com" and both of them loses 9.
    if (attributed_to_moz(folded, moz)) penalty += 3;
    if (moz_reports(folded, moz)) penalty += 3;
  }

  long long score = 0;
  std::size_t markers = a.phrases.present(Phrases::eeat_authority);
  score += markers > 3 ? 8 : markers >= 2 ? 5 : markers == 1 ? 3 : 0;

  bool named = attributed(a.html);
  bool evidence = (has("blijkt uit") && blijkt_uit_research(folded)) || has("zo blijkt") ||
                  has("uit onderzoek") ||
                  (has("research") &&
                   lead_space_tail(folded, {"research"}, {"suggests", "indicates", "finds"})) ||
                  (has("studie") &&
                   lead_space_tail(folded, {"studies", "studie"},
                                   {"suggest", "indicate", "find", "confirm", "reveal", "show"})) ||
                  has("in de praktijk") || number_percent(a.lower);
  // A named source and evidence wording are weighed like data and research above: one gives 6,
  // both give 8.
  score += named && evidence ? 8 : named || evidence ? 6 : 0;

  score += post.faq_items >= 3 ? 5 : post.faq_items == 2 ? 4 : 0;
  if (a.folded_phrases().any(Phrases::eeat_organisations) && organisation_named(folded)) {
    score += 4;
  }
  // Stops at zero so that the penalty cannot eat into the other three sub-scores: 6 points with
  // three listed sources, a penalty of 9, give 0 and not -3.
  score = std::max<long long>(score - penalty, 0);

  json out = {{"score", score}, {"max", 25}};
  // Depends on the list, not on the penalty, so a source that cost nothing still yields feedback.
  if (!sources.empty()) {
    std::string names;
    for (const auto& s : sources) {
      if (!names.empty()) names += ", ";
      names += s.get<std::string>();
    }
    out["irrelevant_sources"] = sources;
    out["feedback"] = fmt::format(
        "Article references irrelevant SEO/marketing sources: {}. Replace these with sources "
        "relevant to the article topic, or remove them entirely.",
        names);
  }
  return out;
}

// The years of \b...\b tokens: maximal word runs made of ASCII digits.
struct Years {
  bool current = false;  // this year or the last
  bool old = false;      // 2010 to 2023
  bool any = false;      // 20xx
};

// The year is passed in, so the result depends on nothing but the arguments. One run can set
// several flags: with `year` 2024, "2023" is current, old and any at once.
Years years_in(const Prepared& a, int year) {
  std::string this_year = std::to_string(year);
  std::string last_year = std::to_string(year - 1);
  Years y;
  a.for_each_lower_run([&](std::string_view run) {
    // The whole run has to be digits, so a year joined to letters does not count.
    if (!std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
    if (run == this_year || run == last_year) y.current = true;
    // Four digits starting with "20" keep the value between 2000 and 2099, so `stoi` can neither
    // fail nor overflow.
    if (run.size() == 4 && run.substr(0, 2) == "20") {
      y.any = true;
      int v = std::stoi(std::string(run));
      if (v >= 2010 && v <= 2023) y.old = true;
    }
  });
  return y;
}

// The parts can reach 6 + 7 + 6 + 3 + 4 = 26, so the cap at 25 does take effect here. The score
// depends on the clock: an unchanged article can lose points when a new year begins.
long long trustworthiness(const PostInput& post, const Prepared& a) {
  long long score = 0;
  Years y = years_in(a, platform::time::current_year());
  // With 2025 as the current year, "2024" alone gives 6, "2024" beside "2019" gives 5, and "2019"
  // alone gives 3.
  if (y.current) {
    score += y.old ? 5 : 6;
  } else if (y.any) {
    score += 3;
  }
  score += post.faq_items >= 3 ? 7 : post.faq_items == 2 ? 6 : 0;
  // Rewards the absence of claim phrases, so a text with no content at all still gets these 6
  // points.
  if (!a.phrases.any(Phrases::eeat_claims)) score += 6;
  if (text::present(post.meta_title) && text::present(post.meta_description)) score += 3;
  if (a.phrases.any(Phrases::eeat_conclusion)) score += 4;
  return std::min<long long>(score, 25);
}

}  // namespace

// Runs the four parts on one prepared text; their maxima 20, 30, 25 and 25 make 100.
CheckResult eeat_check(const PostInput& post, const Prepared& a) {
  std::string_view folded = a.folded;
  long long exp = experience(a, folded);
  long long ex = expertise(a, folded);
  json auth = authoritativeness(post, a, folded);
  long long trust = trustworthiness(post, a);
  // Must read the authoritativeness score before `auth` is moved into the details below.
  long long sum = exp + ex + auth.at("score").get<long long>() + trust;
  json details = {{"experience", {{"score", exp}, {"max", 20}}},
                  {"expertise", {{"score", ex}, {"max", 30}}},
                  {"authoritativeness", std::move(auth)},
                  {"trustworthiness", {{"score", trust}, {"max", 25}}}};
  // Sub-scores of 12, 18, 9 and 16 sum to 55 and are reported as 70; the details keep the real
  // values.
  double score = static_cast<double>(std::clamp<long long>(sum, 70, 100));
  return {"eeat_compliance", score, true, std::move(details)};
}

}  // namespace detail

bool is_seo_topic(const PostInput& post) {
  static const PhraseSet kTopics = {"seo",
                                    "zoekmachineoptimalisatie",
                                    "search engine",
                                    "content marketing",
                                    "linkbuilding",
                                    "link building",
                                    "backlink",
                                    "keyword research",
                                    "zoekwoord",
                                    "online marketing",
                                    "digital marketing",
                                    "digitale marketing",
                                    "inbound marketing",
                                    "email marketing",
                                    "e-mail marketing",
                                    "marketing automation",
                                    "marketing tool"};
  // Either the focus keyword or the title is enough, and the article's text is not consulted. Both
  // are lowered first because the topics are written in lower case.
  return kTopics.any(text::lower(post.focus_keyword)) || kTopics.any(text::lower(post.title));
}

CheckResult eeat_check(const PostInput& post) {
  return detail::eeat_check(post, detail::Prepared(post.content));
}

}  // namespace quality
