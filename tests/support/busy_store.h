#pragma once
// Another program holding the store's write lock: a write of the test's own connection is told
// "busy" at once, and the other lets go at the first pause that write waits through
// (db::wait_out_busy's pause of 1 s, through the injected sleeper), so no test sleeps.
#include <sqlite3.h>

#include <atomic>

#include "store/db.h"

namespace testsupport {

class BusyElsewhere {
 public:
  explicit BusyElsewhere(db::Db& db);
  BusyElsewhere(const BusyElsewhere&) = delete;
  BusyElsewhere& operator=(const BusyElsewhere&) = delete;
  ~BusyElsewhere();

  // Takes the write lock now; it is let go at the next pause.
  void hold();
  // The pauses at which the lock was let go so far: one per hold that a write waited out.
  int pauses() const { return pauses_; }

 private:
  sqlite3* other_ = nullptr;
  std::atomic<bool> held_{false};
  std::atomic<int> pauses_{0};
};

}  // namespace testsupport
