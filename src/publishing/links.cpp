#include "publishing/links.h"

#include <fmt/format.h>

#include <algorithm>

#include "html/cleanup.h"
#include "html/escape.h"
#include "html/sanitize.h"
#include "lifecycle/quality_run.h"
#include "platform/error.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "store/kept_reply.h"

namespace links {
namespace {

using json = nlohmann::json;
namespace rx = platform::regex;
namespace uni = platform::unicode;

constexpr std::size_t kMaxLinks = 3;
constexpr std::size_t kMaxPhraseWords = 6;
constexpr std::size_t kMinFollowing = 4;
constexpr std::size_t kPromptParagraphChars = 450;

const rx::Regex& marker_re() {
  static const rx::Regex r(R"(\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|\s*([^\]]*?)\s*\])");
  return r;
}
const rx::Regex& anchor_re() {
  static const rx::Regex r(R"((?is)<a\s[^>]*?href\s*=\s*["']([^"']+)["'])");
  return r;
}
const rx::Regex& faq_re() {
  static const rx::Regex r(
      R"((?is)<h[1-6][^>]*>[^<]*(faq|veelgestelde|frequently asked|häufig|preguntas frecuentes|perguntas frequentes|questions fréquentes))");
  return r;
}
const rx::Regex& paragraph_re() {
  static const rx::Regex r(R"((?is)<p\b[^>]*>(.*?)</p>)");
  return r;
}
const rx::Regex& tag_re() {
  static const rx::Regex r(R"((?s)<[^>]*>)");
  return r;
}

std::string site_host(std::string domain) {
  auto strip_leading = [&](std::string_view prefix) {
    while (domain.rfind(prefix, 0) == 0) domain.erase(0, prefix.size());
  };
  strip_leading("https://");
  strip_leading("http://");
  strip_leading("www.");
  while (!domain.empty() && domain.back() == '/') domain.pop_back();
  return uni::to_lower(domain);
}

std::size_t alphanumerics(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto d = uni::decode(s, i);
    if (uni::is_alphanumeric(d.cp)) ++n;
    i += d.len;
  }
  return n;
}

int intent_rank(const Target& t) {
  if (t.content_intent == "comparison") return 0;
  if (t.content_intent == "commercial") return 1;
  return 2;
}

std::string replace_span(const std::string& content, Span span, const std::string& inner) {
  return content.substr(0, span.first) + inner + content.substr(span.second);
}

Target target_of(const json& row) {
  Target t;
  t.title = platform::text_member(row, "title");
  t.slug = platform::text_member(row, "slug");
  t.focus_keyword = platform::text_member(row, "focus_keyword");
  json list = db::json_col(row, "secondary_keywords");
  if (list.is_array() &&
      std::all_of(list.begin(), list.end(), [](const json& e) { return e.is_string(); }))
    t.secondary_keywords = list.get<std::vector<std::string>>();
  std::string intent = platform::text_member(row, "content_intent");
  if (!intent.empty()) t.content_intent = intent;
  return t;
}

std::string user_prompt(const std::string& content, const std::vector<Span>& paragraphs,
                        const std::vector<Target>& targets) {
  std::string out = "PARAGRAPHS:";
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    auto [start, end] = paragraphs[i];
    std::string text = html::text_of(std::string_view(content).substr(start, end - start));
    out += fmt::format("\n[{}] {}", i, uni::substr(text, 0, kPromptParagraphChars));
  }
  out += "\n\nARTICLES TO LINK TO:";
  for (std::size_t i = 0; i < targets.size(); ++i)
    out += fmt::format("\n{}. \"{}\" (keyword: {})", i, targets[i].title, targets[i].focus_keyword);
  out +=
      "\n\nFor each article pick the paragraph where its topic comes up most naturally and a "
      "2-5 word phrase that is COPIED EXACTLY from that paragraph, with more text after it in "
      "the same sentence. One link per paragraph at most; skip an article when nothing fits."
      "\nReturn JSON: {\"links\": [{\"paragraph\": 0, \"phrase\": \"exact words\", \"target\": "
      "0}]}";
  return out;
}

std::optional<std::size_t> index_of(const json& pick, const char* key) {
  auto it = pick.find(key);
  if (it == pick.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::size_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::size_t>(it->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

ExistingLinks existing_links(const std::string& content, const std::string& domain) {
  ExistingLinks out;
  for (const auto& m : marker_re().find_all(content)) {
    // The key as text: the repair writes it escaped, a writer may not have.
    std::string key = uni::to_lower(html::read_text(m.str(2)).text);
    // A target linked twice is still one link: a repeat anywhere in the text counts once.
    if (std::find(out.marker_keys.begin(), out.marker_keys.end(), key) == out.marker_keys.end())
      out.marker_keys.push_back(std::move(key));
  }
  const std::string host = site_host(domain);
  for (const auto& m : anchor_re().find_all(content)) {
    std::string href = uni::to_lower(m.str(1));
    bool internal = href.rfind("/", 0) == 0 ? href.rfind("//", 0) != 0
                                            : !host.empty() && href.find(host) != std::string::npos;
    if (internal) ++out.anchors;
  }
  return out;
}

std::vector<Span> eligible_paragraphs(const std::string& content) {
  std::size_t cutoff = content.size();
  if (auto faq = faq_re().find(content)) cutoff = faq->start();
  std::vector<Span> out;
  for (const auto& m : paragraph_re().find_all(content)) {
    const std::string& inner = m.str(1);
    if (m.starts[1] >= cutoff) continue;
    if (inner.find("[INTERNAL_LINK") != std::string::npos) continue;
    // Only 'A' lower-cases to 'a', so this is the lower-cased test without lower-casing.
    if (inner.find("<a ") != std::string::npos || inner.find("<A ") != std::string::npos) continue;
    out.emplace_back(m.starts[1], m.ends[1]);
  }
  return out;
}

namespace {

// A paragraph split into its text runs between tags, each read as text (character references
// decoded) and lower-cased once for every phrase tried.
struct Runs {
  struct Run {
    std::size_t start = 0;
    html::ReadText read;  // the run's text and where each byte stands in the paragraph's HTML
    std::string lower;
    std::size_t alnum_after = 0;  // letters and digits in the later runs (tags removed)
  };
  std::vector<Run> runs;

  explicit Runs(const std::string& paragraph) {
    std::size_t at = 0;
    auto add = [&](std::size_t end) {
      Run r;
      r.start = at;
      r.read = html::read_text(std::string_view(paragraph).substr(at, end - at));
      r.lower = uni::to_lower(r.read.text);
      runs.push_back(std::move(r));
    };
    for (const auto& tag : tag_re().find_all(paragraph)) {
      add(tag.start());
      at = tag.end();
    }
    add(paragraph.size());
    std::size_t later = 0;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      it->alnum_after = later;
      later += alphanumerics(it->read.text);
    }
  }

  // Where the phrase is wrapped: byte offset in the paragraph's HTML and length, so the
  // anchor keeps the bytes that show it (references included); none when no occurrence
  // qualifies.
  std::optional<Span> find(const std::string& needle) const {
    for (const Run& run : runs) {
      const std::string& text = run.read.text;
      if (run.lower.size() != text.size()) continue;  // offsets must map one to one
      for (std::size_t pos = run.lower.find(needle); pos != std::string::npos;
           pos = run.lower.find(needle, pos + needle.size())) {
        const std::size_t stop = pos + needle.size();
        if (pos > 0 && uni::is_alphanumeric(uni::decode_before(text, pos))) continue;
        if (stop < text.size() && uni::is_alphanumeric(uni::decode(text, stop).cp)) continue;
        if (alphanumerics(std::string_view(text).substr(stop)) + run.alnum_after < kMinFollowing)
          continue;
        const std::size_t from = run.read.from[pos];
        return Span{run.start + from, run.read.from[stop] - from};
      }
    }
    return std::nullopt;
  }
};

// The lower-cased phrase to search, or none when the phrase may not carry a link.
std::optional<std::string> needle_of(const std::string& phrase) {
  const std::string trimmed = uni::trim(phrase);
  if (trimmed.empty() || uni::count_words(trimmed) > kMaxPhraseWords) return std::nullopt;
  if (trimmed.find_first_of("<>|[]") != std::string::npos) return std::nullopt;
  return uni::to_lower(trimmed);
}

std::optional<std::string> wrap_in(const std::string& paragraph, const Runs& runs,
                                   const std::string& phrase, const std::string& target_key) {
  auto needle = needle_of(phrase);
  if (!needle) return std::nullopt;
  auto at = runs.find(*needle);
  if (!at) return std::nullopt;
  // The key is a keyword from search suggestions or a model: text, never markup, and a ']' or
  // '|' in it must not end the marker. The anchor holds neither (the needle refuses them).
  return paragraph.substr(0, at->first) +
         "[INTERNAL_LINK: " + paragraph.substr(at->first, at->second) + " | " +
         html::escape_marker_text(target_key) + "]" + paragraph.substr(at->first + at->second);
}

}  // namespace

std::optional<std::string> wrap_phrase(const std::string& paragraph, const std::string& phrase,
                                       const std::string& target_key) {
  if (!needle_of(phrase)) return std::nullopt;
  return wrap_in(paragraph, Runs(paragraph), phrase, target_key);
}

std::optional<std::string> insert_by_keyword(const std::string& content, const Target& target) {
  std::vector<std::string> phrases{target.focus_keyword};
  phrases.insert(phrases.end(), target.secondary_keywords.begin(), target.secondary_keywords.end());
  std::vector<std::string> needles;
  for (const auto& phrase : phrases)
    if (auto needle = needle_of(phrase)) needles.push_back(std::move(*needle));
  if (needles.empty()) return std::nullopt;
  for (const Span& span : eligible_paragraphs(content)) {
    const std::string inner = content.substr(span.first, span.second - span.first);
    // Most paragraphs hold none of the phrases: skip splitting them into runs.
    const std::string lower = uni::to_lower(html::read_text(inner).text);
    if (std::none_of(needles.begin(), needles.end(),
                     [&](const std::string& n) { return lower.find(n) != std::string::npos; }))
      continue;
    const Runs runs(inner);
    for (const auto& phrase : phrases)
      if (auto wrapped = wrap_in(inner, runs, phrase, target.focus_keyword))
        return replace_span(content, span, *wrapped);
  }
  return std::nullopt;
}

AiLinks insert_with_ai(const Llm& llm, const std::string& content,
                       const std::vector<Target>& targets, std::string_view kept) {
  const std::vector<Span> paragraphs = eligible_paragraphs(content);
  if (paragraphs.empty() || targets.empty()) return {content, {}};
  constexpr std::string_view system =
      "You are an SEO editor adding internal links to a finished article. Never change the text.";
  const std::string user = user_prompt(content, paragraphs, targets);
  AiLinks out{content, {}};
  json reply;
  if (auto earlier = db::kept_reply(kept, {system, user})) {
    reply = std::move(*earlier);
  } else {
    try {
      reply = llm.json(std::string(system), user, 0.2);
    } catch (const std::exception&) {
      platform::log::ignored("the model placed no internal links");
      return out;
    }
    out.reply = db::kept_reply_text({system, user}, reply);
  }

  struct Pick {
    std::size_t paragraph, target;
    std::string phrase;
  };
  std::vector<Pick> picks;
  auto list = reply.is_object() ? reply.find("links") : reply.end();
  if (reply.is_object() && list != reply.end() && list->is_array()) {
    for (const auto& e : *list) {
      if (!e.is_object()) continue;
      auto p = index_of(e, "paragraph");
      auto t = index_of(e, "target");
      auto phrase = e.find("phrase");
      if (!p || !t || phrase == e.end() || !phrase->is_string()) continue;
      picks.push_back({*p, *t, phrase->get<std::string>()});
    }
  }
  // From the last paragraph to the first, so earlier offsets stay valid.
  std::stable_sort(picks.begin(), picks.end(),
                   [](const Pick& a, const Pick& b) { return a.paragraph > b.paragraph; });
  std::string& placed_in = out.content;
  std::optional<std::size_t> previous;
  // One marker per target: the targets offered are exactly the links still needed.
  std::vector<bool> placed(targets.size(), false);
  for (const Pick& pick : picks) {
    const bool repeat = previous == pick.paragraph;
    previous = pick.paragraph;
    if (repeat) continue;  // the model's first pick for a paragraph is the one tried
    if (pick.paragraph >= paragraphs.size() || pick.target >= targets.size()) continue;
    if (placed[pick.target]) continue;
    const Span span = paragraphs[pick.paragraph];
    auto wrapped = wrap_phrase(placed_in.substr(span.first, span.second - span.first), pick.phrase,
                               targets[pick.target].focus_keyword);
    if (!wrapped) continue;
    placed_in = replace_span(placed_in, span, *wrapped);
    placed[pick.target] = true;
  }
  return out;
}

namespace {

void keep_links(db::Db& db, std::int64_t article_id, const std::string& reply) {
  try {
    db::write_paid(db, [&](db::Conn& c) {
      c.run("UPDATE articles SET kept_links=?1 WHERE id=?2", {reply, article_id});
    });
  } catch (const std::exception&) {
    platform::log::ignored("the link picks still wait in memory, as they would without the copy");
  }
}

void forget_links(db::Db& db, std::int64_t article_id) {
  try {
    db::write_paid(db, [&](db::Conn& c) {
      c.run("UPDATE articles SET kept_links=NULL WHERE id=?1 AND kept_links IS NOT NULL",
            {article_id});
    });
  } catch (const std::exception&) {
    platform::log::ignored("refused link picks stay kept; the next question differs");
  }
}

// The content as the sanitiser passes it; the picks paid for in this run are kept on the article
// first when the check has to wait for room.
std::string checked(db::Db& db, std::int64_t article_id, const std::string& content,
                    const std::string& paid) {
  try {
    return sanitize::article_html_now(content);
  } catch (const std::exception& e) {
    if (std::string_view(e.what()) != sanitize::kNoRoomNow) throw;
  }
  if (!paid.empty()) keep_links(db, article_id, paid);
  return sanitize::article_html(content);
}

}  // namespace

void ensure(db::Db& db, std::int64_t article_id) {
  json article;
  std::string domain;
  std::vector<Target> targets;
  {
    auto lk = db.lock();
    auto row = db::row(lk, "SELECT * FROM articles WHERE id=?1", {article_id});
    if (!row) return;
    article = std::move(*row);
    auto cluster_id = db::int_member(article, "cluster_id");
    const std::string content = platform::text_member(article, "content");
    if (!cluster_id || platform::text_member(article, "article_type") == "product" ||
        uni::trim(content).empty())
      return;
    const std::int64_t site_id = db::int_member(article, "site_id").value_or(0);
    if (auto s = db::row(lk, "SELECT domain FROM sites WHERE id=?1", {site_id}))
      domain = platform::text_member(*s, "domain");
    for (const auto& r : db::rows(lk,
                                  "SELECT title, slug, focus_keyword, secondary_keywords, "
                                  "content_intent FROM articles WHERE cluster_id=?1 AND "
                                  "status='published' AND focus_keyword != '' AND id != ?2",
                                  {*cluster_id, article_id}))
      targets.push_back(target_of(r));
  }
  if (targets.empty()) return;

  const std::string stored = platform::text_member(article, "content");
  const ExistingLinks existing = existing_links(stored, domain);
  const std::size_t need = std::min(targets.size(), kMaxLinks);
  const std::size_t have = existing.anchors + existing.marker_keys.size();
  if (have >= need) return;

  std::vector<Target> open;
  for (auto& t : targets) {
    const std::string key = uni::to_lower(t.focus_keyword);
    bool linked = std::find(existing.marker_keys.begin(), existing.marker_keys.end(), key) !=
                  existing.marker_keys.end();
    if (!linked && existing.anchors > 0 && !t.slug.empty())
      linked = stored.find("/" + t.slug) != std::string::npos;
    if (!linked) open.push_back(std::move(t));
  }
  json own_intent = article.contains("content_intent") ? article["content_intent"] : json();
  if (!own_intent.is_string() || own_intent == "informational")
    std::stable_sort(open.begin(), open.end(), [](const Target& a, const Target& b) {
      return intent_rank(a) < intent_rank(b);
    });
  if (open.size() > need - have) open.resize(need - have);

  std::string current = stored;
  std::string paid;  // the model's reply, when it was paid for in this run
  std::vector<Target> leftover;
  for (auto& t : open) {
    if (auto next = insert_by_keyword(current, t))
      current = std::move(*next);
    else
      leftover.push_back(std::move(t));
  }
  if (!leftover.empty()) {
    std::optional<Llm> llm;
    try {
      auto lk = db.lock();
      llm = Llm::from_settings(lk);
    } catch (const std::exception&) {
      platform::log::ignored("no model client for the internal links");
    }
    if (llm) {
      AiLinks ai =
          insert_with_ai(*llm, current, leftover, platform::text_member(article, "kept_links"));
      current = std::move(ai.content);
      paid = std::move(ai.reply);
    }
  }

  // Stored and sent as any other article HTML: through the sanitiser. The model's picks are
  // kept on the article before the check waits, so a restart there does not pay for them again.
  if (current != stored) {
    try {
      current = checked(db, article_id, current, paid);
    } catch (const std::exception& e) {
      // Refused for its content, the picks would be refused again; a check that could not
      // start says nothing of them.
      if (std::string_view(e.what()) != sanitize::kNoWatcher) forget_links(db, article_id);
      throw;
    }
  }
  const std::size_t before = marker_re().count(stored);
  const std::size_t after = marker_re().count(current);
  const std::size_t added = after > before ? after - before : 0;
  if (current != stored) {
    // The model took seconds without the lock: an edit made meanwhile stands as the user wrote
    // it, and the send reads it back.
    bool edited = false;
    db::write_paid(db, [&](db::Conn& c) {
      edited = c.run(
                   "UPDATE articles SET content=?1, updated_at=datetime('now') WHERE id=?2 AND "
                   "content IS ?3",
                   {current, article_id, stored}) == 0;
      // Stored, or overtaken by an edit: the picks have served either way.
      c.run("UPDATE articles SET kept_links=NULL WHERE id=?1 AND kept_links IS NOT NULL",
            {article_id});
      db::log(c, std::nullopt,
              edited ? fmt::format("article {}: edited while its internal links were repaired; "
                                   "the edited text goes as it is",
                                   article_id)
                     : fmt::format("article {}: internal links had been removed, {} added back "
                                   "before publishing",
                                   article_id, added));
    });
    if (edited) return;
  }
  if (after > before) {
    try {
      pipeline::run_quality(db, article_id);
    } catch (const std::exception&) {
      platform::log::ignored("the quality checks after the link repair failed");
    }
  }
}

}  // namespace links
