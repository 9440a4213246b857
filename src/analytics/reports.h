#pragma once
// The analytics screen's reports, read only from the stored metric rows: the site overview,
// one article, the keyword clusters' ROI, the connection status; and the ROI settings.
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command/table.h"
#include "store/db.h"

namespace analytics {

// The UTC date `days` days before today's UTC date, YYYY-MM-DD.
std::string day_str(std::int64_t days);
// Rounds each row's numeric avg_position to one decimal.
void round_cols(std::vector<nlohmann::json>& rows);
// A failed statement's own message.
std::string qerr(const std::exception& e);

// The daily rows' query lists (newest date first) merged per query text, each page's list once
// per seven days (at most 50, most clicks first).
nlohmann::json aggregate_queries(const std::vector<nlohmann::json>& daily);

struct RoiConfig {
  double conversion_value = 25.0;
  double cost_per_article = 0.05;
  double cost_per_pillar = 0.2;
  std::string currency = "EUR";
};
RoiConfig roi_config(const nlohmann::json& settings);

// One cluster's figures over the window of `days` (already 7, 30 or 90). Lock held by caller.
nlohmann::json cluster_roi_inner(db::Conn& c, std::int64_t cluster_id, std::int64_t days,
                                 const RoiConfig& roi);

nlohmann::json analytics_overview(command::Ctx& ctx, const command::Args& a);
nlohmann::json analytics_article(command::Ctx& ctx, const command::Args& a);
nlohmann::json analytics_cluster_roi(command::Ctx& ctx, const command::Args& a);
nlohmann::json analytics_cluster_detail(command::Ctx& ctx, const command::Args& a);
nlohmann::json analytics_set_roi_config(command::Ctx& ctx, const command::Args& a);
nlohmann::json analytics_status(command::Ctx& ctx, const command::Args& a);
nlohmann::json analytics_disconnect(command::Ctx& ctx, const command::Args& a);

}  // namespace analytics
