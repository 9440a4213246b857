#include "shell/commands.h"
#include "store/records.h"

namespace shell {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    lib::register_commands(t);
    return t;
  }();
  return table;
}

}  // namespace shell
