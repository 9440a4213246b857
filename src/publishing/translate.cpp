#include "publishing/translate.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "html/sanitize.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/languages.h"
#include "platform/log.h"
#include "platform/secrets.h"
#include "platform/strings.h"
#include "platform/unicode.h"
#include "publishing/receiver.h"
#include "publishing/send.h"
#include "publishing/turns.h"
#include "store/kept_reply.h"
#include "store/site_secrets.h"

namespace translate {
namespace {

using json = nlohmann::json;
namespace http = platform::http;

constexpr std::chrono::seconds kTargetTimeout{30};

constexpr std::string_view kKnownByAddress =
    "The target site made the translation at {} but named no id for it, so an update would "
    "make a second post there. It is not sent again. If that post is no longer there, use "
    "\"Publish as new post\" beside this language.";

constexpr std::string_view kCreateUnanswered =
    "The last create of this translation sent to your API got no answer, so it may have made the "
    "post: check the target site. Nothing was sent again. If no post was made, press \"Publish as "
    "new post\" beside this language.";

// The reply's value under key when it is a non-empty text.
std::optional<std::string> reply_text(const json& reply, const char* key) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::nullopt;
  return it->get<std::string>();
}

std::string faq_block(const json& faq) {
  if (!faq.is_array() || faq.empty()) return "";
  std::string out = "\n\nFAQ ITEMS TO TRANSLATE:";
  for (std::size_t i = 0; i < faq.size(); ++i) {
    out += fmt::format("\n{}. Q: {}\n   A: {}", i + 1, platform::text_member(faq[i], "question"),
                       platform::text_member(faq[i], "answer"));
  }
  return out;
}

TranslationJob make_job(const json& article, const std::string& source, const json& version) {
  TranslationJob job;
  job.article_id = db::int_member(article, "id").value_or(0);
  job.source_language = source;
  job.target_language = platform::text_member(version, "language");
  job.url = platform::text_member(version, "url");
  job.token = platform::text_member(version, "token");
  job.title = platform::text_member(article, "title");
  job.content = platform::text_member(article, "content");
  job.excerpt = platform::text_member(article, "excerpt");
  job.meta_title = platform::text_member(article, "meta_title");
  job.meta_description = platform::text_member(article, "meta_description");
  job.focus_keyword = platform::text_member(article, "focus_keyword");
  job.slug = platform::text_member(article, "slug");
  // Data URLs stay home: only an address is passed on.
  std::string image = platform::text_member(article, "featured_image");
  if (image.size() >= 4 && image.rfind("http", 0) == 0) job.featured_image = image;
  if (auto type = db::str_member(article, "article_type")) job.article_type = *type;
  job.faq_items = db::json_col(article, "faq_items");
  return job;
}

}  // namespace

std::string language_name(const std::string& code) {
  return std::string(platform::languages::name(code).value_or(code));
}

PromptPair build_translation_prompt(const TranslationJob& job) {
  const std::string from = language_name(job.source_language);
  const std::string to = language_name(job.target_language);
  PromptPair p;
  p.system = platform::strings::join(
      {fmt::format(
           "You are a professional SEO content translator. Translate content from {} to {}.", from,
           to),
       "", "RULES:", "1. Preserve ALL HTML tags exactly - only translate text content inside tags",
       "2. Never modify tag attributes, class names, IDs, or URLs",
       "3. Keep [INTERNAL_LINK: ...] placeholders EXACTLY as they are",
       "4. Keep [PRODUCT_BLOCK: ...] shortcodes EXACTLY as they are",
       "5. Maintain the same tone, style and SEO optimization",
       "6. Translate naturally - not word-for-word",
       "7. Return ONLY valid JSON, no markdown code blocks"},
      "\n");
  p.user = platform::strings::join(
      {fmt::format("Translate this article from {} to {}.", from, to),
       "",
       "TITLE: " + job.title,
       "SLUG: " + job.slug,
       "FOCUS KEYWORD: " + job.focus_keyword,
       "META TITLE: " + (job.meta_title.empty() ? job.title : job.meta_title),
       "META DESCRIPTION: " + job.meta_description,
       "EXCERPT: " + job.excerpt,
       "",
       "HTML CONTENT:",
       job.content + faq_block(job.faq_items),
       "",
       "Return ONLY this JSON (no markdown, no code blocks):",
       "{",
       R"x(  "title": "translated title",)x",
       R"x(  "content": "translated HTML content",)x",
       R"x(  "excerpt": "translated excerpt",)x",
       R"x(  "meta_title": "translated meta title (max 60 chars)",)x",
       R"x(  "meta_description": "translated meta description (max 155 chars)",)x",
       R"x(  "slug": "url-friendly-translated-slug",)x",
       R"x(  "focus_keyword": "translated focus keyword",)x",
       R"x(  "faq_items": [{"question": "...", "answer": "..."}])x",
       "}"},
      "\n");
  return p;
}

json build_payload(const TranslationJob& job, const json& reply) {
  auto or_empty = [&](const char* key) { return reply_text(reply, key).value_or(""); };
  json faq = reply.is_object() && reply.contains("faq_items") && reply["faq_items"].is_array()
                 ? reply["faq_items"]
                 : json::array();
  json body = {{"article_type", job.article_type.empty() ? "standard" : job.article_type},
               {"content", or_empty("content")},
               {"excerpt", or_empty("excerpt")},
               {"faq_items", faq},
               {"featured_image", job.featured_image},
               {"focus_keyword", or_empty("focus_keyword")},
               {"meta_description", or_empty("meta_description")},
               {"meta_title", reply_text(reply, "meta_title").value_or(or_empty("title"))},
               {"slug", or_empty("slug")},
               {"status", "publish"},
               {"title", reply_text(reply, "title").value_or(job.title)}};
  if (job.remote_id) body["wordpress_post_id"] = *job.remote_id;
  return body;
}

RemotePost parse_publish_response(const json& reply) {
  auto at = [&](const char* pointer) -> const json* {
    json::json_pointer p(pointer);
    return reply.is_object() && reply.contains(p) ? &reply[p] : nullptr;
  };
  RemotePost out;
  for (const char* key : {"/data/link", "/url", "/wordpress_url", "/link"}) {
    const json* v = at(key);
    // The address is stored and listed as a link: only an http(s) one is kept.
    if (v && v->is_string() && publish::is_web_address(v->get_ref<const std::string&>())) {
      out.url = v->get<std::string>();
      break;
    }
  }
  for (const char* key : {"/wordpress_post_id", "/post_id", "/data/id", "/id"}) {
    const json* v = at(key);
    if (!v) continue;
    if (v->is_number()) {
      out.remote_id = v->dump();
      out.id = *v;
      break;
    }
    if (v->is_string() && !v->get_ref<const std::string&>().empty()) {
      out.remote_id = v->get<std::string>();
      out.id = *v;
      break;
    }
  }
  return out;
}

TranslationResult translate_and_publish(const Llm& llm, const TranslationJob& job,
                                        const std::function<void(const std::string&)>& keep,
                                        const std::function<void()>& creating) {
  if (job.create_unanswered) throw Error(std::string(kCreateUnanswered));
  if (!job.remote_id && !job.remote_url.empty())
    throw UnnamedPost(fmt::format(kKnownByAddress, job.remote_url), job.remote_url);
  const PromptPair prompt = build_translation_prompt(job);
  json reply;
  if (auto kept = db::kept_reply(job.kept_reply, {prompt.system, prompt.user})) {
    reply = std::move(*kept);
  } else {
    Llm client = llm;
    if (client.provider == "openai") client.model = "gpt-4o-mini";
    reply = client.json(prompt.system, prompt.user, 0.3);
    // Paid for: the check below may wait for room and the send for the target, and a restart
    // in either would otherwise pay for it again.
    if (keep) keep(db::kept_reply_text({prompt.system, prompt.user}, reply));
  }

  json body = build_payload(job, reply);
  if (job.url.empty()) throw Error("Target site URL is missing");
  // An empty translation would replace the post with nothing.
  if (body["content"].get_ref<const std::string&>().empty())
    throw RefusedReply("The model returned no translated content");
  try {
    body["content"] = sanitize::article_html(body["content"].get<std::string>());
  } catch (const std::exception& e) {
    // A check that could not start says nothing of the reply.
    if (std::string_view(e.what()) == sanitize::kNoWatcher) throw;
    throw RefusedReply(e.what());
  }
  http::Request request = publish::signed_post(job.url, job.token, body.dump(), kTargetTimeout);
  if (!job.remote_id && job.own_api && creating) creating();
  json answer = publish::receive(std::move(request), publish::Exchange::translation_send,
                                 "wordpress", job.remote_id, job.remote_url)
                    .reply;
  // An update's answer names the post that was sent, so what it leaves out stays as stored.
  RemotePost post = parse_publish_response(answer);
  if (!post.remote_id && !job.remote_id && post.url)
    throw UnnamedPost(fmt::format(kKnownByAddress, *post.url), *post.url);
  if (!post.remote_id) post.remote_id = job.remote_id;
  if (!post.url && job.remote_id && !job.remote_url.empty()) post.url = job.remote_url;
  return {post.remote_id, post.url, std::move(body)};
}

namespace {

// A translation sent twice at once would make two posts on the target: the run the user
// started and the one after a publish wait for each other, version by version.
using VersionTurns = publish::Turns<std::pair<std::int64_t, std::string>>;
VersionTurns& version_turns() {
  static VersionTurns t;
  return t;
}

// The version entries this run translates, in array order.
std::vector<json> chosen_versions(const json& versions, const std::string& source,
                                  const std::optional<std::vector<std::string>>& languages) {
  std::vector<json> out;
  for (const json& version : versions) {
    const std::string language = platform::text_member(version, "language");
    if (language.empty() || language == source) continue;
    if (languages && std::find(languages->begin(), languages->end(), language) == languages->end())
      continue;
    out.push_back(version);
  }
  return out;
}

// The create addresses of those of the sites that are the user's own API, trimmed.
std::vector<std::string> own_api_addresses(const std::vector<json>& sites) {
  std::vector<std::string> out;
  for (const json& site : sites) {
    if (publish::platform(site) != "custom") continue;
    std::string url = platform::unicode::trim(platform::text_member(site, "webhook_url"));
    if (!url.empty()) out.push_back(std::move(url));
  }
  return out;
}

std::int64_t translate_versions(db::Db& db, std::int64_t article_id,
                                const std::optional<std::vector<std::string>>& languages,
                                const std::optional<std::string>& gone_address,
                                const std::optional<std::string>& unanswered) {
  json article, site;
  std::vector<std::string> own_api;
  std::optional<Llm> llm;
  std::exception_ptr llm_failure;
  std::string llm_error;
  {
    auto lk = db.lock();
    auto a = db::row(lk, "SELECT * FROM articles WHERE id=?1", {article_id});
    if (!a) throw Error("article not found");
    article = std::move(*a);
    auto s = db::row(lk, "SELECT * FROM sites WHERE id=?1",
                     {db::int_member(article, "site_id").value_or(0)});
    if (!s) throw Error("site not found");
    site = std::move(*s);
    own_api = own_api_addresses(db::rows(lk, "SELECT settings, webhook_url FROM sites"));
    try {
      llm = Llm::from_settings(lk);
    } catch (const std::exception& e) {
      llm_failure = std::current_exception();
      llm_error = secrets::redact(e.what());
    }
  }
  const json settings = lib::open_settings_secrets(db::json_col(site, "settings"));
  const std::string source = db::str_member(site, "language").value_or("nl");
  const json versions = settings.is_object() && settings.contains("language_versions") &&
                                settings["language_versions"].is_array()
                            ? settings["language_versions"]
                            : json::array();
  const std::vector<json> chosen = chosen_versions(versions, source, languages);

  if (!llm) {
    // The rows show the user why nothing was translated.
    try {
      auto lk = db.lock();
      for (const json& version : chosen)
        lk->run(
            "INSERT INTO translations (article_id, language, status, error) VALUES "
            "(?1,?2,'failed',?3) ON CONFLICT(article_id, language) DO UPDATE SET "
            "status='failed', error=?3, updated_at=datetime('now')",
            {article_id, platform::text_member(version, "language"), llm_error});
    } catch (const std::exception&) {
      platform::log::ignored("the translation rows could not be marked failed");
    }
    std::rethrow_exception(llm_failure);
  }

  std::int64_t done = 0;
  for (const json& version : chosen) {
    const std::string language = platform::text_member(version, "language");
    // Held until the outcome is stored, so the next run reads the post this one made.
    VersionTurns::Turn turn(version_turns(), {article_id, language});
    std::optional<std::string> remote_id;
    std::string remote_url, unnamed_url, kept_reply;
    bool create_unanswered = false;
    try {
      db::write_paid(db, [&](db::Conn& c) {
        c.run(
            "INSERT INTO translations (article_id, language, status) VALUES (?1,?2,'running') "
            "ON CONFLICT(article_id, language) DO UPDATE SET status='running', error=NULL, "
            "updated_at=datetime('now')",
            {article_id, language});
        // A post made by an earlier attempt is updated, not made again.
        if (auto row = db::row(c,
                               "SELECT wordpress_post_id, url, kept_reply, create_unanswered "
                               "FROM translations WHERE article_id=?1 AND language=?2",
                               {article_id, language})) {
          if (auto id = db::str_member(*row, "wordpress_post_id"); id && !id->empty())
            remote_id = std::move(*id);
          std::string url = db::str_member(*row, "url").value_or("");
          // A post known only by the address the user says is gone is not waited for.
          if (remote_id || url != gone_address) remote_url = std::move(url);
          kept_reply = db::str_member(*row, "kept_reply").value_or("");
          // Nor is a create the user says made no post, when it is the one the user was shown.
          auto mark = db::str_member(*row, "create_unanswered");
          create_unanswered = mark && mark != unanswered;
        }
      });
    } catch (const std::exception&) {
      // Unread, an earlier attempt's post would look like none: a send would make a second one.
      platform::log::ignored("a translation row could not be read; the version is not sent");
      continue;
    }

    // The paid reply waits on the row, not in memory alone, for the check and the send.
    auto keep = [&](const std::string& text) {
      try {
        db::write_paid(db, [&](db::Conn& c) {
          c.run("UPDATE translations SET kept_reply=?1 WHERE article_id=?2 AND language=?3",
                {text, article_id, language});
        });
      } catch (const std::exception&) {
        platform::log::ignored(
            "the translation still waits in memory, as it would without the copy");
      }
    };
    // Marked before the create leaves, so that neither a lost answer nor a restart during the
    // send lets the next run make a second post; an answer clears the mark.
    bool create_sent = false;
    auto creating = [&] {
      db::write_paid(db, [&](db::Conn& c) {
        c.run(
            "UPDATE translations SET create_unanswered=lower(hex(randomblob(8))) WHERE "
            "article_id=?1 AND language=?2",
            {article_id, language});
      });
      create_sent = true;
    };
    std::optional<TranslationResult> result;
    std::string error;
    bool refused = false, maybe_delivered = false;
    try {
      TranslationJob job = make_job(article, source, version);
      job.remote_id = std::move(remote_id);
      job.remote_url = std::move(remote_url);
      job.kept_reply = std::move(kept_reply);
      job.own_api = std::find(own_api.begin(), own_api.end(), platform::unicode::trim(job.url)) !=
                    own_api.end();
      job.create_unanswered = create_unanswered;
      result = translate_and_publish(*llm, job, keep, creating);
    } catch (const http::MaybeDelivered& e) {
      error = secrets::redact(e.what());
      maybe_delivered = true;
    } catch (const UnnamedPost& e) {
      error = e.what();
      unnamed_url = e.url;
    } catch (const RefusedReply& e) {
      error = secrets::redact(e.what());
      refused = true;
    } catch (const std::exception& e) {
      error = secrets::redact(e.what());
    }

    try {
      // The target holds the post now: without its id stored, the next run would make another.
      db::write_paid(db, [&](db::Conn& c) {
        // The kept reply goes with the outcome it became, or with its refusal; a send that
        // failed keeps it for the next run.
        if (result) {
          c.run(
              "UPDATE translations SET status='done', wordpress_post_id=?1, url=?2, error=NULL, "
              "kept_reply=NULL, create_unanswered=NULL, updated_at=datetime('now') WHERE "
              "article_id=?3 AND language=?4",
              {result->remote_id, result->url, article_id, language});
        } else {
          // Answered, or never sent: the next run may send the create again.
          c.run(
              "UPDATE translations SET status='failed', error=?1, updated_at=datetime('now'), "
              "url=COALESCE(?4, url), kept_reply=CASE WHEN ?5 THEN NULL ELSE kept_reply END, "
              "create_unanswered=CASE WHEN ?6 THEN NULL ELSE create_unanswered END "
              "WHERE article_id=?2 AND language=?3",
              {error, article_id, language,
               unnamed_url.empty() ? db::Param(nullptr) : db::Param(unnamed_url), refused,
               create_sent && !maybe_delivered});
        }
      });
      if (result) ++done;
    } catch (const std::exception&) {
      platform::log::ignored("a translation outcome could not be recorded");
    }
  }
  return done;
}

}  // namespace

std::int64_t translate_all(db::Db& db, std::int64_t article_id,
                           const std::optional<std::vector<std::string>>& languages,
                           const std::optional<std::string>& gone_address,
                           const std::optional<std::string>& unanswered) {
  try {
    return translate_versions(db, article_id, languages, gone_address, unanswered);
  } catch (const std::exception& e) {
    // Both callers drop the error: this line is what is left of a run that could not start.
    try {
      auto lk = db.lock();
      db::log(
          lk, std::nullopt,
          fmt::format("article {}: translation failed: {}", article_id, secrets::redact(e.what())));
    } catch (const std::exception&) {
      platform::log::ignored("a translation failure could not be logged");
    }
    throw;
  }
}

bool has_language_versions(db::Db& db, std::int64_t site_id) {
  try {
    auto lk = db.lock();
    auto s = db::row(lk, "SELECT settings FROM sites WHERE id=?1", {site_id});
    if (!s) return false;
    json settings = db::json_col(*s, "settings");
    if (!settings.is_object() || !settings.contains("language_versions") ||
        !settings["language_versions"].is_array() || settings["language_versions"].empty())
      return false;
    return db::setting(lk, "auto_translate") != std::optional<std::string>("0");
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace translate
