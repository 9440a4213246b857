/*
 * Polishes an article in two model passes, a rewrite and then a proofread, and returns a copy with
 * the new content. polish_inner drives them over one shared Rewrite, which starts with the
 * original text, so a pass that fails or returns nothing leaves the previous content in place.
 * With an Anthropic key the rewrite may search the web and cites sources; otherwise the step's own
 * client rewrites without search. Sources from the search pass are swept into the HTML before the
 * proofread and again after it.
 */
#include "refine/polish.h"

#include <chrono>

#include "model_services/provider.h"
#include "model_services/quirks.h"
#include "platform/error.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "platform/unicode.h"
#include "refine/refine_sources.h"

namespace http = platform::http;
namespace uc = platform::unicode;

namespace refine {
namespace {

// Dutch must stay first, because polish_language falls back to the first entry. The other columns
// are wording examples that placeholders passes to the prompt templates.
constexpr PolishLanguage kLanguages[] = {
    {"nl", "Dutch", "je/jij", "eigenlijk", "'overigens', 'toch', 'tegelijkertijd'",
     "'Waarom eigenlijk?', 'Klinkt logisch, toch?'"},
    {"en", "English", "you", "actually", "'still', 'at the same time', 'that said'",
     "'Why exactly?', 'Makes sense, right?'"},
    {"de", "German", "du/Sie", "eigentlich", "'\u00fcbrigens', 'dennoch', 'gleichzeitig'",
     "'Warum eigentlich?', 'Klingt logisch, oder?'"},
    {"fr", "French", "tu/vous", "en fait", "'d\\'ailleurs', 'pourtant', 'en m\u00eame temps'",
     "'Pourquoi au juste?', 'Logique, non?'"},
    {"es", "Spanish", "t\u00fa/usted", "en realidad",
     "'por cierto', 'sin embargo', 'al mismo tiempo'",
     "'\u00bfPor qu\u00e9 exactamente?', '\u00bfTiene sentido, no?'"},
    {"it", "Italian", "tu/Lei", "in realt\u00e0", "'del resto', 'eppure', 'allo stesso tempo'",
     "'Perch\u00e9 esattamente?', 'Ha senso, no?'"},
    {"pt", "Portuguese", "tu/voc\u00ea", "na verdade",
     "'ali\u00e1s', 'por\u00e9m', 'ao mesmo tempo'",
     "'Por que exatamente?', 'Faz sentido, n\u00e3o?'"},
};

// The longer limit belongs to the rewrite, where a single request may include up to eight web
// searches.
constexpr std::chrono::seconds kRewriteTimeout{240};
constexpr std::chrono::seconds kProofreadTimeout{180};
// 32 shifted left by 20 is 33,554,432 bytes, or 32 MiB, applied to the replies of both providers.
constexpr std::size_t kMaxReply = 32u << 20;

// The content is a separate argument because it changes between the passes: polish_inner builds
// these values once from the original and again from the rewrite.
Pairs placeholders(const PolishLanguage& lang, const std::string& title, const ArticleInput& input,
                   const std::string& content) {
  return {{"LANG_NAME", std::string(lang.name)},
          {"LANG_CODE", std::string(lang.code)},
          {"PRONOUN", std::string(lang.pronoun)},
          {"FILLER", std::string(lang.filler)},
          {"TRANSITIONS", std::string(lang.transitions)},
          {"RHETORICAL", std::string(lang.rhetorical)},
          {"TITLE", title},
          {"FOCUS", input.focus_keyword},
          {"SECONDARY", platform::strings::join(input.secondary_keywords, ", ")},
          {"CONTENT", content}};
}

// The settings' Anthropic key, else the step client's own when it is an Anthropic client.
std::string anthropic_key(const RefineCtx& ctx) {
  // A key setting of only white space counts as absent and falls through to the step client. An
  // empty result is what sends polish_inner to the rewrite without search.
  if (ctx.anthropic_key)
    if (std::string k = uc::trim(*ctx.anthropic_key); !k.empty()) return k;
  if (ctx.llm.provider == "anthropic" && !uc::trim(ctx.llm.api_key).empty()) return ctx.llm.api_key;
  return "";
}

// The configured model wins, then the step client's model, but only if that client is an Anthropic
// one with a key. A model name of another provider therefore never reaches the Anthropic request.
std::string anthropic_model(const RefineCtx& ctx) {
  if (std::string m = uc::trim(ctx.anthropic_model); !m.empty()) return m;
  if (ctx.llm.provider == "anthropic" && !uc::trim(ctx.llm.api_key).empty() &&
      !ctx.llm.model.empty())
    return ctx.llm.model;
  return "claude-haiku-4-5-20251001";
}

// The submit_rewrite input of the reply, else a JSON answer in its text; null when neither.
json rewrite_result(const json& reply) {
  json blocks = va(reply, "content");
  // The first submit_rewrite call decides the result, whatever text or search blocks surround it.
  // If that call has no input, the result is null and the text is not tried.
  for (const json& block : blocks)
    if (vs(block, "type") == "tool_use" && vs(block, "name") == "submit_rewrite")
      return block.is_object() ? block.value("input", json()) : json();
  try {
    // The text is a fallback for a model that answers without calling the tool. JSON that lacks
    // rewritten_content is not accepted as an answer.
    json parsed = extract_json(anthropic_text(blocks));
    if (parsed.is_object() && parsed.contains("rewritten_content")) return parsed;
  } catch (const std::exception&) {
    platform::log::ignored("a reply without a usable answer keeps the content");
  }
  return nullptr;
}

// State passed from the rewrite to the proofread. The content holds a complete article at every
// stage; sources and missing are filled only by the rewrite with search.
struct Rewrite {
  std::string content;
  std::vector<json> sources;
  std::vector<json> missing;
};

void search_rewrite(const RefineCtx& ctx, const std::string& key, const std::string& system,
                    const std::string& user, Rewrite& r) {
  const std::string model = anthropic_model(ctx);
  // The tools are offered but no tool choice is set, so the model may answer in plain text;
  // rewrite_result covers that case. The cache_control entry marks the system text for the
  // provider's prompt cache.
  json body = {
      {"model", model},
      {"max_tokens", 16000},
      {"thinking", quirks::thinking_off(model)},
      {"system",
       json::array(
           {{{"type", "text"}, {"text", system}, {"cache_control", {{"type", "ephemeral"}}}}})},
      {"tools",
       json::array({submit_rewrite_tool(),
                    {{"type", "web_search_20250305"}, {"name", "web_search"}, {"max_uses", 8}}})},
      {"messages", json::array({{{"role", "user"}, {"content", user}}})}};
  json result = rewrite_result(anthropic_messages(key, std::move(body), kRewriteTimeout.count()));
  std::string rewritten = vs(result, "rewritten_content");
  // Leaving before the sources are taken keeps them empty, so the later sweep does not run on an
  // article that was never rewritten.
  if (rewritten.empty()) return;
  json sources = va(result, "sources");
  r.sources.assign(sources.begin(), sources.end());
  // The HTML is cleaned first, so the sweep works on the text that will be kept. What it reports
  // as missing goes into the proofread prompt.
  SweepResult swept = sweep_sources(clean_rewritten(rewritten), r.sources);
  r.content = std::move(swept.html);
  r.missing = std::move(swept.missing);
}

void plain_rewrite(const RefineCtx& ctx, const std::string& system, const std::string& user,
                   Rewrite& r) {
  // The addendum adapts the system prompt, which is shared with the search variant, to a client
  // without web search.
  json reply = ctx.llm.json(system + std::string(no_search_addendum()), user, 0.3);
  // The sources of a rewrite without search are not trusted: no sweep runs on them.
  if (std::string rewritten = vs(reply, "rewritten_content"); !rewritten.empty())
    r.content = clean_rewritten(rewritten);
}

// Takes the values by copy because it adds one of its own. Errors from the request are passed on
// to polish_inner, which keeps the content.
void proofread(const RefineCtx& ctx, Pairs values, Rewrite& r) {
  std::string missing;
  try {
    // dump throws on text that is not valid UTF-8. The fallback is the same "[]" that an empty
    // list gives, so the proofread still runs.
    missing = json(r.missing).dump(2);
  } catch (const std::exception&) {
    missing = "[]";
  }
  // Must be added before the templates are filled, or the MISSING placeholder would have no value.
  values.emplace_back("MISSING", std::move(missing));
  std::string system = fill(proofread_system_template(), values);
  std::string user = fill(proofread_user_template(), values);
  json reply;
  // A key that is blank after trimming counts as none. With a key the reply's shape is fixed by a
  // strict schema; on the other path no schema is passed, so the expected keys are spelled out in
  // the prompt.
  if (std::string key = ctx.openai_key ? uc::trim(*ctx.openai_key) : ""; !key.empty()) {
    reply = proofread_openai(key, system, user);
  } else {
    reply = llm_with(ctx.llm, "gpt-4o-mini")
                .json(system +
                          "\n\nReturn a JSON object with keys corrected_content (string) and "
                          "corrections_count (integer).",
                      user, 0.0);
  }
  // An empty correction keeps the rewrite. corrections_count is requested but plays no part in the
  // result.
  if (std::string corrected = vs(reply, "corrected_content"); !corrected.empty())
    r.content = std::move(corrected);
}

}  // namespace

// Only the bare code matches after trimming and lower-casing: " EN " finds English, while "en-US"
// has no entry and falls back to Dutch.
PolishLanguage polish_language(std::string_view code) {
  const std::string c = uc::to_lower(uc::trim(code));
  for (const auto& lang : kLanguages)
    if (lang.code == c) return lang;
  return kLanguages[0];
}

// Describes the tool through which the search rewrite returns its answer. The minimum of five
// sources is an instruction to the model; search_rewrite accepts however many come back.
json submit_rewrite_tool() {
  // In this brace syntax a list of pairs that each start with a string becomes an object, while a
  // list of plain strings stays an array. That is why "properties" is an object and "required" an
  // array.
  json source = {
      {"type", "object"},
      {"required", {"name", "url", "claim"}},
      {"properties",
       {{"name",
         {{"type", "string"},
          {"description", "Short name, e.g. 'Universiteit Utrecht', 'RIVM 2024'"}}},
        {"url", {{"type", "string"}, {"description", "Working URL from web_search results"}}},
        {"claim",
         {{"type", "string"},
          {"description", "The concrete factual claim this source supports"}}}}}};
  return {
      {"name", "submit_rewrite"},
      {"description",
       "Submit the final rewritten article and sources. rewritten_content is 100% in the target "
       "language. sources MUST contain >= 5 entries (>= 7 for YMYL) spanning >= 4 distinct "
       "hostnames and multiple source types (government + independent + vendor where "
       "applicable). Every source URL MUST appear inline as <a href> in rewritten_content \u2014 "
       "counts of sources[] URLs and inline http-anchors must be equal. No unsourced specific "
       "numbers."},
      {"input_schema",
       {{"type", "object"},
        {"required", {"sources", "rewritten_content"}},
        {"properties",
         {{"sources",
           {{"type", "array"},
            {"minItems", 5},
            {"description",
             "Every external source cited. HARD MINIMUM 5 entries (7 for YMYL). Each URL MUST "
             "appear inline as <a href> in rewritten_content. Each entry underpins a concrete "
             "factual claim (stat/date/regulation/quote). Must span >= 4 distinct hostnames and "
             "cover multiple source types (government + independent + vendor where applicable). "
             "Aggregator/comparison blogs count as 1 source max."},
            {"items", source}}},
          {"rewritten_content",
           {{"type", "string"},
            {"description",
             "Full rewritten HTML in the target language, FAQ included. 100% in target language. "
             "Embed each source URL inline as <a href=\"URL\" target=\"_blank\" "
             "rel=\"noopener\">name</a> at the exact point of the claim. No References/Sources "
             "list at the end. No unsourced specific regional/percentage/currency/date "
             "claims."}}}}}}}};
}

// Sends the body until a reply succeeds or an error is final. The body is taken by value because a
// resend may change its thinking entry, and the caller's own must not follow.
json anthropic_messages(const std::string& key, json body, int timeout_seconds) {
  const std::string model = scalar(body.value("model", json()));
  const std::string url = model_services::base_url("anthropic", std::nullopt) + "/v1/messages";
  for (int resends = 0;; ++resends) {
    // The request is built anew on each round so that it carries the body as last changed.
    http::Request r;
    r.method = "POST";
    r.url = url;
    r.sensitive_header("x-api-key", key);
    r.header("anthropic-version", "2023-06-01");
    r.json(body);
    r.timeout = std::chrono::seconds(timeout_seconds);
    r.reach = http::Reach::service;
    r.max_body = kMaxReply;
    http::Response reply = http::send(r);
    // Parsed before the status is checked, since a refused request explains itself in the same
    // JSON.
    json parsed = reply.json();
    if (reply.ok()) return parsed;
    std::string message = "unknown error";
    if (parsed.is_object())
      if (auto e = parsed.find("error"); e != parsed.end() && e->is_object())
        message = platform::text_member(*e, "message", message);
    const auto status = static_cast<std::uint16_t>(reply.status);
    // A resend needs a thinking entry to change, a resend left and a fix learned from this error.
    // The order matters: learn_thinking_fix is not called once the resends are used up.
    if (body.contains("thinking") && resends < quirks::kThinkingResends &&
        quirks::learn_thinking_fix(model, status, message)) {
      // Asked again for the same model now that a fix has been learned; the rest of the body stays
      // the same.
      body["thinking"] = quirks::thinking_off(model);
      continue;
    }
    // Reached for every other failure and also when the resends have run out, so the loop cannot
    // go on without end.
    throw Error(model_services::provider_error("Anthropic", reply.status, parsed, message));
  }
}

// Text blocks are joined without a separator, because one answer can be split over several blocks.
// JSON cut in the middle of a string is whole again when rewrite_result parses it.
std::string anthropic_text(const json& blocks) {
  std::string out;
  if (!blocks.is_array()) return out;
  for (const json& block : blocks)
    if (vs(block, "type") == "text" && block.contains("text") && block["text"].is_string())
      out += block["text"].get<std::string>();
  return out;
}

json proofread_openai(const std::string& key, const std::string& system, const std::string& user) {
  // Strict mode requires that every property is listed as required and that additional ones are
  // forbidden, so a new field has to be added in both places.
  json body = {{"model", "gpt-4o-mini"},
               {"messages", json::array({{{"role", "system"}, {"content", system}},
                                         {{"role", "user"}, {"content", user}}})},
               {"response_format",
                {{"type", "json_schema"},
                 {"json_schema",
                  {{"name", "proofread_result"},
                   {"strict", true},
                   {"schema",
                    {{"type", "object"},
                     {"properties",
                      {{"corrected_content", {{"type", "string"}}},
                       {"corrections_count", {{"type", "integer"}}}}},
                     {"required", {"corrected_content", "corrections_count"}},
                     {"additionalProperties", false}}}}}}}};
  http::Request r;
  r.method = "POST";
  r.url = model_services::base_url("openai", std::nullopt) + "/v1/chat/completions";
  r.sensitive_header("Authorization", "Bearer " + key);
  r.json(body);
  r.timeout = kProofreadTimeout;
  r.reach = http::Reach::service;
  r.max_body = kMaxReply;
  http::Response reply = http::send(r);
  json parsed = reply.json();
  if (!reply.ok())
    throw Error(model_services::provider_error("OpenAI", reply.status, parsed, "unknown error"));
  // The default is an empty object: a successful reply without a usable choice then reads as "no
  // correction" in proofread, not as an error.
  std::string content = "{}";
  if (parsed.is_object())
    if (auto choices = parsed.find("choices");
        choices != parsed.end() && choices->is_array() && !choices->empty())
      if (const json& first = choices->front(); first.is_object() && first.contains("message"))
        content = platform::text_member(first["message"], "content", "{}");
  try {
    // The model's answer is itself JSON inside a string, so it needs a second parse. The prefix in
    // the error tells this failure from an HTTP one.
    return platform::read_json_or_throw(content);
  } catch (const std::exception& e) {
    throw Error(std::string("OpenAI proofread: ") + e.what());
  }
}

json polish_inner(const RefineCtx& ctx, const ArticleInput& input, const json& article,
                  const std::string& extra) {
  const std::string original = article_content(article);
  // An article without content comes back unchanged, before any model is asked.
  if (original.empty()) return article;
  const PolishLanguage lang = polish_language(ctx.language);
  const std::string title = article_title(article, input.title);

  // Starting from the original is what lets either pass fail without losing the article.
  Rewrite r{original, {}, {}};
  Pairs values = placeholders(lang, title, input, r.content);
  // The extra instructions go into the rewrite's system prompt only; the proofread does not see
  // them.
  const std::string system = with_extra(fill(polish_system_template(), values), extra);
  const std::string user = fill(polish_user_template(), values);
  // Once there is a key, a failed search rewrite is not retried without search; the original goes
  // on to the proofread.
  try {
    if (std::string key = anthropic_key(ctx); !key.empty())
      search_rewrite(ctx, key, system, user, r);
    else
      plain_rewrite(ctx, system, user, r);
  } catch (const std::exception&) {
    platform::log::ignored("a failed rewrite keeps the content for the proofread");
  }

  try {
    // The values are built again because r.content may now be the rewrite. Reusing the earlier
    // ones would proofread the original and bring it back.
    proofread(ctx, placeholders(lang, title, input, r.content), r);
  } catch (const std::exception&) {
    platform::log::ignored("a failed proofread keeps the rewritten content");
  }

  // Puts back the links a proofreader removed or rewrote.
  if (!r.sources.empty()) r.content = sweep_sources(std::move(r.content), r.sources).html;

  // Only the content is replaced in a copy, so the other fields survive and the caller's article
  // is not changed.
  json copy = article;
  set_content(copy, r.content);
  return copy;
}

}  // namespace refine
