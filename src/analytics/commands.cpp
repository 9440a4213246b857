#include "analytics/commands.h"

#include "analytics/connection.h"
#include "analytics/reports.h"
#include "analytics/sync.h"

namespace analytics {

void register_commands(command::CommandTable& t) {
  using command::Mode;
  // The writing commands emit "data-changed" themselves, after the lock is released and only
  // on the paths their rules name.
  static const command::Entry entries[] = {
      {"analytics_connect", Mode::async, analytics_connect},
      {"analytics_test", Mode::async, analytics_test},
      {"analytics_sync", Mode::sync, analytics_sync},
      {"analytics_status", Mode::sync, analytics_status},
      {"analytics_disconnect", Mode::sync, analytics_disconnect},
      {"analytics_overview", Mode::sync, analytics_overview},
      {"analytics_article", Mode::sync, analytics_article},
      {"analytics_cluster_roi", Mode::sync, analytics_cluster_roi},
      {"analytics_cluster_detail", Mode::sync, analytics_cluster_detail},
      {"analytics_set_roi_config", Mode::sync, analytics_set_roi_config},
  };
  t.add(entries);
}

}  // namespace analytics
