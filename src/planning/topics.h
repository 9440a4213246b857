#pragma once
// Content planning: topics, clusters, the brief writer with the site's keyword register, and
// the background planning jobs that turn a topic into a cluster of briefs.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command/events.h"
#include "model_services/llm.h"
#include "prompts/cluster_prompts.h"
#include "store/db.h"

namespace topics {

using nlohmann::json;

// Everything a planning job needs about one topic and its site.
struct Ctx {
  cluster_prompts::TopicInput input;
  Llm llm;
  std::string language;
  std::string country;
  std::optional<std::string> serper_key;
  json site;
  json topic;
  std::int64_t site_id = 0;
  std::int64_t topic_id = 0;
};

// Reads the topic, its site, the register and the model settings under the lock. Throws
// "topic not found", "site not found", a database error or the model client's settings error.
Ctx load_ctx(db::Db& db, std::int64_t topic_id);
// The cluster size rule: the topic's limits, else the site's cluster_size, else by keywords;
// cluster ideas raise both ends.
std::pair<std::uint64_t, std::uint64_t> cluster_size(const json& topic, const json& site_settings,
                                                     std::size_t keyword_count,
                                                     std::size_t idea_count);

// Status and error of a topic; failures are ignored. Takes the lock itself.
void set_topic(db::Db& db, std::int64_t topic_id, const std::string& status,
               const std::optional<std::string>& error = std::nullopt);

// A cluster of the topic whose slug is unique in the site (base, base-1, ...). The caller holds
// the lock.
std::int64_t new_cluster(db::Conn& c, const Ctx& ctx, const std::string& name);

// --- Brief writer and keyword register (caller holds the lock unless said otherwise) ---------

enum class Refusal { off, taken_focus };

// Writes one pending brief from a model's proposal and registers its keywords. Nothing when
// the title or focus keyword is empty, the focus keyword is refused, or the insert fails.
std::optional<std::int64_t> insert_brief(db::Conn& c, const Ctx& ctx,
                                         std::optional<std::int64_t> cluster_id,
                                         const json& proposal, const std::string& article_type,
                                         Refusal refusal);
// What a failed registration does: planning and single product pages go on without the row; an
// import that must write all or nothing throws the database's error.
enum class OnFailure { ignore, raise };
// Registers a keyword (trimmed, lower-cased) for the site once per type.
// (`register` itself is a reserved word.)
void register_keyword(db::Conn& c, std::int64_t site_id, const std::string& keyword,
                      const std::string& type, std::int64_t brief_id,
                      std::optional<std::int64_t> topic_id,
                      OnFailure on_failure = OnFailure::ignore);
struct RegistryLists {
  std::vector<std::string> focus;
  std::vector<std::string> secondary;
};
// The site's registered keywords by type, in the order the register returns them; reading stops
// once both lists hold `limit` entries.
RegistryLists registry_lists(db::Conn& c, std::int64_t site_id,
                             std::size_t limit = static_cast<std::size_t>(-1));
// Replaces a brief's secondary keywords (column and brief_content) and registers them.
void write_secondary(db::Conn& c, std::int64_t site_id, std::int64_t brief_id,
                     const std::vector<std::string>& list, std::optional<std::int64_t> topic_id);
// As above, taking the lock itself.
void write_secondary(db::Db& db, std::int64_t site_id, std::int64_t brief_id,
                     const std::vector<std::string>& list, std::optional<std::int64_t> topic_id);
// The current UTC time in nanoseconds as lower-case hex, followed by n in decimal.
std::string uid(std::uint64_t n);

// The reply's `suggestions` for review, each stamped with its position in the reply. Elements
// that can carry no keys (texts, numbers) are dropped; null becomes an empty object.
json review_items(const json& reply,
                  const std::function<void(json& item, std::uint64_t at)>& stamp);

// --- Jobs ---------------------------------------------------------------------------------------

// Runs the job as a detached task; when it ends, whatever the outcome, "data-changed".
void spawn_bg(command::App& app, std::function<void()> job);
// Asks the model for a JSON reply at temperature 0.7.
json ask(const Llm& llm, const cluster_prompts::PromptPair& pair);
// Completes the secondary keywords of the briefs from search data, unless keyword_topup is "0".
void top_up(db::Db& db, const Ctx& ctx, const std::vector<std::int64_t>& brief_ids);

// The cluster job with its status handling: the number of briefs written, or throws.
std::int64_t generate_cluster(db::Db& db, std::int64_t topic_id, bool from_suggestions);
std::int64_t generate_cluster_inner(db::Db& db, std::int64_t topic_id, bool from_suggestions);
// The article suggestions of a topic, stored for review.
void make_suggestions(db::Db& db, std::int64_t topic_id);
// More cluster articles for a topic, in a cluster of their own.
void expand_topic(db::Db& db, std::int64_t topic_id, std::uint64_t count);
// Topic ideas for a whole site, stored under the site setting topic_suggestions.
void make_site_ideas(db::Db& db, std::int64_t site_id);
// Sets (or, with nothing, removes) one key of the site's settings object. The caller holds the
// lock; failures are ignored.
void set_site_setting(db::Conn& c, std::int64_t site_id, const std::string& key,
                      const std::optional<json>& value);

// Re-picks the keywords of the selected briefs (rows of the optimize_keywords selection) one
// after another; with secondary_only only their secondary lists are completed or cut.
void optimize_keywords_job(db::Db& db, const std::vector<json>& rows, bool secondary_only);

// Brings the site's pending briefs and its articles up to the current year: {articles, briefs}.
json fix_outdated_years(db::Db& db, std::int64_t site_id);

}  // namespace topics
