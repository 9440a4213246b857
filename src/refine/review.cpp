/*
 * Has a model review an article for SEO and for E-E-A-T, then has it rewrite the article to settle
 * what the reviews found. Both reviews bring the model's reply into a common shape with "scores",
 * "overall_score" and "issues", which tailored_rewrite_inner reads. It turns them into one
 * numbered list of problems plus title and meta instructions, and sends those with the article.
 * apply_rewrite merges the reply into a copy, keeping the article's own text where the reply has
 * none.
 */
#include "refine/review.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/regex.h"
#include "platform/unicode.h"

namespace uc = platform::unicode;

namespace refine {
namespace {

// Returns JSON null for an absent member, so a review carries the key either way and a missing
// score stays distinct from 0.
json member_or_null(const json& reply, std::string_view key) {
  if (reply.is_object())
    if (auto it = reply.find(key); it != reply.end()) return *it;
  return nullptr;
}

// A text member; absent, non-text and empty give `fallback`.
std::string text_or(const json& item, std::string_view key, std::string_view fallback = "") {
  std::string s = vs(item, key);
  return s.empty() ? std::string(fallback) : s;
}

}  // namespace

json seo_review_inner(const RefineCtx& ctx, const ArticleInput& input, const json& article,
                      const std::string& extra) {
  const std::string lang = language_name(ctx.language);
  // The user's extra instructions join the system prompt only; the article and its keywords go in
  // the user prompt.
  std::string system = with_extra(fill(seo_system_template(), {{"LANG", lang}}), extra);
  std::string user = fill(seo_user_template(), {{"LANG", lang},
                                                {"FOCUS", input.focus_keyword},
                                                {"TITLE", article_title(article, input.title)},
                                                {"SECONDARY", secondary_str(input)},
                                                {"META_TITLE", vs(article, "meta_title")},
                                                {"META_DESC", vs(article, "meta_description")},
                                                {"CONTENT", article_content(article)}});
  json reply = ctx.llm.json(system, user, 0.2);
  // The reply's "seo_scores" and "overall_seo_score" are stored under the names the E-E-A-T review
  // uses too, so the rewrite handles both alike. Members not listed here are dropped.
  return {{"scores", member_or_null(reply, "seo_scores")},
          {"overall_score", member_or_null(reply, "overall_seo_score")},
          {"issues", va(reply, "issues")},
          {"weak_headings", va(reply, "weak_headings")},
          {"suggested_title", member_or_null(reply, "suggested_title")},
          {"suggested_meta_title", member_or_null(reply, "suggested_meta_title")},
          {"suggested_meta_description", member_or_null(reply, "suggested_meta_description")}};
}

json eeat_review_inner(const RefineCtx& ctx, const ArticleInput& input, const json& article,
                       const std::string& extra) {
  const std::string lang = language_name(ctx.language);
  std::string system = with_extra(fill(eeat_system_template(), {{"LANG", lang}}), extra);
  std::string sheet = vs(article, "research_fact_sheet");
  // The heading is part of the value, so an article without a fact sheet leaves no empty section
  // in the prompt.
  std::string research = sheet.empty() ? "" : "\nRESEARCH FACT SHEET:\n" + sheet;
  std::string user = fill(eeat_user_template(), {{"LANG", lang},
                                                 {"FOCUS", input.focus_keyword},
                                                 {"TITLE", article_title(article, input.title)},
                                                 {"CONTENT", article_content(article)},
                                                 {"RESEARCH", research}});
  json reply = ctx.llm.json(system, user, 0.2);
  // "none" stands for no missing guidance; build_rewrite_issues tests for that exact word and
  // skips the section.
  json review = {{"scores", member_or_null(reply, "eeat_scores")},
                 {"overall_score", member_or_null(reply, "overall_eeat_score")},
                 {"missing_expert_guidance", text_or(reply, "missing_expert_guidance", "none")}};
  // A list that is absent or not an array becomes an empty one, which later produces no section.
  for (const char* key : {"issues", "language_errors", "thin_sections", "ai_phrases_found",
                          "promotional_mentions", "fact_check_issues"})
    review[key] = va(reply, key);
  return review;
}

std::string build_rewrite_issues(const json& seo, const json& eeat) {
  std::string out;
  // One counter runs through all sections: two language errors and one weak heading are numbered
  // 1, 2 and 3, so each number names one problem in the whole prompt.
  int n = 1;
  // A section with its heading, only when its array has items.
  auto section = [&](const json& review, const char* key, const char* heading, auto&& line) {
    json items = va(review, key);
    // Returning before the heading also leaves the counter alone, so a skipped section makes no
    // gap in the numbers.
    if (items.empty()) return;
    out += heading;
    for (const json& item : items) out += line(n++, item);
  };

  section(eeat, "language_errors", "\n### LANGUAGE ERRORS (fix ALL of these)\n",
          [](int i, const json& e) {
            return fmt::format("{}. [HIGH] \"{}\" \u2192 \"{}\" (in section: {})\n", i,
                               vs(e, "broken"), vs(e, "corrected"),
                               text_or(e, "section", "unknown"));
          });
  section(seo, "weak_headings", "\n### WEAK HEADINGS (replace with better versions)\n",
          [](int i, const json& h) {
            return fmt::format("{}. \"{}\" \u2192 \"{}\" (reason: {})\n", i, vs(h, "current"),
                               vs(h, "suggested"), vs(h, "reason"));
          });
  // Items here and in the next two sections are read as plain values, hence scalar; vs looks up a
  // member and would give "" for a string. An object in the list would show as "undefined".
  section(eeat, "ai_phrases_found",
          "\n### AI PHRASES TO REPLACE (rewrite each with natural, specific text)\n",
          [](int i, const json& p) {
            return fmt::format(
                "{}. \"{}\" \u2192 replace with concrete, specific information. Do NOT use "
                "generic alternatives.\n",
                i, scalar(p));
          });
  section(eeat, "promotional_mentions", "\n### PROMOTIONAL TONE (neutralize these mentions)\n",
          [](int i, const json& m) {
            return fmt::format(
                "{}. \"{}\" \u2192 rewrite as a neutral example, not a recommendation. Use "
                "phrasing like \"sommige gebruikers kiezen voor...\" instead of \"gebruik...\"\n",
                i, scalar(m));
          });
  section(eeat, "thin_sections",
          "\n### THIN SECTIONS (expand to 400-600+ words with 3-5 paragraphs of SPECIFIC facts)\n",
          [](int i, const json& s) {
            return fmt::format(
                "{}. Section \"{}\" \u2014 add specific numbers, measurements, concrete examples, "
                "or actionable steps. NO generic statements.\n"
                "   BAD: \"Gezonde voeding is belangrijk voor honden\"\n"
                "   GOOD: \"Volwassen honden hebben voeding nodig met 18-22% eiwit en 5-8% vet\"\n",
                i, scalar(s));
          });
  // A single text and not an array, so it cannot go through section, but it takes its number from
  // the same counter.
  if (std::string guidance = vs(eeat, "missing_expert_guidance");
      !guidance.empty() && guidance != "none") {
    out += "\n### MISSING EXPERT GUIDANCE\n";
    out += fmt::format(
        "{}. {}\n"
        "   \u2192 Add a paragraph explaining when to consult a professional (doctor, vet, "
        "specialist, etc.) with specific warning signs.\n"
        "   Example: \"Neem contact op met een dierenarts wanneer je hond plotseling minder eet, "
        "koorts heeft of gedragsveranderingen vertoont.\"\n",
        n++, guidance);
  }
  // The defaults lean to caution: an issue without a severity is shown as HIGH, and one without a
  // suggested fix tells the model to remove the claim.
  section(eeat, "fact_check_issues",
          "\n### FACT-CHECK ISSUES (HIGHEST PRIORITY \u2014 factual accuracy)\n",
          [](int i, const json& f) {
            return fmt::format(
                "{}. [{}] CLAIM: \"{}\"\n   \u2192 PROBLEM: {}\n   \u2192 APPLY FIX: {}\n", i,
                uc::to_upper(text_or(f, "severity", "high")), vs(f, "claim"), vs(f, "issue"),
                text_or(f, "suggested_fix", "remove the claim entirely"));
          });

  // The remaining issues of both reviews, grouped by area in order of first appearance.
  std::vector<std::pair<std::string, std::vector<json>>> groups;
  // The SEO review comes first, and an area named by both reviews shares one group. SEO areas
  // "headings" and "links" followed by an E-E-A-T "headings" give two groups, the first with two
  // items.
  for (const json* review : {&seo, &eeat})
    for (const json& item : va(*review, "issues")) {
      std::string area = text_or(item, "area", "undefined");
      // A linear search over a vector keeps the order of first appearance, which a map would
      // replace with alphabetical order.
      auto g = std::find_if(groups.begin(), groups.end(),
                            [&](const auto& group) { return group.first == area; });
      // insert may move the vector's storage, so g is set again from its return value before use.
      if (g == groups.end()) g = groups.insert(groups.end(), {area, {}});
      g->second.push_back(item);
    }
  for (const auto& [area, items] : groups) {
    // Upper-cased only for display: grouping compared the area as written, so "Links" and "links"
    // stay two groups under the same heading.
    out += "\n### " + uc::to_upper(area) + "\n";
    for (const json& item : items) {
      out += fmt::format("{}. [{}] {}\n", n++, uc::to_upper(text_or(item, "severity", "undefined")),
                         vs(item, "problem"));
      out += "   \u2192 FIX: " + vs(item, "fix") + "\n";
      if (std::string s = vs(item, "section"); !s.empty()) out += "   \u2192 SECTION: " + s + "\n";
    }
  }
  return out;
}

// Gives "" when there is nothing to change, which lets the caller leave out the whole block. Only
// the title is compared with the current one; meta suggestions are passed on whenever they are not
// empty.
std::string build_meta_instructions(const json& seo, const std::string& current_title) {
  std::string out;
  if (std::string t = vs(seo, "suggested_title"); !t.empty() && t != current_title)
    out += "\n- CHANGE TITLE TO: \"" + t + "\"";
  if (std::string t = vs(seo, "suggested_meta_title"); !t.empty())
    out += "\n- USE META TITLE: \"" + t + "\"";
  if (std::string d = vs(seo, "suggested_meta_description"); !d.empty())
    out += "\n- USE META DESCRIPTION: \"" + d + "\"";
  return out;
}

namespace {

// A reply that stops mid-sentence is cut after its last sentence end, when that lies in the
// second half; an open paragraph is closed.
std::string repair_cut_off(std::string text) {
  // Text counts as finished when its last character before trailing white space is a full stop,
  // question mark, exclamation mark or ">". Ending in a letter or a comma counts as cut off.
  static const platform::regex::Regex complete(R"([.?!>]\s*$)");
  if (complete.search(text)) return text;
  std::size_t p = std::string::npos;
  // p becomes the latest of these ends. A mark must be followed by a blank, a closing tag or a
  // line break, so the point in "3.5" is not taken for a sentence end.
  for (std::string_view end : {". ", ".</", ".\n", "? ", "?</", "?\n", "! ", "!</", "!\n"})
    if (auto at = text.rfind(end); at != std::string::npos && (p == std::string::npos || at > p))
      p = at;
  // Limits the loss to less than half: in 1000 bytes, a last end at 400 leaves the text as it is,
  // while one at 900 cuts it to 901 bytes.
  if (p == std::string::npos || static_cast<double>(p) <= text.size() * 0.5) return text;
  // The marks are one byte each, so p + 1 keeps the mark and drops what follows, including a
  // closing tag right behind it.
  text.resize(p + 1);
  auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // Counted after the cut, because the cut itself may have removed the closing tag. Only paragraph
  // tags without attributes are counted.
  if (count("<p>") > count("</p>")) text += "</p>";
  return text;
}

// The reply's text when non-empty, else the article's own, else "".
std::string text_from(const json& reply, const json& article, std::string_view key) {
  std::string s = vs(reply, key);
  return s.empty() ? vs(article, key) : s;
}

}  // namespace

json apply_rewrite(const json& article, const json& reply, const json& seo, const json& eeat) {
  json copy = article;
  std::string content = uc::trim(vs(reply, "content"));
  // Content that is empty or only blanks keeps the article's own text; only new text goes through
  // the repair.
  content = content.empty() ? article_content(article) : repair_cut_off(std::move(content));
  // Setting a member by name throws on a JSON array or string, so these members are written only
  // to an object.
  if (copy.is_object()) {
    // All three members are written even when neither side has a text, in which case they are "".
    for (const char* key : {"title", "meta_title", "meta_description"})
      copy[key] = text_from(reply, article, key);
    // Replaces any quality review the article already carried; both reviews are stored whole
    // beside the model's account of its changes.
    copy["quality_review"] = {{"seo", seo},
                              {"eeat", eeat},
                              {"rewrite",
                               {{"changes_summary", member_or_null(reply, "changes_summary")},
                                {"word_count", member_or_null(reply, "word_count")},
                                {"expected_scores", member_or_null(reply, "expected_scores")}}}};
  }
  set_content(copy, content);
  return copy;
}

json tailored_rewrite_inner(const RefineCtx& ctx, const ArticleInput& input, const json& article,
                            const json& seo, const json& eeat, const std::string& extra) {
  const std::string lang = language_name(ctx.language);
  // The same title goes into the prompt and into the comparison in build_meta_instructions, so the
  // model is not told to change a title to the one it already sees.
  const std::string title = article_title(article, input.title);
  std::string meta = build_meta_instructions(seo, title);
  // The heading is added only when there are lines below it; otherwise META_BLOCK is filled with
  // nothing.
  if (!meta.empty()) meta = "\n=== META TAG CHANGES ===" + meta;
  auto overall = [](const json& review) {
    json score = member_or_null(review, "overall_score");
    // scalar would print a missing score as "null", so it is shown as 0.
    return score.is_null() ? std::string("0") : scalar(score);
  };
  std::string system = with_extra(fill(rewrite_system_template(), {{"LANG", lang}}), extra);
  std::string user = fill(rewrite_user_template(),
                          {{"LANG", lang},
                           {"SEO_OVERALL", overall(seo)},
                           {"EEAT_OVERALL", overall(eeat)},
                           {"SEO_BREAKDOWN", score_lines(member_or_null(seo, "scores"))},
                           {"EEAT_BREAKDOWN", score_lines(member_or_null(eeat, "scores"))},
                           {"TITLE", title},
                           {"FOCUS", input.focus_keyword},
                           {"SECONDARY", secondary_str(input)},
                           {"CONTENT", article_content(article)},
                           {"ISSUES", build_rewrite_issues(seo, eeat)},
                           {"META_BLOCK", meta}});
  json reply = llm_with(ctx.llm, "gpt-4o-mini").json(system, user, 0.3);
  // Must come before apply_rewrite, which would quietly fall back to the old text and pass it off
  // as rewritten. Content of blanks only gets past this test and does take that fallback.
  if (vs(reply, "content").empty()) throw Error("rewrite returned no content");
  return apply_rewrite(article, reply, seo, eeat);
}

}  // namespace refine
