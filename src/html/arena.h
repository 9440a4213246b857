#pragma once
// The memory a parse allocates from, counted, and freed at once when the parse ends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "html/cpu_guard.h"

namespace sanitize::detail {

class SpareChunks;

// Gumbo makes many small allocations and frees much of what it grows (token buffers, vectors that
// double). One arena per parse holds them all, frees them together (gumbo_destroy_output's
// recursion could exhaust the stack on deeply nested input) and reuses what gumbo frees, so a
// parse works on about what it holds live, whatever its size. Allocations up to kLargest come in
// size classes, each from slabs of its own with a list of the freed ones; larger ones are the C
// library's, or mapped apart from 2 MB up. Gumbo's free gives no size: the slab a pointer lies in,
// found by its alignment, tells its class. The arena counts the bytes it holds (its chunks of slabs
// and the large ones) and abandons the parse past the limit: the count is the same on every machine
// and in every build.
//
// Built for AddressSanitizer (QUILLORY_ARENA_MALLOC), every block is the C library's own, of the
// size asked and freed at once, so a read past a block or after its free is seen; the slabs and
// chunks are then only counted, exactly as they would be held.
class Arena {
 public:
  // `limit` bounds what it holds; `in_use_limit` what gumbo has of it at once, which tests set
  // lower to stop a parse at any allocation.
  Arena(Stop& stop, size_t input, size_t limit, size_t in_use_limit);
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Leave the parse (abandon(stop)) when nothing can be given.
  void* allocate(size_t n);
  void free(void* p);

  // The most it held at once.
  size_t peak() const { return peak_; }

  // Whether every block comes from malloc (the AddressSanitizer build).
  static bool blocks_from_malloc();

  static void* allocate_cb(void* self, size_t n) { return static_cast<Arena*>(self)->allocate(n); }
  static void free_cb(void* self, void* p) { static_cast<Arena*>(self)->free(p); }

 private:
  struct alignas(64) Slab {
    uint32_t cls;
    size_t size;    // of a large one, with this header
    size_t in_use;  // of that, asked for
    Slab* prev;     // the large ones, for the end
    Slab* next;
  };
  // A block of its own from malloc, in the AddressSanitizer build.
  struct alignas(16) Block {
    Block* prev;
    Block* next;
    size_t n;     // asked for
    size_t size;  // counted as held, for a large one
    uint32_t cls;
  };
  struct Freed {
    uint32_t cls;
    size_t size;
    size_t n;
  };
  static constexpr size_t kSlab = 64 << 10;
  // 16-byte steps up to 1 KiB, then powers of two up to kLargest.
  static constexpr size_t kSteps = 64;
  static constexpr size_t kLargest = 16 << 10;
  static constexpr uint32_t kClasses = kSteps + 4;
  static constexpr uint32_t kLargeClass = kClasses;
  // Chunks of slabs stop doubling here, so what is held stays close to what is used.
  static constexpr size_t kMaxChunk = size_t{4} << 20;
  static constexpr size_t kHugePage = size_t{2} << 20;

  static uint32_t class_of(size_t n);
  static size_t size_of(uint32_t c);

  void enter();
  void leave(bool failed);
  bool hold(size_t n);
  void* allocate_small(uint32_t c, size_t n);
  void* allocate_large(size_t n);

  // Where the blocks come from: slabs in chunks, or malloc. The counts above do not depend on it.
  bool add_chunk(size_t size);
  void add_slab(uint32_t c);
  void* carve(uint32_t c, size_t n);
  void* reuse(uint32_t c, size_t n);
  void* take_large(size_t size, size_t n);
  Freed give_back(void* p);
  void* block(uint32_t c, size_t n, size_t size);

  void* aligned(size_t size);
  static void* map(size_t size);
  static void release(void* p, size_t size);
  static Slab* slab_of(void* p);

  Stop& stop_;
  size_t limit_;
  size_t in_use_limit_;
  size_t held_ = 0;
  size_t in_use_ = 0;
  size_t peak_ = 0;
  size_t next_chunk_;
  size_t max_chunks_;
  size_t chunk_count_ = 0;
  size_t chunk_left_ = 0;
  std::array<size_t, kClasses> slab_left_{};
  std::array<size_t, kClasses> freed_{};  // blocks freed and not yet given again, per class

  std::vector<void*> chunks_;
  std::vector<size_t> chunk_sizes_;
  SpareChunks& spare_;
  std::byte* chunk_cur_ = nullptr;
  std::array<std::byte*, kClasses> cur_{};
  std::array<void*, kClasses> free_{};
  Slab* large_ = nullptr;
  Block* blocks_ = nullptr;  // the AddressSanitizer build's, live
};

}  // namespace sanitize::detail
