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
// one). Waiters are served in their order of arrival, but one further back, or a new one, goes at
// once when it fits beside the running ones and cannot delay the first waiter: whichever of the
// running ones end first, the first waiter fits beside those left and n whenever it would have
// fitted beside those left alone. Each one that goes so keeps that promise for the ones running
// before it, so together they never delay the first waiter either: its wait is bounded by the
// work running when it came first, a small reservation passes large ones at once however long
// they have waited, and nothing depends on a clock. The promise is checked against an upper bound
// of what the running ones can hold beside the first waiter (a subset sum, counted in grains of
// capacity/1024), so a reservation a few grains short of the exact room may wait for its turn.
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
  // Holds n bytes only when they may go at once (as reserve would let a newcomer go), else
  // holds nothing and answers false.
  bool try_reserve(size_t n);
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

// Whether a reservation waits for its turn, or is refused where it would wait.
enum class Turn : unsigned char { wait, now_only };

// n bytes of the shared ceiling, held while it lives; waits for its turn, or with
// Turn::now_only throws Error(text) where it would wait.
class Reservation {
 public:
  explicit Reservation(size_t n, Ceiling& ceiling = Ceiling::shared());
  Reservation(size_t n, Turn turn, const char* refusal, Ceiling& ceiling = Ceiling::shared());
  ~Reservation();
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

 private:
  size_t n_;
  Ceiling& ceiling_;
};

}  // namespace sanitize
