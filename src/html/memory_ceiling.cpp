#include "html/memory_ceiling.h"

#include <algorithm>
#include <bitset>
#include <numeric>

#include "platform/error.h"

namespace sanitize {

namespace {

constexpr size_t kSharedBytes = size_t{1} << 30;

// An upper bound on the most that a set of `sizes` can hold together within `limit` (at most
// `capacity`). Found exactly it is a subset sum: the sizes are counted in grains of capacity/1024,
// the sets of whole grains found exactly, and every remainder added as if all were in the set.
size_t largest_sum_within(std::span<const size_t> sizes, size_t limit, size_t capacity) {
  constexpr size_t kGrains = 1024;
  const size_t grain = std::max<size_t>(1, capacity / kGrains + (capacity % kGrains != 0));
  const size_t top = limit / grain;
  std::bitset<kGrains + 1> sums;
  sums.set(0);
  size_t remainders = 0;
  for (size_t s : sizes) {
    if (s > limit) continue;  // in no set within the limit
    remainders += s % grain;
    sums |= sums << (s / grain);
  }
  size_t most = top;
  while (!sums.test(most)) --most;
  return std::min(limit, most * grain + remainders);
}

}  // namespace

bool may_go(size_t n, size_t capacity, std::span<const size_t> running,
            std::optional<size_t> first) {
  const size_t held = std::accumulate(running.begin(), running.end(), size_t{0});
  if (held > capacity || n > capacity - held) return false;
  if (!first) return true;
  // Beside the first waiter, at most `room` can run. It goes once the running ones still there
  // fit in that room: n must fit in the room beside the most of them that does.
  const size_t room = capacity - std::min(*first, capacity);
  return n <= room - largest_sum_within(running, room, capacity);
}

Ceiling::Ceiling(size_t bytes) : bytes_(bytes) {}

Ceiling& Ceiling::shared() {
  static Ceiling ceiling(kSharedBytes);
  return ceiling;
}

bool Ceiling::may_go_now(std::list<size_t>::const_iterator self) const {
  const bool first = self == waiters_.begin();
  return may_go(*self, bytes_, running_, first ? std::nullopt : std::optional(waiters_.front()));
}

void Ceiling::reserve(size_t n) {
  n = std::min(n, bytes_);
  std::unique_lock lock(mutex_);
  const auto self = waiters_.insert(waiters_.end(), n);
  changed_.notify_all();
  changed_.wait(lock, [&] { return may_go_now(self); });
  waiters_.erase(self);
  running_.push_back(n);
  // Another waiter may now be the first, and those behind it may go beside it.
  changed_.notify_all();
}

bool Ceiling::try_reserve(size_t n) {
  n = std::min(n, bytes_);
  {
    std::lock_guard lock(mutex_);
    if (!may_go(n, bytes_, running_,
                waiters_.empty() ? std::nullopt : std::optional(waiters_.front())))
      return false;
    running_.push_back(n);
  }
  changed_.notify_all();
  return true;
}

void Ceiling::release(size_t n) {
  n = std::min(n, bytes_);
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find(running_.begin(), running_.end(), n);
    if (it == running_.end()) return;
    *it = running_.back();
    running_.pop_back();
  }
  changed_.notify_all();
}

size_t Ceiling::held() const {
  std::lock_guard lock(mutex_);
  return std::accumulate(running_.begin(), running_.end(), size_t{0});
}

size_t Ceiling::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

void Ceiling::await_waiting(size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiters_.size() >= count; });
}

Reservation::Reservation(size_t n, Ceiling& ceiling) : n_(n), ceiling_(ceiling) {
  ceiling_.reserve(n_);
}

Reservation::Reservation(size_t n, Turn turn, const char* refusal, Ceiling& ceiling)
    : n_(n), ceiling_(ceiling) {
  if (turn == Turn::wait)
    ceiling_.reserve(n_);
  else if (!ceiling_.try_reserve(n_))
    throw Error(refusal);
}

Reservation::~Reservation() {
  ceiling_.release(n_);
}

}  // namespace sanitize
