#include "html/memory_ceiling.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using sanitize::Ceiling;

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kGiB = size_t{1} << 30;

// Who goes at once: what fits beside the running reservations, unless the one that waited longest
// would then wait longer for some order in which the running ones finish. No clock is asked.
TEST(SanitizeCeiling, WhoGoesAtOnce) {
  struct Case {
    const char* name;
    size_t n;
    size_t capacity;
    std::vector<size_t> running;
    std::optional<size_t> first;
    bool goes;
  };
  const Case cases[] = {
      {"fits, nobody waits", 30, 100, {60}, std::nullopt, true},
      {"does not fit", 41, 100, {60}, std::nullopt, false},
      {"fits exactly", 40, 100, {60}, std::nullopt, true},
      {"the first waiter goes once it fits", 50, 100, {50}, std::nullopt, true},
      {"passes a waiter that waits for the running one anyway", 30, 100, {60}, 50, true},
      {"would leave the waiter no room once the running one ends", 51, 100, {40}, 50, false},
      // Beside 50 and 40, 55 goes as soon as the 50 ends; with 10 more running it would not.
      {"would delay the waiter after one of two ends", 10, 100, {50, 40}, 55, false},
      {"leaves the waiter its room after either ends", 5, 100, {50, 40}, 55, true},
      {"an article of 40 bytes beside large checks", 40, kGiB, {900 * kMiB}, 900 * kMiB, true},
      {"a small parse beside three large ones and a fourth waiting",
       17 * kMiB,
       kGiB,
       {300 * kMiB, 300 * kMiB, 300 * kMiB},
       300 * kMiB,
       true},
      {"40 bytes beside a thousand small ones and a large one", 40, kGiB,
       [] {
         std::vector<size_t> r(1000, 17 * kMiB / 1000);
         r.push_back(900 * kMiB);
         return r;
       }(),
       900 * kMiB, true},
      {"a large one behind a large waiter", 300 * kMiB, kGiB, {300 * kMiB}, 900 * kMiB, false},
      // In grains of 100 bytes the most that can run beside the waiter (30,050 + 10,050) is
      // counted as 40,150, the remainders of all three added: the room is 7,250, not 7,300.
      {"sizes of part grains: within the room counted",
       7'250,
       102'400,
       {30'050, 20'050, 10'050},
       55'000,
       true},
      {"sizes of part grains: past the room counted",
       7'300,
       102'400,
       {30'050, 20'050, 10'050},
       55'000,
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sanitize::may_go(c.n, c.capacity, c.running, c.first), c.goes) << c.name;
}

// Threads that reserve wait only for one another's reservations, in the order the rule gives: a
// small one goes at once past a waiting large one, a larger one that would delay it waits behind
// it, and all end with nothing held. Threads meet on the ceiling's own count of waiters, with no
// sleep.
TEST(SanitizeCeiling, SmallOnesPassAWaitingLargeOneAndLargeOnesKeepTheirOrder) {
  Ceiling ceiling(100);
  ceiling.reserve(60);
  std::vector<int> order;
  std::mutex order_mutex;
  auto run = [&](size_t n, int name) {
    return std::thread([&, n, name] {
      ceiling.reserve(n);
      {
        std::lock_guard lock(order_mutex);
        order.push_back(name);
      }
      ceiling.release(n);
    });
  };
  std::thread large = run(50, 1);
  ceiling.await_waiting(1);
  std::thread small = run(30, 2);
  small.join();  // in a queue that serves the first first, it would wait for the large one
  std::thread larger = run(60, 3);  // would not fit beside the first large one
  ceiling.await_waiting(2);
  EXPECT_EQ(ceiling.held(), 60u);
  ceiling.release(60);
  large.join();
  larger.join();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(ceiling.held(), 0u);
  EXPECT_EQ(ceiling.waiting(), 0u);
}

// A reservation that must not wait goes exactly where a newcomer would go at once, and otherwise
// holds nothing and is refused.
TEST(SanitizeCeiling, AReservationThatMustNotWaitGoesOnlyWhereANewcomerWould) {
  Ceiling ceiling(100);
  ceiling.reserve(40);
  EXPECT_FALSE(ceiling.try_reserve(70));
  EXPECT_EQ(ceiling.held(), 40u);
  std::thread large([&] {
    ceiling.reserve(70);
    ceiling.release(70);
  });
  ceiling.await_waiting(1);
  EXPECT_FALSE(ceiling.try_reserve(35));  // fits, but would delay the waiting one
  EXPECT_THROW(sanitize::Reservation(35, sanitize::Turn::now_only, "no room", ceiling),
               std::runtime_error);
  EXPECT_TRUE(ceiling.try_reserve(30));
  EXPECT_EQ(ceiling.held(), 70u);
  ceiling.release(30);
  ceiling.release(40);
  large.join();
  EXPECT_EQ(ceiling.held(), 0u);
}

}  // namespace
