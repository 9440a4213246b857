#pragma once
// One ceiling on the memory that every check of article HTML running at once may hold, however
// many saves, jobs and exports run together. Each reserves, before it starts, close to what it
// may use, so none waits while it holds a part.
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace sanitize {

// Whether a reservation of n bytes may go now in a ceiling of `capacity` bytes, beside the
// `running` reservations, while `first` bytes wait longest (nullopt: none waits, or n is that
// one). It may when it fits beside the running ones and, when another waits longer, whichever of
// the running ones finish first, that one's turn comes no later with n running than without it:
// n fits beside every set of running reservations beside which `first` would fit. So the one
// that waited longest is never passed for ever, small ones pass large ones at once however long
// those have waited, and nothing depends on a clock.
bool may_go(size_t n, size_t capacity, std::span<const size_t> running,
            std::optional<size_t> first);

class Ceiling {
 public:
  explicit Ceiling(size_t bytes);

  // The one every check shares: 1 GiB.
  static Ceiling& shared();

  // Waits until n bytes may go (may_go, the waiters in their order of arrival), and holds them.
  // n past the whole ceiling counts as all of it: it runs alone.
  void reserve(size_t n);
  void release(size_t n);

  size_t held() const;
  size_t size() const { return bytes_; }
  size_t waiting() const;
  // For tests: returns once `count` reservations wait.
  void await_waiting(size_t count) const;

 private:
  bool may_go_now(std::list<size_t>::const_iterator self) const;

  const size_t bytes_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<size_t> running_;
  std::list<size_t> waiters_;  // oldest first
};

// n bytes of the shared ceiling, held while it lives; waits for its turn.
class Reservation {
 public:
  explicit Reservation(size_t n, Ceiling& ceiling = Ceiling::shared());
  ~Reservation();
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

 private:
  size_t n_;
  Ceiling& ceiling_;
};

}  // namespace sanitize
