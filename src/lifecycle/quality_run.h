#pragma once
// Scoring of a stored article with the seven quality checks, and feedback from the stored
// results.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "store/db.h"

namespace pipeline {

struct QualityRun {
  double score = 0.0;                               // the mean of the seven scores, two decimals
  bool passed = false;                              // all seven checks passed
  nlohmann::json checks = nlohmann::json::array();  // {"check_type","details","passed","score"}
};

// Scores the article and stores the seven quality_checks rows and its quality_score in one
// transaction. Holds the Db lock for the whole run: callers must not hold it. Throws Error
// "article not found" or the database's message.
QualityRun run_quality(db::Db& db, std::int64_t article_id);

// One line "- {check_type} (score {score}): {details}" per stored failed check; "" when none
// or when the query fails. Takes the lock itself.
std::string quality_feedback(db::Db& db, std::int64_t article_id);

}  // namespace pipeline
