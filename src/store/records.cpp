#include "store/records.h"

namespace lib {

void register_brief_commands(shell::CommandTable& t);
void register_article_commands(shell::CommandTable& t);
void register_site_commands(shell::CommandTable& t);

void register_commands(shell::CommandTable& t) {
  register_site_commands(t);
  register_brief_commands(t);
  register_article_commands(t);
}

}  // namespace lib
