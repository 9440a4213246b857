#include "store/brief_answers.h"

#include "platform/json.h"
#include "platform/log.h"

namespace db {

PaidAnswers brief_answers(DbPtr db, std::int64_t brief_id) {
  PaidAnswers paid;
  paid.find = [db, brief_id](const std::string& digest) -> std::optional<json> {
    std::optional<json> kept;
    try {
      auto lk = db->lock();
      kept = row(lk, "SELECT answer FROM brief_answers WHERE brief_id=?1 AND asked=?2",
                 {brief_id, digest});
    } catch (const std::exception&) {
      platform::log::ignored("a kept answer that cannot be read is paid for again");
      return std::nullopt;
    }
    if (!kept) return std::nullopt;
    json answer = platform::read_json(str_member(*kept, "answer").value_or(""));
    if (answer.is_discarded() || answer.is_null()) return std::nullopt;
    return answer;
  };
  paid.keep = [db, brief_id](const std::string& digest, const json& answer) {
    // Built by hand: a braced list would copy the answer, a picture of many megabytes.
    Params params;
    params.emplace_back(brief_id);
    params.emplace_back(digest);
    params.emplace_back(answer.dump(-1, ' ', false, json::error_handler_t::replace));
    try {
      write_paid(*db, [&](Conn& c) {
        c.run("INSERT OR REPLACE INTO brief_answers (brief_id, asked, answer) VALUES (?1,?2,?3)",
              params);
      });
    } catch (const std::exception&) {
      platform::log::ignored("the answer still serves this pass, as it would without the copy");
    }
  };
  return paid;
}

void drop_brief_answers(Conn& c, std::int64_t brief_id) {
  c.run("DELETE FROM brief_answers WHERE brief_id=?1", {brief_id});
}

}  // namespace db
