#pragma once
// One ceiling on the memory that every check of article HTML running at once may hold, however
// many saves, jobs and exports run together. Each reserves, before it starts, close to what it
// may use, so none waits while it holds a part.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

namespace sanitize {

class Ceiling {
 public:
  // A reservation that fits beside those held goes at once, even past others that wait for more
  // room; once a waiter has waited `patience`, later ones also leave room for it, so none is
  // passed over for ever. Past `longest_wait` a waiter gives up.
  Ceiling(size_t bytes, std::chrono::milliseconds patience, std::chrono::milliseconds longest_wait);

  // The one every check shares: 1 GiB.
  static Ceiling& shared();

  // False when n bytes did not fit within the longest wait.
  bool reserve(size_t n);
  void release(size_t n);

  size_t held() const;
  size_t size() const { return bytes_; }
  size_t waiting() const;

 private:
  struct Waiter {
    size_t n;
    std::chrono::steady_clock::time_point since;
  };
  // Whether n fits now beside what is held and the room owed to waiters ahead that waited long.
  bool fits(size_t n, std::list<Waiter>::const_iterator self,
            std::chrono::steady_clock::time_point now) const;

  const size_t bytes_;
  const std::chrono::milliseconds patience_, longest_wait_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  size_t held_ = 0;
  std::list<Waiter> waiters_;  // oldest first
};

// n bytes of the shared ceiling, held while it lives; throws Error(kBusy) when they did not fit
// within the longest wait.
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
