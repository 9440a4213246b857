#include "html/arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

namespace sanitize::detail {

// Every parse, however small, takes its first chunks of slabs (one slab per size class it uses).
// A thread keeps the first two for its next parse rather than handing them back to the C library,
// which would map and unmap them each time; what the arena counts stays the same.
class SpareChunks {
 public:
  static constexpr size_t kLargestKept = size_t{512} << 10;

  ~SpareChunks() {
    for (Spare& s : spare_) std::free(s.chunk);  // none is as large as a mapped one
  }
  void* take(size_t size) {
    for (Spare& s : spare_)
      if (s.chunk && s.size == size) return std::exchange(s.chunk, nullptr);
    return nullptr;
  }
  bool keep(void* chunk, size_t size) {
    if (size > kLargestKept) return false;
    for (Spare& s : spare_)
      if (!s.chunk) {
        s = {chunk, size};
        return true;
      }
    return false;
  }

 private:
  struct Spare {
    void* chunk = nullptr;
    size_t size = 0;
  };
  std::array<Spare, 2> spare_{};
};

namespace {
thread_local SpareChunks spare_chunks;

#ifdef QUILLORY_ARENA_MALLOC
constexpr bool kBlocksFromMalloc = true;
#else
constexpr bool kBlocksFromMalloc = false;
#endif
}  // namespace

Arena::Arena(Stop& stop, size_t input, size_t limit, size_t in_use_limit)
    : stop_(stop),
      limit_(limit),
      in_use_limit_(in_use_limit),
      next_chunk_(std::clamp<size_t>(input * 4, 4 * kSlab, kMaxChunk)),
      max_chunks_(limit / kMaxChunk + 16),
      spare_(spare_chunks) {  // the thread's spares are set up here, outside gumbo's frames
  static_assert(SpareChunks::kLargestKept < kHugePage, "spares go back with free()");
  if (kBlocksFromMalloc) return;
  // No allocation of ours inside gumbo's frames.
  chunks_.reserve(max_chunks_);
  chunk_sizes_.reserve(max_chunks_);
}

Arena::~Arena() {
  for (Block* b = blocks_; b;) std::free(std::exchange(b, b->next));
  for (Slab* l = large_; l;) {
    Slab* next = l->next;
    release(l, l->size);
    l = next;
  }
  for (size_t i = 0; i < chunks_.size(); ++i)
    if (!spare_.keep(chunks_[i], chunk_sizes_[i])) release(chunks_[i], chunk_sizes_[i]);
}

bool Arena::blocks_from_malloc() {
  return kBlocksFromMalloc;
}

void* Arena::allocate(size_t n) {
  enter();
  const size_t size = n > kLargest ? n : size_of(class_of(n));
  void* p = nullptr;
  if (in_use_ + size > in_use_limit_)
    stop_.out_of_memory = 1;
  else if ((p = n > kLargest ? allocate_large(n) : allocate_small(class_of(n), n)))
    in_use_ += size;
  leave(p == nullptr);
  return p;
}

void Arena::free(void* p) {
  if (!p) return;
  enter();
  const Freed f = give_back(p);
  if (f.cls == kLargeClass) {
    held_ -= f.size;
    in_use_ -= f.n;
  } else {
    ++freed_[f.cls];
    in_use_ -= size_of(f.cls);
  }
  leave(false);
}

uint32_t Arena::class_of(size_t n) {
  if (n <= kSteps * 16) return static_cast<uint32_t>(n == 0 ? 0 : (n - 1) / 16);
  uint32_t c = kSteps;
  for (size_t size = 2048; size < n; size *= 2) ++c;
  return c;
}

size_t Arena::size_of(uint32_t c) {
  return c < kSteps ? (c + 1) * 16 : size_t{2048} << (c - kSteps);
}

Arena::Slab* Arena::slab_of(void* p) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kSlab - 1});
}

void Arena::enter() {
  stop_.in_allocator = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Arena::leave(bool failed) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  stop_.in_allocator = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (failed || stop_.due) abandon(stop_);
}

// Counts n more bytes held; false, with the parse marked, past the limit.
bool Arena::hold(size_t n) {
  if (held_ + n > limit_) {
    stop_.out_of_memory = 1;
    return false;
  }
  held_ += n;
  peak_ = std::max(peak_, held_);
  return true;
}

void* Arena::allocate_small(uint32_t c, size_t n) {
  if (freed_[c] > 0) {
    --freed_[c];
    return reuse(c, n);
  }
  const size_t size = size_of(c);
  if (slab_left_[c] < size) {
    if (chunk_left_ == 0) {
      const size_t room = (limit_ - std::min(limit_, held_)) & ~(kSlab - 1);
      const size_t chunk = std::max(kSlab, std::min(next_chunk_, room) & ~(kSlab - 1));
      if (chunk_count_ == max_chunks_ || !hold(chunk) || !add_chunk(chunk)) return nullptr;
      ++chunk_count_;
      chunk_left_ = chunk;
      next_chunk_ = std::min(next_chunk_ * 2, kMaxChunk);
    }
    add_slab(c);
    chunk_left_ -= kSlab;
    slab_left_[c] = kSlab - sizeof(Slab);
  }
  slab_left_[c] -= size;
  return carve(c, n);
}

void* Arena::allocate_large(size_t n) {
  const size_t size = (sizeof(Slab) + n + kSlab - 1) & ~(kSlab - 1);
  if (!hold(size)) return nullptr;
  void* p = take_large(size, n);
  if (!p) held_ -= size;
  return p;
}

#ifndef QUILLORY_ARENA_MALLOC

bool Arena::add_chunk(size_t size) {
  void* p = spare_.take(size);
  if (!p && !(p = aligned(size))) return false;
  chunks_.push_back(p);
  chunk_sizes_.push_back(size);
  chunk_cur_ = static_cast<std::byte*>(p);
  return true;
}

void Arena::add_slab(uint32_t c) {
  Slab* slab = reinterpret_cast<Slab*>(chunk_cur_);
  slab->cls = c;
  chunk_cur_ += kSlab;
  cur_[c] = reinterpret_cast<std::byte*>(slab + 1);
}

void* Arena::carve(uint32_t c, size_t) {
  void* p = cur_[c];
  cur_[c] += size_of(c);
  return p;
}

void* Arena::reuse(uint32_t c, size_t) {
  void* p = free_[c];
  free_[c] = *static_cast<void**>(p);
  return p;
}

void* Arena::take_large(size_t size, size_t n) {
  auto* l = static_cast<Slab*>(aligned(size));
  if (!l) return nullptr;
  *l = {kLargeClass, size, n, nullptr, large_};
  if (large_) large_->prev = l;
  large_ = l;
  return l + 1;
}

Arena::Freed Arena::give_back(void* p) {
  Slab* slab = slab_of(p);
  if (slab->cls != kLargeClass) {
    *static_cast<void**>(p) = free_[slab->cls];
    free_[slab->cls] = p;
    return {slab->cls, 0, 0};
  }
  (slab->prev ? slab->prev->next : large_) = slab->next;
  if (slab->next) slab->next->prev = slab->prev;
  const Freed freed{kLargeClass, slab->size, slab->in_use};
  release(slab, slab->size);
  return freed;
}

#else  // every block from malloc, for AddressSanitizer

bool Arena::add_chunk(size_t) {
  return true;
}

void Arena::add_slab(uint32_t) {}

void* Arena::carve(uint32_t c, size_t n) {
  return block(c, n, 0);
}

void* Arena::reuse(uint32_t c, size_t n) {
  return block(c, n, 0);
}

void* Arena::take_large(size_t size, size_t n) {
  return block(kLargeClass, n, size);
}

void* Arena::block(uint32_t c, size_t n, size_t size) {
  auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + n));
  if (!b) {
    stop_.no_memory = 1;
    return nullptr;
  }
  *b = {nullptr, blocks_, n, size, c};
  if (blocks_) blocks_->prev = b;
  blocks_ = b;
  return b + 1;
}

Arena::Freed Arena::give_back(void* p) {
  Block* b = static_cast<Block*>(p) - 1;
  (b->prev ? b->prev->next : blocks_) = b->next;
  if (b->next) b->next->prev = b->prev;
  const Freed freed{b->cls, b->size, b->n};
  std::free(b);
  return freed;
}

#endif

// Memory aligned to kSlab, or nullptr with the parse marked. A large parse touches hundreds of
// megabytes once each: from 2 MB up it is mapped apart, in huge pages where the system has
// them (a fault per 2 MB instead of one per 4 KB), and unmapped when freed, so no thread's
// heap keeps it after the parse.
void* Arena::aligned(size_t size) {
  void* p = size >= kHugePage ? map(size) : std::aligned_alloc(kSlab, size);
  if (!p) stop_.no_memory = 1;
  return p;
}

void* Arena::map(size_t size) {
  const size_t span = size + kHugePage;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(m);
  const uintptr_t start = (at + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  if (start > at) munmap(m, start - at);
  if (const size_t tail = at + span - (start + size))
    munmap(reinterpret_cast<void*>(start + size), tail);
  void* p = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

void Arena::release(void* p, size_t size) {
  if (size >= kHugePage)
    munmap(p, size);
  else
    std::free(p);
}

}  // namespace sanitize::detail
