#pragma once
// Peak memory of a benchmark: operator new and SQLite's allocator count the bytes they hold on
// every thread that is not marked untracked (a stub server's copies are not the client's).
// Include it in exactly one file of a benchmark program: it replaces the global operator new.
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
thread_local bool t_untracked = false;

void* tracked_alloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (!t_untracked) {
    std::size_t live = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
  }
  return p;
}

void tracked_free(void* p) {
  if (!p) return;
  if (!t_untracked) {
    // Blocks allocated before tracking began (or on an untracked thread) never go below zero.
    std::size_t size = malloc_usable_size(p), live = g_live.load();
    while (!g_live.compare_exchange_weak(live, live > size ? live - size : 0)) {
    }
  }
  std::free(p);
}

void reset_peak() {
  g_peak = g_live.load();
}

// SQLite's allocations go through the same counters.
void* sqlite_malloc(int n) {
  try {
    return tracked_alloc(static_cast<std::size_t>(n));
  } catch (...) {
    return nullptr;
  }
}
void sqlite_free(void* p) {
  tracked_free(p);
}
void* sqlite_realloc(void* p, int n) {
  void* q = sqlite_malloc(n);
  if (q && p) {
    std::memcpy(q, p, std::min(malloc_usable_size(p), static_cast<std::size_t>(n)));
    tracked_free(p);
  }
  return q;
}
int sqlite_size(void* p) {
  return static_cast<int>(malloc_usable_size(p));
}
int sqlite_roundup(int n) {
  return (n + 7) & ~7;
}
int sqlite_init(void*) {
  return SQLITE_OK;
}
void sqlite_shutdown(void*) {}
const bool g_sqlite_tracked = [] {
  static const sqlite3_mem_methods methods = {sqlite_malloc,   sqlite_free,    sqlite_realloc,
                                              sqlite_size,     sqlite_roundup, sqlite_init,
                                              sqlite_shutdown, nullptr};
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}();

}  // namespace

void* operator new(std::size_t n) {
  return tracked_alloc(n);
}
void* operator new[](std::size_t n) {
  return tracked_alloc(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return tracked_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return tracked_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  tracked_free(p);
}
void operator delete[](void* p) noexcept {
  tracked_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  tracked_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  tracked_free(p);
}
