/*
 * Looks up, stores and drops answers that were paid for, one row per owner id and digest. Briefs
 * and articles share one implementation and differ only in the SQL of their Owner. Lookups and
 * keeps lock the database themselves on each call, while the drops run on the caller's connection
 * and so belong to any transaction open there.
 */
#include "store/brief_answers.h"

#include "platform/json.h"
#include "platform/log.h"

namespace db {
namespace {

// Where one owner's answers live: its table and the column naming it. Fixed names, never input.
struct Owner {
  const char* find;
  const char* keep;
  const char* drop;
};

constexpr Owner kBrief{"SELECT answer FROM brief_answers WHERE brief_id=?1 AND asked=?2",
                       "INSERT OR REPLACE INTO brief_answers (brief_id, asked, answer) "
                       "VALUES (?1,?2,?3)",
                       "DELETE FROM brief_answers WHERE brief_id=?1"};
constexpr Owner kArticle{"SELECT answer FROM article_answers WHERE article_id=?1 AND asked=?2",
                         "INSERT OR REPLACE INTO article_answers (article_id, asked, answer) "
                         "VALUES (?1,?2,?3)",
                         "DELETE FROM article_answers WHERE article_id=?1"};

PaidAnswers answers_of(const Owner& owner, DbPtr db, std::int64_t id) {
  PaidAnswers paid;
  // Both callbacks refer to the Owner but copy the handle and id, so an Owner passed here must
  // outlive them, as the two constants do.
  paid.find = [&owner, db, id](const std::string& digest) -> std::optional<json> {
    std::optional<json> kept;
    try {
      auto lk = db->lock();
      kept = row(lk, owner.find, {id, digest});
    } catch (const std::exception&) {
      platform::log::ignored("a kept answer that cannot be read is paid for again");
      return std::nullopt;
    }
    if (!kept) return std::nullopt;
    json answer = platform::read_json(str_member(*kept, "answer").value_or(""));
    if (answer.is_discarded() || answer.is_null()) return std::nullopt;
    return answer;
  };
  paid.keep = [&owner, db, id](const std::string& digest, const json& answer) {
    // Built by hand: a braced list would copy the answer, a picture of many megabytes.
    Params params;
    params.emplace_back(id);
    params.emplace_back(digest);
    // Invalid UTF-8 is replaced, since a throwing dump here, outside the try, would reach the
    // caller.
    params.emplace_back(answer.dump(-1, ' ', false, json::error_handler_t::replace));
    try {
      // A busy database makes write_paid run this lambda again, so the parameters are only read,
      // never moved from.
      write_paid(*db, [&](Conn& c) { c.run(owner.keep, params); });
    } catch (const std::exception&) {
      platform::log::ignored("the answer still serves this pass, as it would without the copy");
    }
  };
  return paid;
}

}  // namespace

PaidAnswers brief_answers(DbPtr db, std::int64_t brief_id) {
  return answers_of(kBrief, std::move(db), brief_id);
}

void drop_brief_answers(Conn& c, std::int64_t brief_id) {
  c.run(kBrief.drop, {brief_id});
}

PaidAnswers article_answers(DbPtr db, std::int64_t article_id) {
  return answers_of(kArticle, std::move(db), article_id);
}

void drop_article_answers(Conn& c, std::int64_t article_id) {
  c.run(kArticle.drop, {article_id});
}

}  // namespace db
