#pragma once
// What one call costs besides time: the heap it grows (operator new and SQLite), the resident
// memory at its peak, the resident memory it leaves, and the longest hold of the writer's lock
// by anyone while it runs. Includes peak_memory.h, so the same rule holds: exactly one file of
// a benchmark program includes it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "lock_probe.h"
#include "peak_memory.h"
#include "resident_sampler.h"

namespace bench {

class Footprint {
 public:
  explicit Footprint(db::Db& db) : db_(db) {}

  // Both with the timing paused, around the measured call. Idle is the resident memory before
  // the call once the setup's garbage is handed back.
  void start() {
    ::malloc_trim(0);
    idle_ = std::max(idle_, resident_mb());
    heap_before_ = static_cast<double>(g_live.load()) / kMB;
    reset_peak();
    probe_ = std::make_unique<LockProbe>(db_);
    sampler_ = std::make_unique<ResidentSampler>();
  }
  void stop() {
    sampler_->stop();
    peak_rss_ = std::max(peak_rss_, sampler_->peak_mb());
    peak_heap_ = std::max(peak_heap_, static_cast<double>(g_peak.load()) / kMB - heap_before_);
    longest_hold_ = std::max(longest_hold_, probe_->longest_ms());
    probe_.reset();
    sampler_.reset();
  }
  // The resident memory right after the call, and once under 40 MB or after 5 seconds.
  void wait_for_release() {
    after_ = std::max(after_, resident_mb());
    double resident = 0;
    to_40_ = std::max(to_40_, seconds_until_under(40, std::chrono::seconds(5), resident));
    after_5s_ = std::max(after_5s_, resident);
    waited_ = true;
  }
  // The largest figures of all rounds as the benchmark's counters.
  void report(benchmark::State& state) const {
    state.counters["idle_rss_MB"] = idle_;
    state.counters["peak_rss_MB"] = peak_rss_;
    state.counters["peak_heap_growth_MB"] = peak_heap_;
    state.counters["longest_lock_wait_ms"] = longest_hold_;
    if (!waited_) return;
    state.counters["rss_after_MB"] = after_;
    state.counters["rss_after_5s_MB"] = after_5s_;
    state.counters["s_to_under_40MB"] = to_40_;
  }

 private:
  db::Db& db_;
  std::unique_ptr<LockProbe> probe_;
  std::unique_ptr<ResidentSampler> sampler_;
  double heap_before_ = 0;
  double idle_ = 0, peak_rss_ = 0, peak_heap_ = 0, longest_hold_ = 0;
  double after_ = 0, after_5s_ = 0, to_40_ = 0;
  bool waited_ = false;
};

}  // namespace bench
