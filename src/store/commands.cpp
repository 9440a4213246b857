#include "command/table.h"
#include "store/handlers.h"
#include "store/records.h"

namespace lib {

using command::Emits;
using command::Mode;

void register_commands(command::CommandTable& table) {
  static const command::Entry entries[] = {
      {"list_sites", Mode::sync, list_sites},
      {"save_site", Mode::sync, save_site},
      {"delete_site", Mode::sync, delete_site},
      {"get_settings", Mode::sync, get_settings},
      {"save_settings", Mode::sync, save_settings},
      {"content_languages", Mode::sync, content_languages},
      {"add_briefs", Mode::sync, add_briefs, Emits::changed},
      {"list_briefs", Mode::sync, list_briefs},
      {"get_brief", Mode::sync, get_brief},
      {"update_brief", Mode::sync, update_brief, Emits::changed},
      {"delete_brief", Mode::sync, delete_brief, Emits::changed},
      {"list_articles", Mode::sync, list_articles},
      {"get_article", Mode::sync, get_article},
      {"update_article", Mode::sync, update_article, Emits::changed},
      {"delete_article", Mode::sync, delete_article, Emits::changed},
      {"get_quality", Mode::sync, get_quality},
      {"list_logs", Mode::sync, list_logs},
  };
  table.add(entries);
}

}  // namespace lib
