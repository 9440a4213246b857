#pragma once
// The background scheduler: stale resets, the daily jobs, automatic retries and one generation
// at a time, plus the choice of the next brief.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "command/events.h"
#include "store/db.h"

namespace lifecycle {

// Waits between ticks; returning false ends the loop. Tests pass one that returns at once.
using TickWait = std::function<bool(std::chrono::seconds)>;

// Wait 30 seconds, tick, forever (until `wait` says stop or nobody holds the database any more).
void queue_loop(command::App& app, std::weak_ptr<db::Db> db, const TickWait& wait);

// One tick of the loop.
void queue_tick(command::App& app, const db::DbPtr& db);

// The pending brief to generate now, if any. Holds the Db lock for the whole choice; never
// fails. Briefs held by a running generation are passed over.
std::optional<std::int64_t> pick_next(db::Db& db, std::int64_t lead_days);

// Starts queue_loop with real 30-second waits on a thread of its own, detached. The loop keeps
// only a weak reference to the database, so it ends once the database is released.
void start_queue_loop(command::App& app, db::DbPtr db);

}  // namespace lifecycle
