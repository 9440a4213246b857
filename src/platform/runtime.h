#pragma once
// The multi-threaded task runtime: detached tasks, awaitable tasks and sleeps.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace platform::runtime {

// Runs fn on a worker thread; nothing waits for it. Exceptions are swallowed.
void spawn(std::function<void()> fn);

// Runs fn on a worker thread; the future yields its result or rethrows its exception.
template <class F>
auto run(F&& fn) -> std::future<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  auto fut = task->get_future();
  spawn([task] { (*task)(); });
  return fut;
}

// Pauses the calling thread, through the installed sleeper when there is one.
void sleep(std::chrono::milliseconds d);

// Replaces what sleep() does for the whole process, so a test can record pauses (and move its
// clock) instead of waiting; an empty function goes back to really sleeping.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void set_sleeper(Sleeper sleeper);

// Blocks until no spawned task is running or queued, or the time-out passes. For tests.
bool wait_idle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace platform::runtime
