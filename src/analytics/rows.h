#pragma once
// Google's report answers as the sync's records, page addresses as paths, and the article a
// page path belongs to.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/db.h"

namespace analytics {

struct GaRow {
  std::string date;  // YYYY-MM-DD
  std::string page_path;
  std::int64_t pageviews = 0;
  std::int64_t sessions = 0;
  std::int64_t users = 0;
  double avg_session_duration = 0;
  double bounce_rate = 0;  // percent
  std::int64_t conversions = 0;
};

struct ScRow {
  std::string date;
  std::string page_path;
  std::int64_t clicks = 0;
  std::int64_t impressions = 0;
  double position = 0;
  double ctr = 0;  // percent
};

// Page path -> its query entries, in answer order.
using QueryLists = std::unordered_map<std::string, nlohmann::json>;

struct ScData {
  std::string property;  // the candidate that answered
  std::vector<ScRow> rows;
  QueryLists queries;
};

// Half away from zero, to two decimals.
double round2(double x);
double round1(double x);

std::vector<GaRow> parse_ga_rows(const nlohmann::json& answer);
std::vector<ScRow> parse_sc_metrics(const nlohmann::json& answer);
QueryLists parse_sc_queries(const nlohmann::json& answer);

// The path of a page address ("/" when there is none).
std::string path_of(std::string_view address);

// The site's article for a page path: exact slug, then last segment, then an address that
// contains the path. The caller holds the lock; a database error counts as no match.
std::optional<std::int64_t> match_article(db::Conn& c, std::int64_t site_id,
                                          std::string_view page_path);

// match_article for many paths of one site: the site's articles read once, the same answers.
// For the sync's write phase, where the lock is held throughout.
class ArticleMatcher {
 public:
  ArticleMatcher(db::Conn& c, std::int64_t site_id);
  std::optional<std::int64_t> match(std::string_view page_path) const;

 private:
  struct Address {
    std::int64_t id;
    std::string lower;  // ASCII letters lower-cased, as LIKE compares them
  };
  db::Conn& c_;
  std::int64_t site_id_;
  bool loaded_ = false;  // when reading failed, each path goes to match_article
  std::unordered_map<std::string, std::int64_t> by_slug_;
  std::vector<Address> addresses_;  // non-empty wordpress_url, by id
};

}  // namespace analytics
