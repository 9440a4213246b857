#pragma once
// The lifecycle commands: generate_brief, approve_brief, publish_article, resend_briefs,
// check_quality, brief_progress and pipeline_stats.
#include "command/table.h"

namespace lifecycle {

void register_commands(command::CommandTable& table);

// The progress view of a brief (see brief_progress). Takes the lock itself.
nlohmann::json brief_progress(db::Db& db, std::int64_t brief_id);
// Dashboard counts, optionally narrowed to one site.
nlohmann::json pipeline_stats(db::Db& db, std::optional<std::int64_t> site_id);

}  // namespace lifecycle
