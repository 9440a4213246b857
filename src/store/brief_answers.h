#pragma once
// Paid answers that come several in one piece of work (the images step's prompts, pictures and
// alt text; an article's pictures made again), kept one row each so a restart does not pay
// again: on the brief during a generation pass, on the article outside one.
#include <cstdint>

#include "store/db.h"
#include "store/kept_reply.h"

namespace db {

// Keeps each answer as soon as it is paid for, waiting out a busy database; a keep that still
// fails leaves the answer to this pass alone. A lookup that fails counts as nothing kept.
PaidAnswers brief_answers(DbPtr db, std::int64_t brief_id);

// Drops the brief's kept answers: its article is stored, or its answer refused.
void drop_brief_answers(Conn& c, std::int64_t brief_id);

// The same, kept on an article whose pictures are made again outside a pass.
PaidAnswers article_answers(DbPtr db, std::int64_t article_id);

// Drops the article's kept answers: what they made is stored on it.
void drop_article_answers(Conn& c, std::int64_t article_id);

}  // namespace db
