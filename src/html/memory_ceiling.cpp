#include "html/memory_ceiling.h"

#include "html/sanitize.h"
#include "platform/error.h"

namespace sanitize {

namespace {
constexpr size_t kSharedBytes = size_t{1} << 30;
// Long enough that small checks pass a large one waiting while others finish; short against the
// longest wait, so a large one still gets its turn well within it.
constexpr auto kPatience = std::chrono::seconds(5);
constexpr auto kLongestWait = std::chrono::seconds(60);
// While some wait for the patience to run out, the waiters look again this often.
constexpr auto kLookAgain = std::chrono::milliseconds(250);
}  // namespace

Ceiling::Ceiling(size_t bytes, std::chrono::milliseconds patience,
                 std::chrono::milliseconds longest_wait)
    : bytes_(bytes), patience_(patience), longest_wait_(longest_wait) {}

Ceiling& Ceiling::shared() {
  static Ceiling ceiling(kSharedBytes, kPatience, kLongestWait);
  return ceiling;
}

bool Ceiling::fits(size_t n, std::list<Waiter>::const_iterator self,
                   std::chrono::steady_clock::time_point now) const {
  size_t owed = 0;
  for (auto w = waiters_.begin(); w != self; ++w)
    if (now - w->since >= patience_) owed += w->n;
  return held_ + owed + n <= bytes_;
}

bool Ceiling::reserve(size_t n) {
  std::unique_lock lock(mutex_);
  const auto start = std::chrono::steady_clock::now();
  const auto self = waiters_.insert(waiters_.end(), {n, start});
  bool got = false;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (fits(n, self, now)) {
      got = true;
      break;
    }
    if (now - start >= longest_wait_) break;
    changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                kLookAgain, start + longest_wait_ - now));
  }
  waiters_.erase(self);
  if (got) held_ += n;
  changed_.notify_all();
  return got;
}

void Ceiling::release(size_t n) {
  {
    std::lock_guard lock(mutex_);
    held_ -= n;
  }
  changed_.notify_all();
}

size_t Ceiling::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

size_t Ceiling::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

Reservation::Reservation(size_t n, Ceiling& ceiling) : n_(n), ceiling_(ceiling) {
  if (!ceiling_.reserve(n_)) throw Error(kBusy);
}

Reservation::~Reservation() {
  ceiling_.release(n_);
}

}  // namespace sanitize
