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

struct Llm;

namespace keyword_research {

// --- The run ---------------------------------------------------------------------------------

struct RunConfig {
  std::uint64_t discover_pause_ms = 150;
  std::uint64_t analysis_pause_ms = 100;
};
// The configuration every run uses.
RunConfig default_config();

using Notify = std::function<void()>;

// The background task of a new session: runs it and records a failure on the session.
void run_session(db::DbPtr db, command::App& app, std::int64_t session_id);
// Discovery, analysis, scoring and clustering as the credentials allow; throws the error that
// fails the session.
void run_inner(db::Db& db, const RunConfig& config, const Notify& notify, std::int64_t session_id);

// How a run's web searches went, so a run whose every search failed can say so.
struct WebSearches {
  std::size_t asked = 0, failed = 0;
  std::string last_failure;
  void add(const std::optional<std::string>& failure);
  WebSearches& operator+=(const WebSearches& other);
  bool all_failed() const { return asked > 0 && failed == asked; }
};

// Related searches and questions of each seed as typed; one credit per seed.
WebSearches discover_serper(const std::string& key, const std::vector<std::string>& seeds,
                            const std::string& country, const std::string& language, db::Db& db,
                            std::int64_t session_id, std::int64_t site_id);

// --- Result-page analysis ----------------------------------------------------------------------

// One web search for the keyword; throws on a transport error, a non-2xx status or a body
// that is not JSON.
json fetch_serp(const std::string& key, const std::string& keyword, const std::string& country,
                const std::string& language);
extern const char* const kAnalysisSystemPrompt;
// The analysis of up to `limit` discovered keywords closest to the seeds. Never fails; a
// failed fetch skips its keyword.
WebSearches analyze(db::Db& db, const Llm& llm, const RunConfig& config, const std::string& key,
                    std::int64_t session_id, std::size_t limit);

// --- Scoring and clustering ------------------------------------------------------------------

struct Scores {
  double volume = 0, cpc = 0, opportunity = 0;
};
// The proxy scores of one stored keyword row (depth, paa_count, ad_count, has_shopping,
// serp_weakness_score, intent_score).
Scores score_of(const json& row);
// Half away from zero at `decimals` places.
double round_to(double value, int decimals);
// Scores every keyword of the session in one transaction; the caller holds the lock. Returns the
// number of rows read.
std::size_t score_session(db::Conn& c, std::int64_t session_id);
extern const char* const kClusterSystemPrompt;
// The model's clusters of the scored keywords; throws what fails the run.
void cluster(db::Db& db, const Llm& llm, std::int64_t session_id);

}  // namespace keyword_research

namespace keywords {
// The user prompt of one analysis batch: the items as compact JSON text.
std::string serp_analysis_user_prompt(const nlohmann::json& items);
}  // namespace keywords

namespace command {
class CommandTable;
}

namespace keyword_research {

// --- The session view and promotion ------------------------------------------------------------

struct Filters {
  std::optional<std::string> search;
  std::optional<std::string> intent_type;
  std::optional<std::int64_t> cluster_id;
  std::optional<double> min_score;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_dir;
  std::optional<std::int64_t> page;
};
inline constexpr std::int64_t kPageSize = 50;
// One session with a page of its keywords, its clusters and figures. The caller holds the lock.
json session_view(db::Conn& c, std::int64_t session_id, const Filters& filters);

struct Promotion {
  std::int64_t session_id = 0;
  std::int64_t cluster_id = 0;
  std::optional<std::int64_t> category_id, cluster_min, cluster_max;
};
// Creates the pending topic of a cluster and marks the cluster and its keywords promoted, in
// one transaction; returns the topic id. The caller holds the lock.
std::int64_t promote_core(db::Conn& c, const Promotion& p);

// What keyword research needs of content planning, installed by the application.
struct Services {
  // Plans the topic's cluster (not from suggestions). Throws with the reason. Default:
  // "Cluster planning is not available yet".
  std::function<void(db::Db&, std::int64_t topic_id)> generate_cluster;
};
Services& services();

void register_commands(command::CommandTable& table);

}  // namespace keyword_research
