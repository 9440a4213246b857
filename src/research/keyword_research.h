#pragma once
// Keyword research sessions: from seed keywords through discovery, result-page analysis,
// scoring and clustering to clusters the user promotes into planning topics.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command/events.h"
#include "store/db.h"

namespace keyword_research {

using nlohmann::json;

// --- Records ---------------------------------------------------------------------------------

// The statuses in which a run is at work on the session.
bool is_running(const std::string& status);

// Sets the session's status ("discovering" also stamps started_at). Takes the lock itself;
// failures are ignored.
void set_status(db::Db& db, std::int64_t session_id, const std::string& status);

// An id from a model's answer: a whole number in the signed 64-bit range, or such a number
// written as decimal text (blanks around it, one optional sign).
std::optional<std::int64_t> id_of(const json& value);
// The ids of an array's elements, in order, skipping what gives none.
std::vector<std::int64_t> ids_of(const json& value);

// The text a command answers for an error.
std::string err(const std::exception& e);

// --- Run limits and discovery ----------------------------------------------------------------

struct RunLimits {
  std::uint32_t max_depth = 2;
  std::size_t max_keywords = 150;
  std::size_t max_serp_analysis = 75;
};
// The limits of a session's settings text, clamped to their ranges; what is not a
// non-negative integer (or text that is not JSON) gives the default.
RunLimits run_limits(const std::string& settings_text);

// One discovered keyword before it is stored.
struct Disc {
  std::string keyword;
  std::string source;  // "seed", "autosuggest", "serper_related" or "serper_paa"
  std::uint32_t depth = 0;
  bool operator==(const Disc&) const = default;
};

using Fetch = std::function<std::vector<std::string>(const std::string& keyword)>;

// Breadth-first walk over query suggestions from the seeds. Seeds are always recorded; the
// walk stops at `max_keywords` records. Pauses after each fetch through
// platform::runtime::sleep.
std::vector<Disc> bfs_discover(const std::vector<std::string>& seeds, const Fetch& fetch,
                               std::size_t max_keywords, std::uint64_t pause_ms,
                               std::uint32_t max_depth);

}  // namespace keyword_research
