/*
 * Builds the three prompts that help an owner set up or connect a site, and turns the model's
 * reply to the first one into a list of answers. The prompt functions only assemble text and
 * return a system part and a user part; the handlers in commands.cpp send them. A question and its
 * answer are linked by position alone: prefill_prompt asks for the answers in the order of
 * SETUP_QUESTIONS, prefill_answers returns one entry per question, and generate_prompt pairs the
 * two lists by index. Reordering the questions therefore changes the meaning of any answer list
 * made before.
 */
#include "onboarding/site_setup.h"
#include "platform/error.h"
#include "platform/unicode.h"
#include "prompts/prompts.h"

namespace site_setup {

namespace {

// Goes into the help prompt word for word, so "{domain}" stays literal there; the real domain
// stands on a line of its own in that prompt. The routes are also written out in detect.cpp, and
// both places have to change together.
constexpr std::string_view kWordPressFacts =
    "The site is WordPress with the Quillory plugin (v2.4.0+). The endpoint is POST "
    "{domain}/wp-json/quillory/v1/article; the public health route GET "
    "/wp-json/quillory/v1/health must answer 200. Plugin must be active, REST API must not be "
    "blocked (security plugins, firewall, Cloudflare bot rules), https required, and the secret "
    "in the plugin settings must be identical to the one in the app. 404 on wp-json = permalinks "
    "set to Plain (set to Post name) or plugin inactive.";
constexpr std::string_view kShopifyFacts =
    "The site is a Shopify store. Articles go to the Quillory Shopify app endpoint "
    "(…/api/article) with the secret in the X-Quillory-Secret header. The Liquid bundle only "
    "displays articles.";
constexpr std::string_view kLaravelFacts =
    "The site is a Laravel app with the quillory/article-inbox package (v1.1.0+). The endpoint "
    "is POST {domain}/quillory/ingest. It needs QUILLORY_INGEST_SECRET in .env (config cached? "
    "run php artisan config:clear). Responses: 422 = fine, 401 = wrong secret, 503 = secret not "
    "set, 404 = package/route missing (route cache? php artisan route:clear), 419/405 = wrong "
    "method or CSRF on a different route.";

// The separator goes only between items, so an empty list gives "" and nothing trails the last
// item. An empty item still gets its separators, which is how the "" entries in the prompt lists
// below become blank lines.
std::string join(const std::vector<std::string>& lines, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += sep;
    out += lines[i];
  }
  return out;
}

}  // namespace

// Names are compared exactly and in lower case. Everything else falls back to the WordPress facts,
// including "unknown", "custom" or an "unsupported:Wix" from detect_platform. The views refer to
// string constants, so they stay valid for the whole run.
std::string_view platform_facts(std::string_view platform) {
  if (platform == "laravel") return kLaravelFacts;
  if (platform == "shopify") return kShopifyFacts;
  return kWordPressFacts;
}

// The scan text is inserted whole, with no length limit here, so the caller decides how large the
// prompt gets.
Prompt prefill_prompt(std::string_view name, std::string_view domain, std::string_view language,
                      std::string_view scan) {
  const std::string lang = prompts::language_name(language);
  std::vector<std::string> questions;
  // Numbered from 1 for the model; the reply carries no numbers and is matched by array position.
  for (std::size_t i = 0; i < SETUP_QUESTIONS.size(); ++i)
    questions.push_back(std::to_string(i + 1) + ". " + std::string(SETUP_QUESTIONS[i]));
  std::string user = "Website: " + std::string(name) + " (" + std::string(domain) +
                     "). Content language: " + lang + ".\n";
  user += "\nTEXT OF THE WEBSITE:\n";
  user += scan;
  // Asking for an empty string where the text says nothing keeps the array aligned: a question
  // left out of the reply would shift every later answer by one.
  user +=
      "\n\nAnswer these questions as the owner of this website would, based ONLY on the text "
      "above. Keep each answer to 1-3 sentences, written in " +
      lang + ". If the text gives no information for a question, answer with an empty string.\n";
  user += join(questions, "\n");
  // The count comes from the question list itself, so adding a question also changes the number of
  // items requested.
  user += "\n\nReturn JSON: {\"answers\": [\"...\", ... " + std::to_string(SETUP_QUESTIONS.size()) +
          " items in the same order]}";
  return {
      "You help a website owner set up an AI article writer. You summarise what a website "
      "is about. Respond with JSON only.",
      user};
}

// Accepts JSON of any shape. A reply that is not an object, or has no "answers" array, gives a
// list of empty strings instead of an error, and the owner simply starts with blank fields.
std::vector<std::string> prefill_answers(const json& reply) {
  std::vector<std::string> out;
  if (reply.is_object()) {
    auto it = reply.find("answers");
    // An item that is not a string, such as null or 3, becomes "" and is not skipped, because
    // skipping it would move the following answers to the wrong questions.
    if (it != reply.end() && it->is_array())
      for (const json& a : *it) out.push_back(a.is_string() ? a.get<std::string>() : "");
  }
  // Forces one entry per question: two answers too few are filled up with two empty strings, two
  // too many are cut from the end.
  out.resize(SETUP_QUESTIONS.size());
  return out;
}

Prompt connect_help_prompt(std::string_view platform, std::string_view webhook_url,
                           std::string_view error, std::string_view domain,
                           std::string_view language) {
  // A blank or whitespace-only language is caught here and becomes English; only other values
  // reach language_name.
  const std::string lang = platform::unicode::trim(language).empty()
                               ? std::string("English")
                               : prompts::language_name(language);
  std::vector<std::string> lines = {
      "A user tried to connect their website to Quillory Desktop and the connection test failed.",
      "Domain: " + std::string(domain),
      "Platform: " + std::string(platform),
      "Address used: " + std::string(webhook_url),
      "Error shown: " + std::string(error),
      "",
      "Facts about the integration:",
      std::string(platform_facts(platform)),
      "",
      "Explain in " + lang +
          ", in plain language for a non-technical person, what most likely went wrong and give "
          "2-4 numbered steps to fix it. Maximum 120 words. No preamble.",
  };
  return {
      "You are a friendly support engineer who helps people connect their website. Be "
      "concrete and short.",
      join(lines, "\n")};
}

// Throws when no answer has any text. The check comes before the prompt is built, so the command
// handler never gets as far as sending a request for a blank form.
Prompt generate_prompt(std::string_view name, std::string_view domain, std::string_view language,
                       const std::vector<std::string>& answers) {
  bool any = false;
  // Trimming first means that an answer made only of spaces or line breaks counts as blank.
  for (const auto& a : answers) any = any || !platform::unicode::trim(a).empty();
  if (!any) throw Error("Answer at least one question");

  std::vector<std::string> pairs;
  // The smaller size keeps both index accesses in range. With a shorter answer list the remaining
  // questions are left out of the prompt; surplus answers have no question and are ignored.
  for (std::size_t i = 0; i < std::min(SETUP_QUESTIONS.size(), answers.size()); ++i) {
    std::string a = platform::unicode::trim(answers[i]);
    // A blank answer stays in the prompt as "(no answer)", which gives the model the missing
    // answers that the closing instruction tells it to replace with sensible defaults.
    pairs.push_back("Q: " + std::string(SETUP_QUESTIONS[i]) +
                    "\nA: " + (a.empty() ? std::string("(no answer)") : a));
  }
  const std::string lang = prompts::language_name(language);
  // The reply to this template is handed to normalize_setup, so a key renamed here must be checked
  // there too. Ranges such as 3-50 are only instructions to the model; this function does not
  // enforce them.
  std::vector<std::string> lines = {
      "Website: " + std::string(name) + " (" + std::string(domain) + "). Articles are written in " +
          lang + ".",
      "",
      "OWNER'S ANSWERS:",
      join(pairs, "\n\n"),
      "",
      "Return a JSON object with exactly these keys:",
      "{",
      "  \"summary\": \"2 sentences in English: what you understood about the site\",",
      "  \"tone_of_voice\": {\"formality\": \"informal|neutral|formal\", \"audience_type\": "
      "\"short description of the reader\", \"writing_style\": \"1-2 sentences on how to "
      "write\", \"tone_descriptors\": [\"up to 6 adjectives in " +
          lang + "\"], \"forbidden_words\": [\"words/phrases never to use, in " + lang +
          "\"], \"preferred_vocabulary\": [\"words/phrases to prefer, in " + lang + "\"]},",
      "  \"extra_instructions\": \"concise rules for the writer as bullet lines starting with '- ' "
      "(max 900 characters): brand rules, facts, claims to avoid, formats, what to stress\",",
      "  \"search_intents\": [\"choose from informational, practical, checklist, comparison\"],",
      "  \"cluster_size\": {\"min_articles\": 3-50, \"max_articles\": 3-50},",
      "  \"min_posts_per_day\": 1-5, \"max_posts_per_day\": 1-5,",
      "  \"total_posts_target\": number of articles to plan in total,",
      "  \"review_mode\": \"draft (owner checks every article) | smart (only weak articles are "
      "checked) | autopilot (AI publishes everything)\",",
      "  \"categories\": [{\"name\": \"in " + lang + "\", \"description\": \"one sentence\"}]",
      "}",
      "Base every value on the answers; when an answer is missing, choose a sensible default for "
      "this kind of site. 'Articles per week' maps to posts per day (e.g. 7 per week = 1 per "
      "day).",
  };
  return {
      "You configure an AI article writer for a website. From the owner's answers you "
      "produce a complete, practical configuration. Be concrete, never generic. Respond "
      "with JSON only.",
      join(lines, "\n")};
}

}  // namespace site_setup
