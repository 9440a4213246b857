/*
 * Chooses the lessons a writer prompt carries and measures how articles written with them score.
 * retrieve picks them, lessons_block renders them as prompt text, and record_usage links them to
 * the article. Once the article has a score, update_usage_stats follows those links, so usage must
 * be recorded before the score comes in. The used_n and score_sum it keeps feed back into the
 * system: they decide which lessons retrieve considers first, which ones prune drops and which are
 * switched off here.
 */
#include "model_services/provider.h"
#include "model_services/vectors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "refine/optimizer.h"

using json = nlohmann::json;

namespace optimizer {
namespace {

constexpr std::string_view kBlockHeader =
    "LEARNED RULES (from earlier articles that scored badly or were rejected \u2014 apply them, "
    "they are specific improvements for this site):";

// AVG over no rows still returns one row, holding NULL, so the null test is what detects "no
// articles". A failed query gives the same empty result, which lets baseline go on to its second
// query.
std::optional<double> average(db::Conn& c, const std::string& sql, const db::Params& params) {
  try {
    db::Cursor cur(c, sql, params);
    if (cur.step() != db::Cursor::Step::row || cur.is_null(0)) return std::nullopt;
    return cur.real(0);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void rank(std::vector<Scored>& scored) {
  // A bottom-up merge that takes from the right run only when its score is strictly higher:
  // stable for every input, NaN included, where a sort with such a comparison is undefined.
  std::vector<Scored> buf(scored.size());
  for (std::size_t width = 1; width < scored.size(); width *= 2) {
    for (std::size_t lo = 0; lo < scored.size(); lo += 2 * width) {
      // Both ends are clamped for an incomplete last pair. With five entries and width 2, the run
      // starting at 4 has an empty right side and is simply carried over.
      const std::size_t mid = std::min(lo + width, scored.size());
      const std::size_t hi = std::min(lo + 2 * width, scored.size());
      std::size_t i = lo, j = mid, out = lo;
      while (i < mid && j < hi)
        buf[out++] =
            scored[j].score > scored[i].score ? std::move(scored[j++]) : std::move(scored[i++]);
      while (i < mid) buf[out++] = std::move(scored[i++]);
      while (j < hi) buf[out++] = std::move(scored[j++]);
    }
    // The runs cover the whole list, so each pass fills every slot of the buffer. After the swap
    // it holds only moved-from entries, which the next pass overwrites.
    scored.swap(buf);
  }
}

std::vector<Lesson> retrieve(db::Db& db, const std::optional<std::string>& openai_key,
                             std::int64_t site_id, const std::string& language,
                             const std::string& article_type, const std::string& query,
                             std::size_t k) {
  std::vector<Scored> scored;
  {
    auto lk = db.lock();
    try {
      // At most the 200 most used lessons are considered; similarity is not computed for the rest.
      // This order is also the final one when the query gets no embedding.
      db::Cursor cur(lk.conn(),
                     "SELECT id, rule FROM lessons WHERE enabled=1 AND status='active' AND "
                     "(site_id IS NULL OR site_id=?1) AND (language IS NULL OR language='' OR "
                     "language=?2) AND (article_type IS NULL OR article_type='' OR "
                     "article_type=?3) ORDER BY used_n DESC LIMIT 200",
                     {site_id, language, article_type});
      while (cur.step() == db::Cursor::Step::row) {
        Lesson l;
        if (cur.type(0) == db::Cursor::Type::integer) l.id = cur.integer(0);
        if (cur.type(1) == db::Cursor::Type::text) l.rule = cur.text(1);
        scored.push_back({0.0f, std::move(l)});
      }
    } catch (const std::exception&) {
      // A read that fails halfway discards the rows already collected, so the caller gets no
      // lessons, not an arbitrary part.
      scored.clear();
    }
  }
  // Returning here saves an embedding request when there is nothing to rank.
  if (scored.empty()) return {};

  if (openai_key) {
    std::vector<vectors::Vector> reply;
    try {
      // Lessons are ranked at the provider's own address, not a configured gateway.
      reply =
          vectors::embed_at(model_services::base_url("openai", std::nullopt), *openai_key, {query});
    } catch (const std::exception&) {
      reply.clear();
    }
    if (!reply.empty() && !reply.back().empty()) {
      const vectors::Vector& q = reply.back();
      // The lock was free during the request, so a lesson may have been deleted since. Its lookup
      // then finds no row, and it stays in the list with score 0.
      auto lk = db.lock();
      try {
        // One statement serves all lessons; the 0 is a first binding that is replaced before any
        // row is read.
        db::Cursor cur(lk.conn(), "SELECT embedding FROM lessons WHERE id=?1", {0});
        // A lesson without a stored vector keeps 0, which places it below every positive
        // similarity and above the negative ones. An exception ends the loop, but the scores set
        // up to then remain and are ranked.
        for (auto& s : scored) {
          cur.reset({s.lesson.id});
          if (cur.step() == db::Cursor::Step::row && cur.type(0) == db::Cursor::Type::blob)
            s.score = vectors::cosine(q, vectors::from_blob(cur.blob(0)));
        }
      } catch (const std::exception&) {
        platform::log::ignored("lessons whose vector cannot be read rank at 0");
      }
      rank(scored);
    }
  }

  std::vector<Lesson> kept;
  for (std::size_t i = 0; i < scored.size() && i < k; ++i)
    kept.push_back(std::move(scored[i].lesson));
  return kept;
}

// Each rule starts on a new line with a dash, and the block ends without a line break.
std::string lessons_block(const std::vector<Lesson>& lessons) {
  if (lessons.empty()) return "";
  std::string out(kBlockHeader);
  for (const auto& l : lessons) out += "\n- " + l.rule;
  return out;
}

void record_usage(db::Db& db, std::int64_t article_id,
                  const std::vector<std::int64_t>& lesson_ids) {
  if (lesson_ids.empty()) return;
  auto lk = db.lock();
  // Each id has its own try block, so one refused row does not keep the others from being
  // recorded.
  for (std::int64_t id : lesson_ids) {
    try {
      // OR IGNORE passes over uniqueness conflicts, but in SQLite it does not cover a foreign key
      // violation; that is left to the catch.
      lk->run("INSERT OR IGNORE INTO lesson_usage (article_id, lesson_id) VALUES (?1,?2)",
              {article_id, id});
    } catch (const std::exception&) {
      platform::log::ignored("a lesson deleted meanwhile is not recorded");
    }
  }
}

// An empty site_id averages over all sites. The limit applies after lesson-free articles are
// selected, so even a single one is enough to form the baseline, and the second query runs only
// when there is none.
std::optional<double> baseline(db::Conn& c, std::optional<std::int64_t> site_id) {
  if (auto b = average(c,
                       "SELECT AVG(quality_score) FROM (SELECT quality_score FROM articles WHERE "
                       "quality_score IS NOT NULL AND (?1 IS NULL OR site_id=?1) AND NOT EXISTS "
                       "(SELECT 1 FROM lesson_usage u WHERE u.article_id=articles.id) ORDER BY id "
                       "DESC LIMIT 60)",
                       {site_id}))
    return b;
  return average(c,
                 "SELECT AVG(quality_score) FROM (SELECT quality_score FROM articles WHERE "
                 "quality_score IS NOT NULL AND (?1 IS NULL OR site_id=?1) ORDER BY id DESC "
                 "LIMIT 60)",
                 {site_id});
}

void update_usage_stats(db::Db& db, std::int64_t article_id, double score) {
  auto lk = db.lock();
  db::Conn& c = lk.conn();
  std::optional<std::int64_t> site_id;
  try {
    if (auto r = db::row(c, "SELECT site_id FROM articles WHERE id=?1", {article_id}))
      site_id = db::int_member(*r, "site_id");
  } catch (const std::exception&) {
    // An unknown site widens the baseline to all sites; the statistics are updated all the same.
    site_id.reset();
  }
  const auto base = baseline(c, site_id);
  std::vector<json> used;
  try {
    used = db::rows(c, "SELECT lesson_id FROM lesson_usage WHERE article_id=?1", {article_id});
  } catch (const std::exception&) {
    used.clear();
  }
  for (const auto& row : used) {
    const std::int64_t id = db::int_member(row, "lesson_id").value_or(0);
    try {
      // Added before the averages are read, so the test below includes this score. Every call
      // counts as one more use, also for an article scored before.
      c.run("UPDATE lessons SET used_n=used_n+1, score_sum=score_sum+?1 WHERE id=?2", {score, id});
    } catch (const std::exception&) {
      platform::log::ignored("a lesson's statistics are skipped when the store refuses them");
    }
    try {
      auto r = db::row(c, "SELECT used_n, score_sum FROM lessons WHERE id=?1", {id});
      // Without a baseline there is nothing to compare with: the use is counted, but no lesson is
      // switched off.
      if (!r || !base) continue;
      const double n = r->value("used_n", json(0)).get<double>();
      const double sum = r->value("score_sum", json(0)).get<double>();
      // At least six uses are needed, which also keeps the division away from zero. With a
      // baseline of 70, six uses totalling 400 average 66.7 and the lesson goes off; a total of
      // 402 averages 67, exactly 3 below, and it stays.
      if (n > 5 && *base > sum / n + 3.0)
        c.run(
            "UPDATE lessons SET enabled=0, note='auto-disabled: articles using this rule scored "
            "clearly below the site baseline' WHERE id=?1",
            {id});
    } catch (const std::exception&) {
      platform::log::ignored("the switch-off is tested again at the next score");
    }
  }
}

}  // namespace optimizer
