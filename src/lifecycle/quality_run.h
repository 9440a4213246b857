#pragma once
// Re-scoring of a stored article with the seven quality checks.
#include <cstdint>
#include <nlohmann/json.hpp>

#include "store/db.h"

namespace pipeline {

// Scores the article, upserts its quality_checks rows and its quality_score. Takes the Db
// lock itself: callers must not hold it.
nlohmann::json run_quality(db::Db& db, std::int64_t article_id);

}  // namespace pipeline
