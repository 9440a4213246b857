// The layers this test program runs on.
#include "store/records.h"
#include "support/fixture.h"

namespace testsupport {

const command::CommandTable& layer_commands() {
  static const command::CommandTable table = [] {
    command::CommandTable t;
    lib::register_commands(t);
    return t;
  }();
  return table;
}

db::DbPtr open_layers(command::App&) {
  return open_store();
}

}  // namespace testsupport
