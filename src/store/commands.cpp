#include "command/table.h"
#include "store/handlers.h"
#include "store/records.h"

namespace lib {

using command::Emits;
using command::Mode;
using command::Runs;

void register_commands(command::CommandTable& table) {
  // Each record command reads or writes one record, or a list with a bound; deleting a site
  // (its whole tree), adding briefs (any number of lines, then the schedule) and an article's
  // edit (which scores the article again) may run longer. The commands that only read do so
  // on a view of their own, so no writer holds them up; a list that grows with the store is
  // read on a worker once it is large.
  static const command::Entry entries[] = {
      {"list_sites", Mode::sync, list_sites, Emits::nothing, Runs::reads},
      {"save_site", Mode::sync, save_site, Emits::nothing, Runs::briefly},
      {"delete_site", Mode::sync, delete_site},
      {"get_settings", Mode::sync, get_settings, Emits::nothing, Runs::reads},
      {"save_settings", Mode::sync, save_settings, Emits::nothing, Runs::briefly},
      {"content_languages", Mode::sync, content_languages, Emits::nothing, Runs::reads},
      {"add_briefs", Mode::sync, add_briefs, Emits::changed},
      {"list_briefs", Mode::sync, list_briefs, Emits::nothing, Runs::reads},
      {"get_brief", Mode::sync, get_brief, Emits::nothing, Runs::reads},
      {"update_brief", Mode::sync, update_brief, Emits::changed, Runs::briefly},
      {"delete_brief", Mode::sync, delete_brief, Emits::changed, Runs::briefly},
      {"list_articles", Mode::sync, list_articles, Emits::nothing, Runs::reads},
      {"get_article", Mode::sync, get_article, Emits::nothing, Runs::reads},
      {"update_article", Mode::sync, update_article, Emits::changed},
      {"delete_article", Mode::sync, delete_article, Emits::changed, Runs::briefly},
      {"get_quality", Mode::sync, get_quality, Emits::nothing, Runs::reads},
      {"list_logs", Mode::sync, list_logs, Emits::nothing, Runs::reads},
  };
  table.add(entries);
}

}  // namespace lib
