#include "command/table.h"
#include "store/handlers.h"
#include "store/records.h"

namespace lib {

using command::Emits;
using command::Mode;
using command::Runs;

void register_commands(command::CommandTable& table) {
  // Each record command reads or writes one record, or a list with a bound; deleting a site
  // (its whole tree) and adding briefs (any number of lines, then the schedule) may run longer,
  // and so may the lists without a bound (every article; every site with its counts of briefs)
  // and an article's edit, which scores the article again.
  static const command::Entry entries[] = {
      {"list_sites", Mode::sync, list_sites},
      {"save_site", Mode::sync, save_site, Emits::nothing, Runs::briefly},
      {"delete_site", Mode::sync, delete_site},
      {"get_settings", Mode::sync, get_settings, Emits::nothing, Runs::briefly},
      {"save_settings", Mode::sync, save_settings, Emits::nothing, Runs::briefly},
      {"content_languages", Mode::sync, content_languages, Emits::nothing, Runs::briefly},
      {"add_briefs", Mode::sync, add_briefs, Emits::changed},
      {"list_briefs", Mode::sync, list_briefs, Emits::nothing, Runs::briefly},
      {"get_brief", Mode::sync, get_brief, Emits::nothing, Runs::briefly},
      {"update_brief", Mode::sync, update_brief, Emits::changed, Runs::briefly},
      {"delete_brief", Mode::sync, delete_brief, Emits::changed, Runs::briefly},
      {"list_articles", Mode::sync, list_articles},
      {"get_article", Mode::sync, get_article, Emits::nothing, Runs::briefly},
      {"update_article", Mode::sync, update_article, Emits::changed},
      {"delete_article", Mode::sync, delete_article, Emits::changed, Runs::briefly},
      {"get_quality", Mode::sync, get_quality, Emits::nothing, Runs::briefly},
      {"list_logs", Mode::sync, list_logs, Emits::nothing, Runs::briefly},
  };
  table.add(entries);
}

}  // namespace lib
