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

}  // namespace analytics
