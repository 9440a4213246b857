#include "lifecycle/scheduler.h"

namespace lifecycle {

void start_queue_loop(shell::App&, db::DbPtr) {
  // The generation lifecycle fills this in; until then nothing runs in the background.
}

}  // namespace lifecycle
