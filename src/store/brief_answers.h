#pragma once
// The paid answers of a brief's generation pass that pay several times in one step (the images
// step's prompts, pictures and alt text), kept one row each so a restart does not pay again.
#include <cstdint>

#include "store/db.h"
#include "store/kept_reply.h"

namespace db {

// Keeps each answer as soon as it is paid for, waiting out a busy database; a keep that still
// fails leaves the answer to this pass alone. A lookup that fails counts as nothing kept.
PaidAnswers brief_answers(DbPtr db, std::int64_t brief_id);

// Drops the brief's kept answers: its article is stored, or its answer refused.
void drop_brief_answers(Conn& c, std::int64_t brief_id);

}  // namespace db
