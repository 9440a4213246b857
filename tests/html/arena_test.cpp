#include "html/arena.h"

#include <gtest/gtest.h>
#include <setjmp.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

using sanitize::detail::Arena;
using sanitize::detail::Stop;

constexpr size_t kKiB = 1024;

// One step of a script the arena plays: allocate n bytes, or free the block allocated at step i.
struct Step {
  size_t allocate = 0;
  int free = -1;
};

struct Played {
  bool refused = false;
  size_t peak = 0;
};

// Plays the steps on an arena of `limit` bytes. Nothing here has a destructor that a refusal's
// siglongjmp would skip.
Played play(const std::vector<Step>& steps, size_t limit, Stop& stop, std::vector<void*>& blocks) {
  Arena arena(stop, 0, limit, limit);
  if (sigsetjmp(stop.at, 1) != 0) return {true, arena.peak()};
  for (const Step& s : steps) {
    if (s.free >= 0) {
      arena.free(blocks[s.free]);
      blocks.push_back(nullptr);
      continue;
    }
    auto* p = static_cast<std::byte*>(arena.allocate(s.allocate));
    std::memset(p, 0x5a, s.allocate);  // every byte asked for is the caller's
    blocks.push_back(p);
  }
  return {false, arena.peak()};
}

std::vector<Step> allocations(size_t n, size_t count) {
  return std::vector<Step>(count, Step{n});
}

// What the arena counts as held follows its slabs and chunks, whether it hands out their bytes or
// (in the AddressSanitizer build) a block of malloc's for each: these figures hold in both builds.
TEST(SanitizeArena, CountsTheSameInEveryBuild) {
  // A slab of 64 KiB holds (64 KiB - its 64-byte header) / 16 blocks of 16 bytes; the first chunk
  // is four slabs, the next twice that.
  const size_t per_slab = (64 * kKiB - 64) / 16;
  std::vector<Step> reused = {{16}, {.free = 0}, {16}, {.free = 2}, {16}};
  std::vector<Step> two_classes = {{16}, {32}, {100}, {1000}};
  std::vector<Step> large = {{20 * kKiB}, {.free = 0}, {16}, {20 * kKiB}};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    size_t limit;
    Played expected;
  };
  const Case cases[] = {
      {"one block", {{1}}, 1 << 30, {false, 256 * kKiB}},
      {"a freed block is given again", reused, 1 << 30, {false, 256 * kKiB}},
      {"a slab a class", two_classes, 1 << 30, {false, 256 * kKiB}},
      {"a chunk full", allocations(16, 4 * per_slab), 1 << 30, {false, 256 * kKiB}},
      {"the next chunk doubles", allocations(16, 4 * per_slab + 1), 1 << 30, {false, 768 * kKiB}},
      {"a large one apart, given back", large, 1 << 30, {false, 320 * kKiB}},
      {"past the limit", allocations(16, 4 * per_slab + 1), 300 * kKiB, {true, 256 * kKiB}},
      {"the last chunk fits the limit",
       allocations(16, 4 * per_slab + 1),
       320 * kKiB,
       {false, 320 * kKiB}},
  };
  for (const Case& c : cases) {
    Stop stop;
    std::vector<void*> blocks;
    blocks.reserve(c.steps.size() * 2);
    const Played played = play(c.steps, c.limit, stop, blocks);
    EXPECT_EQ(played.refused, c.expected.refused) << c.name;
    EXPECT_EQ(played.peak, c.expected.peak) << c.name;
    EXPECT_EQ(stop.out_of_memory != 0, c.expected.refused) << c.name;
  }
}

// Built for AddressSanitizer, a write past a block the parser asked for, or into one it freed, is
// reported, as it would be for any block of malloc's.
TEST(ArenaDeathTest, AWritePastABlockOrAfterItsFreeIsReportedInTheMallocBuild) {
  if (!Arena::blocks_from_malloc()) GTEST_SKIP() << "the arena hands out slabs in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto past_the_end = [] {
    Stop stop;
    Arena arena(stop, 0, 1 << 20, 1 << 20);
    volatile char* p = static_cast<char*>(arena.allocate(24));
    p[24] = 'x';
  };
  auto after_free = [] {
    Stop stop;
    Arena arena(stop, 0, 1 << 20, 1 << 20);
    volatile char* p = static_cast<char*>(arena.allocate(24));
    arena.free(const_cast<char*>(p));
    p[0] = 'x';
  };
  EXPECT_DEATH(past_the_end(), "heap-buffer-overflow");
  EXPECT_DEATH(after_free(), "heap-use-after-free");
}

}  // namespace
