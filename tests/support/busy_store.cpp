#include "support/busy_store.h"

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace testsupport {

BusyElsewhere::BusyElsewhere(db::Db& db) {
  auto lk = db.lock();
  other_ = db::open_handle(sqlite3_db_filename(lk->handle(), "main"), SQLITE_OPEN_READWRITE);
  // Told at once rather than after the busy time-out: the wait is the code's own.
  sqlite3_busy_timeout(lk->handle(), 0);
  platform::runtime::set_sleeper([this](std::chrono::milliseconds d) {
    // Only the first pause of a write waiting out a busy store: the scheduler's tick sleeps too.
    if (d != std::chrono::seconds(1) || !held_.exchange(false)) return;
    ++pauses_;
    sqlite3_exec(other_, "COMMIT", nullptr, nullptr, nullptr);
  });
}

BusyElsewhere::~BusyElsewhere() {
  platform::runtime::set_sleeper({});
  if (held_.exchange(false)) sqlite3_exec(other_, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(other_);
}

void BusyElsewhere::hold() {
  ASSERT_EQ(sqlite3_exec(other_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  held_ = true;
}

}  // namespace testsupport
