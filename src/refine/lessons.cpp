/*
 * Turns failed quality checks, editor feedback and rules typed by a user into short writing rules
 * kept in the lessons table. The two learning passes read what they need under the database lock,
 * release it, ask the model for JSON and hand the reply to store_items; a typed rule skips the
 * model. Every path ends in store_lesson, which either confirms a row that same_lesson finds or
 * inserts a new one and prunes the list. store_lesson takes the lock itself and may wait for the
 * network, so its callers let go of theirs first.
 */
#include <charconv>

#include "html/cleanup.h"
#include "model_services/llm.h"
#include "model_services/provider.h"
#include "model_services/vectors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/unicode.h"
#include "refine/optimizer.h"

using json = nlohmann::json;

namespace optimizer {
namespace {

constexpr std::size_t kCap = 40;
// Cosine similarity must be strictly above this for two differently worded rules to count as one.
constexpr float kSameRule = 0.88f;

// The limits stated here are only requests to the model. store_items enforces its own: a number of
// places and a length window in bytes.
constexpr std::string_view kLearningSystem =
    "You are a senior editor who coaches an AI article writer. You study an article that failed "
    "automatic quality checks and write SHORT, REUSABLE writing rules that would have prevented "
    "the problems.\n\nRules for your rules:\n- Maximum 3 rules, each one imperative sentence of "
    "at most 200 characters.\n- General writing behaviour, not tied to this article's topic or "
    "keyword.\n- They must improve the article for a real reader. NEVER write rules that game a "
    "metric (keyword stuffing, filler to reach a word count, fake statistics, fake sources, "
    "hiding AI phrases by swapping synonyms).\n- Do not repeat or contradict the EXISTING RULES "
    "list.\n- If the article's problems are already covered by the existing rules or need no "
    "new rule, return an empty list.\nRespond with JSON only: "
    R"({"lessons":[{"rule":"...","check_type":"seo_score|ai_detection|eeat_compliance|readability|content_completeness|tone_of_voice|information_density|other","rationale":"one sentence"}]})";

// The embedding of one text at the provider's own address; none on any failure (a stalled
// request ends at the embedding time-out).
std::optional<vectors::Vector> embed_one(const std::optional<std::string>& key,
                                         const std::string& text) {
  // Without a key there is no vector, so same_lesson compares by text alone and the new row gets a
  // NULL embedding.
  if (!key) return std::nullopt;
  try {
    auto reply = vectors::embed_at(model_services::base_url("openai", std::nullopt), *key, {text});
    if (reply.empty() || reply.back().empty()) return std::nullopt;
    return std::move(reply.back());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The id of the stored lesson the new one repeats: the first exact match by normalised text
// in ascending id, else the first whose vector is similar enough.
std::optional<std::int64_t> same_lesson(db::Conn& c, std::optional<std::int64_t> site_id,
                                        const std::string& rule,
                                        const std::optional<vectors::Vector>& vec) {
  const std::string wanted = norm(rule);
  // A site's lesson is compared with that site's and the global ones; a global lesson is compared
  // with those of every site. Neither enabled nor status is filtered, so a rule that was switched
  // off still matches and is confirmed instead of coming back as a new row.
  db::Cursor cur(c,
                 "SELECT id, rule, embedding FROM lessons WHERE (site_id IS ?1 OR site_id IS NULL "
                 "OR ?1 IS NULL) ORDER BY id",
                 {site_id});
  std::optional<std::int64_t> similar;
  while (cur.next()) {
    const std::int64_t id = cur.integer(0);
    const std::string text = cur.type(1) == db::Cursor::Type::text ? cur.text(1) : "";
    if (norm(text) == wanted) return id;
    // The first similar row is only remembered, because an exact match further on still wins: if
    // id 3 is similar and id 7 has the same text, the result is 7. Once one is remembered, no more
    // cosines are computed.
    if (vec && !similar && cur.type(2) == db::Cursor::Type::blob &&
        vectors::cosine(*vec, vectors::from_blob(cur.blob(2))) > kSameRule)
      similar = id;
  }
  return similar;
}

// Stores the first `places` items of a reply's "lessons" array; every item uses a place.
std::int64_t store_items(db::Db& db, const json& reply, std::size_t places, NewLesson base,
                         const std::optional<std::string>& key,
                         const std::string& default_rationale) {
  std::int64_t inserted = 0;
  auto list = reply.is_object() ? reply.find("lessons") : reply.end();
  if (!reply.is_object() || list == reply.end() || !list->is_array()) return 0;
  // The index counts items looked at, not rows stored. With three places and five items, a first
  // item that is too short leaves two that can be stored, and the fourth is not tried.
  for (std::size_t i = 0; i < list->size() && i < places; ++i) {
    const json& item = (*list)[i];
    NewLesson l = base;
    l.rule = platform::unicode::trim(platform::text_member(item, "rule"));
    // Lengths are bytes of UTF-8 after trimming, so an accented letter counts for two or more.
    // Both 15 and 260 are accepted.
    if (l.rule.size() < 15 || l.rule.size() > 260) continue;
    auto rationale = db::str_member(item, "rationale");
    l.rationale = rationale ? *rationale : default_rationale;
    // The model's check type counts only when the caller left it empty, as learn_from_article
    // does; learn_from_feedback fixes it to "other".
    if (l.check_type.empty()) l.check_type = platform::text_member(item, "check_type");
    // Items are stored one by one, so a second item that repeats the first finds it in the table
    // and confirms it. Only real inserts are counted.
    if (store_lesson(db, l, key)) ++inserted;
  }
  return inserted;
}

}  // namespace

std::string_view learning_system_prompt() {
  return kLearningSystem;
}

// Works on code points and holds a space back until the next visible character arrives, so leading
// and trailing white space disappears: "  Use\t Short  words " becomes "use short words".
// Punctuation is kept, so the same rule with and without a full stop differs here and can only
// meet through its embedding.
std::string norm(std::string_view rule) {
  const std::u32string lower = platform::unicode::to_u32(platform::unicode::to_lower(rule));
  std::u32string out;
  bool gap = false;
  for (char32_t ch : lower) {
    if (platform::unicode::is_whitespace(ch)) {
      // White space before the first visible character leaves no gap, which keeps the result from
      // starting with a space.
      gap = !out.empty();
      continue;
    }
    if (gap) out += U' ';
    gap = false;
    out += ch;
  }
  return platform::unicode::to_utf8(out);
}

std::int64_t min_confirmations(db::Conn& c) {
  auto v = db::setting(c, "lesson_min_confirmations");
  // The empty case must be handled before the first character is read below.
  if (!v || v->empty()) return 2;
  std::string_view s = *v;
  // from_chars takes a minus sign but no plus sign; a sign must be followed by a digit.
  if (s[0] == '+') {
    // "+3" is read as 3. Without the digit test "+-3" would pass, since from_chars would accept
    // the "-3" that is left.
    s.remove_prefix(1);
    if (s.empty() || s[0] < '0' || s[0] > '9') return 2;
  }
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text must be a number in range: "3x", "3 " and a value too large for 64 bits all
  // give 2.
  if (ec != std::errc() || end != s.data() + s.size()) return 2;
  // Zero and negative numbers are returned as they are. Like 1, they make store_lesson insert
  // quality lessons as active at once.
  return n;
}

bool auto_learn_on(db::Db& db) {
  auto lk = db.lock();
  // A missing setting is an empty optional, which differs from "0" and so counts as on; so does a
  // text such as "false".
  return db::setting(lk.conn(), "auto_learn") != std::optional<std::string>("0");
}

void prune(db::Conn& c, std::optional<std::int64_t> site_id) {
  std::int64_t count = 0;
  try {
    // IS also matches NULL with NULL, so an empty site_id counts the global list, where "=" would
    // match nothing. Global lessons do not count towards a site's list.
    auto r = db::row(c,
                     "SELECT COUNT(*) AS n FROM lessons WHERE enabled=1 AND status='active' AND "
                     "(site_id IS ?1)",
                     {site_id});
    if (r) count = db::int_member(*r, "n").value_or(0);
  } catch (const std::exception&) {
    // A count that cannot be read is taken as zero, so nothing is switched off on a guess.
    count = 0;
  }
  if (count <= static_cast<std::int64_t>(kCap)) return;
  try {
    // The limit is the excess: with 43 lessons, 3 are switched off. They are ordered by average
    // score, the factor 1.0 forcing a fractional division, and a lesson without uses ranks as 50.
    // It therefore outlasts one averaging 45 but goes before one averaging 60. On equal averages
    // the less used lesson goes first.
    c.run(
        "UPDATE lessons SET enabled=0, note='auto-disabled: list is capped' WHERE id IN (SELECT "
        "id FROM lessons WHERE enabled=1 AND status='active' AND site_id IS ?1 ORDER BY (CASE "
        "WHEN used_n>0 THEN score_sum*1.0/used_n ELSE 50 END) ASC, used_n ASC LIMIT ?2)",
        {site_id, count - static_cast<std::int64_t>(kCap)});
  } catch (const std::exception&) {
    platform::log::ignored("the lesson cap is applied again at the next insert");
  }
}

bool store_lesson(db::Db& db, const NewLesson& l, const std::optional<std::string>& openai_key) {
  const auto vec = embed_one(openai_key, l.rule);
  // Held from the comparison to the insert, so two threads learning the same rule cannot both find
  // no match and store it twice.
  auto lk = db.lock();
  db::Conn& c = lk.conn();
  if (auto id = same_lesson(c, l.site_id, l.rule, vec)) {
    // The count is raised first because the next statement tests the new value: with a threshold
    // of 2, a candidate at 1 becomes 2 and turns active in the same call. The stored wording and
    // rationale stay, and so does enabled, so a switched-off lesson remains off.
    c.run("UPDATE lessons SET confirmations=confirmations+1 WHERE id=?1", {*id});
    c.run(
        "UPDATE lessons SET status='active' WHERE id=?1 AND status='candidate' AND "
        "confirmations>=?2",
        {*id, min_confirmations(c)});
    return false;
  }
  // Only rules drawn from quality checks wait as candidates until they are confirmed. Editor
  // feedback and typed rules are active from the start.
  const std::string status =
      l.source == "quality" && min_confirmations(c) >= 2 ? "candidate" : "active";
  // An empty language is stored as "" while an empty article type becomes NULL; retrieve treats
  // either form as fitting everything.
  c.run(
      "INSERT INTO lessons (site_id, language, article_type, rule, rationale, check_type, source, "
      "status, embedding) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)",
      {l.site_id, l.language,
       l.article_type.empty() ? db::Param(nullptr) : db::Param(l.article_type), l.rule, l.rationale,
       l.check_type, l.source, status,
       vec ? db::Param(db::Blob{vectors::to_blob(*vec)}) : db::Param(nullptr)});
  // Runs after the insert so that the new row is part of the count. Candidates are not counted
  // towards the cap.
  prune(c, l.site_id);
  return true;
}

std::int64_t learn_from_article(db::Db& db, std::int64_t article_id) {
  json article;
  std::vector<json> checks, known;
  std::optional<Llm> llm;
  std::optional<std::string> key;
  {
    auto lk = db.lock();
    // The inner join means an article whose site row is gone is also reported as not found.
    auto r = db::row(lk.conn(),
                     "SELECT a.*, s.language AS site_language FROM articles a JOIN sites s ON "
                     "s.id=a.site_id WHERE a.id=?1",
                     {article_id});
    if (!r) throw Error("article not found");
    article = std::move(*r);
    checks = db::rows(lk.conn(),
                      "SELECT check_type, score, passed, details FROM quality_checks WHERE "
                      "article_id=?1",
                      {article_id});
    // Candidates are listed along with active lessons, as status is not tested. The newest 60 are
    // enough to steer the model; repeats of older ones are still caught by same_lesson.
    known = db::rows(lk.conn(),
                     "SELECT rule FROM lessons WHERE enabled=1 AND (site_id IS ?1 OR site_id IS "
                     "NULL) ORDER BY id DESC LIMIT 60",
                     {db::Param::from_json(article.value("site_id", json()))});
    llm = Llm::from_settings(lk.conn());
    key = db::setting(lk.conn(), "openai_api_key");
  }
  const std::string language = db::str_member(article, "site_language").value_or("nl");

  std::string failed;
  for (const auto& row : checks) {
    // Only an integer 0 is a failed check. A null or absent value is passed over.
    const json passed = row.value("passed", json());
    if (!passed.is_number_integer() || passed.get<std::int64_t>() != 0) continue;
    if (!failed.empty()) failed += '\n';
    failed += "- " + platform::text_member(row, "check_type") + " (score " +
              row.value("score", json()).dump() +
              "): " + platform::unicode::substr(platform::text_member(row, "details"), 0, 600);
  }
  // Without a failed check neither the model nor the log is touched.
  if (failed.empty()) return 0;

  std::string rules;
  for (const auto& row : known) {
    if (!rules.empty()) rules += '\n';
    rules += "- " + platform::text_member(row, "rule");
  }
  if (rules.empty()) rules = "(none yet)";
  // The text is extracted before it is cut, so markup does not use up the excerpt's 4500.
  const std::string excerpt =
      platform::unicode::substr(html::text_of(platform::text_member(article, "content")), 0, 4500);
  const std::string user = "Language of the article: " + language +
                           "\nArticle type: " + platform::text_member(article, "article_type") +
                           "\nFocus keyword: " + platform::text_member(article, "focus_keyword") +
                           "\n\nFAILED CHECKS (score, details):\n" + failed +
                           "\n\nEXISTING RULES:\n" + rules + "\n\nARTICLE (plain text excerpt):\n" +
                           excerpt;
  // An error here leaves the function before anything is stored or logged.
  const json reply = llm->json(std::string(kLearningSystem), user, 0.3);

  // The article type stays empty, so a rule learned from one article applies to every type.
  NewLesson base;
  base.site_id = db::int_member(article, "site_id");
  base.language = language;
  base.source = "quality";
  const std::int64_t count = store_items(db, reply, 3, base, key, "");

  // Taken again only now, because store_items locks for each item. The line is logged even when
  // the count is 0.
  auto lk = db.lock();
  db::log(lk.conn(), db::int_member(article, "brief_id"),
          "optimizer: " + std::to_string(count) + " new lesson(s) from the failed checks");
  return count;
}

std::int64_t learn_from_feedback(db::Db& db, const std::string& feedback, std::int64_t brief_id) {
  // Measured in bytes after trimming. Short feedback returns before the brief is looked up, so an
  // unknown brief does not throw then.
  if (platform::unicode::trim(feedback).size() < 12) return 0;
  NewLesson base;
  std::optional<Llm> llm;
  std::optional<std::string> key;
  {
    auto lk = db.lock();
    auto r = db::row(lk.conn(),
                     "SELECT b.site_id, s.language FROM briefs b JOIN sites s ON s.id=b.site_id "
                     "WHERE b.id=?1",
                     {brief_id});
    if (!r) throw Error("brief not found");
    base.site_id = db::int_member(*r, "site_id");
    base.language = db::str_member(*r, "language").value_or("nl");
    llm = Llm::from_settings(lk.conn());
    key = db::setting(lk.conn(), "openai_api_key");
  }
  // No list of existing rules is sent here, so repeats are caught only when the reply is stored.
  const std::string user =
      "An editor rejected an AI-written article with this feedback:\n\n\"" +
      platform::unicode::substr(feedback, 0, 1500) +
      "\"\n\nTurn it into at most 2 general, reusable writing rules (imperative, max 200 "
      "characters each, not about this specific topic). If the feedback is only about this one "
      "topic, return an empty list. JSON: "
      R"({"lessons":[{"rule":"","check_type":"other","rationale":""}]})";
  const json reply = llm->json(std::string(kLearningSystem), user, 0.3);
  base.check_type = "other";
  base.source = "feedback";
  return store_items(db, reply, 2, base, key, "editor feedback");
}

void learning_add(db::Db& db, std::optional<std::int64_t> site_id, const std::string& rule) {
  NewLesson l;
  l.rule = platform::unicode::trim(rule);
  // Only a lower bound applies to a typed rule; the 15 to 260 bytes demanded of the model's rules
  // do not.
  if (l.rule.size() < 10) throw Error("Write the rule as a short instruction");
  std::optional<std::string> key;
  {
    auto lk = db.lock();
    if (site_id) {
      std::optional<json> r;
      try {
        // There are three outcomes: a row gives the language, no row means the site does not
        // exist, and a failed read becomes an empty object and goes on.
        r = db::row(lk.conn(), "SELECT language FROM sites WHERE id=?1", {*site_id});
      } catch (const std::exception&) {
        r = json::object();  // an unreadable language is empty; the site may still be there
      }
      // The lesson's site must exist: the store would refuse it with its own text.
      if (!r) throw Error("site not found");
      l.language = db::str_member(*r, "language").value_or("");
    }
    key = db::setting(lk.conn(), "openai_api_key");
  }
  l.site_id = site_id;
  l.rationale = "added by you";
  l.check_type = "other";
  l.source = "manual";
  // The result is dropped: a typed rule that repeats a stored one just raises its confirmations,
  // and the caller is not told.
  store_lesson(db, l, key);
}

}  // namespace optimizer
