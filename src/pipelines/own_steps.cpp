// The steps whose work the engine does itself: HTML clean-up, the link check and the hand-over
// to image creation; and the competitor analysis that the competitors step runs.
#include <fmt/format.h>

#include "html/cleanup.h"
#include "pipelines/engine.h"
#include "pipelines/operations.h"
#include "pipelines/step_kit.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/regex.h"
#include "platform/serper.h"
#include "platform/unicode.h"
#include "store/brief_answers.h"

using json = nlohmann::json;
namespace http = platform::http;
namespace uc = platform::unicode;

namespace flow {
namespace {

std::string normalise_domain(std::string domain) {
  auto strip_prefix = [&](std::string_view p) {
    while (domain.compare(0, p.size(), p) == 0) domain.erase(0, p.size());
  };
  strip_prefix("https://");
  strip_prefix("http://");
  strip_prefix("www.");
  while (!domain.empty() && domain.back() == '/') domain.pop_back();
  return domain;
}

bool link_works(const std::string& url) {
  using namespace std::chrono_literals;
  http::Request req;
  req.method = "HEAD";
  req.url = url;
  req.user_agent = "LinkValidator/1.0";
  req.timeout = 5s;
  req.max_body = flow::steps::kMaxBody;
  req.reach = http::Reach::public_only;  // a link the model wrote
  try {
    // HEAD spares the download of the page. Some servers refuse that method with 403 or 405
    // although the page exists, so only these two are tried again with GET; a 404 is final after
    // one request.
    auto head = http::send(req);
    if (head.status >= 200 && head.status < 400) return true;
    if (head.status != 403 && head.status != 405) return false;
    req.method = "GET";
    return http::send(req).ok();
  } catch (const std::exception&) {
    // A timeout or a failed connection counts as a broken link, which makes the caller drop the
    // anchor.
    return false;
  }
}

}  // namespace

std::string validate_external_links(const std::string& html, const std::string& domain) {
  // Group 1 is the address and group 2 the inner HTML. Both wildcards are lazy, so a match ends at
  // the first closing tag instead of swallowing several links; the flags let tags be in any case
  // and span lines.
  static const platform::regex::Regex anchor(
      "(?is)<a\\s[^>]*?href\\s*=\\s*[\"']([^\"']+)[\"'][^>]*>(.*?)</a>");
  const std::string own = normalise_domain(domain);
  // Checked one at a time, in order; an address that occurs twice is checked twice.
  std::string out = anchor.replace_all(html, [&](const platform::regex::Match& m) {
    const std::string& url = m.str(1);
    // Relative paths, page anchors and mailto links stay exactly as written.
    if (url.size() < 4 || url.compare(0, 4, "http") != 0) return m.str();
    // Links to the site itself are kept without a request. The empty check matters: searching for
    // an empty string succeeds at position 0, so without it a missing domain would exempt every
    // link.
    if (!own.empty() && url.find(own) != std::string::npos) return m.str();
    // A working link is rebuilt from address and inner HTML, so other attributes of the old tag
    // are gone; a broken one leaves only its inner HTML in the text.
    if (link_works(url))
      return fmt::format("<a href=\"{}\" rel=\"nofollow noopener\" target=\"_blank\">{}</a>", url,
                         m.str(2));
    return m.str(2);
  });
  return html::dedupe_links_per_block(out);
}

// Searches for the keyword, collects the text of up to three results and has the model compare
// them. A failed search, an empty result list or a failed model call gives nothing instead of an
// exception, so the caller can go on without an analysis.
std::optional<json> competitor_analysis(const std::string& serper_key,
                                        const std::string& focus_keyword,
                                        const std::string& language, const flow::Env& env,
                                        const db::PaidAnswers& paid) {
  using namespace std::chrono_literals;
  // The search wants a country, not a language: "pt" becomes "br", "en" becomes "us", and any
  // other code is passed on as it is, so "de" stays "de".
  const std::string country = language == "pt" ? "br" : language == "en" ? "us" : language;

  std::optional<json> organic;
  try {
    http::Request search =
        platform::serper::search_request(serper_key, focus_keyword, country, language, 3);
    search.max_body = flow::steps::kMaxBody;
    // The pages are read after the search is paid for; keyed on what is asked, not on the key.
    organic = paid.once({"serper", search.body.data}, [&]() -> std::optional<json> {
      json answer = http::send(search).json();
      // A reply that is no object gives nothing, while an object without an organic list gives an
      // empty array. The empty array passes the check after the search and ends at the test for
      // empty `entries`.
      if (!answer.is_object()) return std::nullopt;
      json found = answer.value("organic", json());
      return found.is_array() ? std::move(found) : json::array();
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!organic || !organic->is_array()) return std::nullopt;

  std::vector<std::string> entries;
  for (std::size_t i = 0; i < organic->size() && i < 3; ++i) {
    const json& result = (*organic)[i];
    std::string link = flow::text_member(result, "link");
    std::string title = flow::text_member(result, "title");
    // The snippet is the starting value and is only replaced by a successful reply, so an error
    // status and an exception both leave it in place.
    std::string page = flow::text_member(result, "snippet");
    // Caught per page, so one unreachable result does not cost the other two.
    try {
      http::Request get;
      get.url = link;
      get.user_agent = "Mozilla/5.0 (compatible; RevaderOrorivur/1.0)";
      get.timeout = 8s;
      get.max_body = flow::steps::kMaxBody;
      get.reach = http::Reach::public_only;  // a search result
      auto reply = http::send(get);
      if (reply.ok()) page = html::strip_html(reply.decoded_text());
    } catch (const std::exception&) {
      platform::log::ignored("the snippet stands in for a page that cannot be read");
    }
    // The word count covers the whole text while only its first 3000 characters go into the
    // prompt, so the model still learns how long a page is. Where the snippet stands in, the count
    // is that of the snippet.
    entries.push_back(fmt::format("## Position {}: {}\nURL: {}\nWord count: {}\nContent: {}", i + 1,
                                  title, link, flow::steps::count_words(page),
                                  uc::substr(page, 0, 3000)));
  }
  if (entries.empty()) return std::nullopt;

  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) joined += (i ? "\n\n" : "") + entries[i];
  // Doubled braces are fmt's escape for a literal brace in the JSON sample.
  std::string user = fmt::format(
      "Focus keyword: {}\nLanguage: {}\n\nCompetitor articles ranking for this keyword:\n\n{}\n\n"
      "Return JSON: {{\"avg_word_count\": number, \"common_topics\": [], \"content_gaps\": [], "
      "\"strengths\": [], \"weaknesses\": [], \"recommended_word_count\": number, "
      "\"recommended_headings\": [], \"summary\": \"\"}}",
      focus_keyword, language, joined);
  try {
    return env.llm.json("You are an SEO content analyst. Respond in valid JSON.", user, 0.3);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace flow

namespace flow::steps {
namespace {

std::string clean_html(const Step&, const Env&, State& state, const std::string&) {
  state.article["content"] = html::strip_wrapper(text_member(state.article, "content"));
  return "ok";
}

// With no domain stored for the site, its own absolute links are requested like external ones.
std::string validate_links(const Step&, const Env& env, State& state, const std::string&) {
  state.article["content"] = flow::validate_external_links(text_member(state.article, "content"),
                                                           text_member(env.site, "domain"));
  return "ok";
}

std::string images(const Step&, const Env& env, State& state, const std::string&) {
  // Asked before anything is paid for. While no image code is installed, this call throws and the
  // step ends here.
  if (!operations().images_configured(*env.db)) return "skipped (no OpenAI/Pixabay key)";

  // Brief content that is not an object, or lacks the terms, hands a null value to `image_terms`.
  json brief_content = db::json_col(env.brief, "brief_content");
  json search_terms =
      brief_content.is_object() ? brief_content.value("image_search_terms", json()) : json();
  ImageTerms terms = operations().image_terms(search_terms);
  const std::string content = text_member(state.article, "content");
  // The step pays several times; a restart within it finds what was paid for on the brief.
  const db::PaidAnswers paid = db::brief_answers(env.db, env.brief_id);
  // Prompts from the brief take precedence. When there are none, prompts and captions are replaced
  // together, so captions never stay behind from another set.
  if (terms.body_prompts.empty()) {
    auto [prompts, captions] = body_image_prompts(env, content, paid);
    terms.body_prompts = std::move(prompts);
    terms.body_captions = std::move(captions);
  }
  auto recent = recent_featured_images(*env.db, db::int_member(env.brief, "site_id").value_or(0));

  // The braces fill ImageRequest by position, so this order has to follow the order of its fields.
  // `recent` and `terms` are moved from and must not be used afterwards.
  ArticleImages result =
      operations().generate_images(*env.db, {text_member(state.article, "title"), env.focus_keyword,
                                             content, std::move(recent), std::move(terms), paid});
  // Stored before the alt text is requested, so the article already has its pictures whatever
  // happens next.
  state.article["content"] = result.html;
  if (result.featured) {
    const auto& f = *result.featured;
    // The address is preferred over the source; with neither, the state gets an empty value.
    state.featured_image = f.url ? f.url : f.source;
    std::string alt;
    // The pictures exist by now, so a failed alt text falls back to the one that came with the
    // image instead of failing the step.
    try {
      alt = operations().image_alt_text(*env.db, text_member(state.article, "excerpt"),
                                        text_member(state.article, "title"), env.focus_keyword,
                                        env.lang, paid);
    } catch (const std::exception&) {
      alt = f.alt;
    }
    state.article["featured_image_alt"] = alt;
  }
  std::string notes;
  // Two notes "a" and "b" become "a; b"; no notes give an empty text.
  for (std::size_t i = 0; i < result.notes.size(); ++i) notes += (i ? "; " : "") + result.notes[i];
  return notes;
}

}  // namespace

// All three are marked as needing an article because they work on its content. Only the images
// entry offers an `on_error` field.
std::vector<StepType> own_types() {
  return {
      built_in("clean_html", Needs::article, clean_html, "Clean the HTML", "Cleanup", 0,
               "Removes html/body wrappers the model sometimes adds.", json::array()),
      built_in("validate_links", Needs::article, validate_links, "Check external links", "Cleanup",
               0, "Keeps working links (rel=\"nofollow noopener\") and removes broken ones.",
               json::array()),
      built_in("images", Needs::article, images, "Create images", "Media", 0,
               "Featured and in-article images (Pixabay first, then OpenAI).",
               json::array({on_error()})),
  };
}

}  // namespace flow::steps
