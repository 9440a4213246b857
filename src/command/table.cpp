/*
 * Keeps the commands by name and runs them, turning whatever a handler throws into an error
 * Answer. dispatch() looks the name up, and invoke() runs the handler on the calling thread or in
 * a spawned task, depending on the entry's mode; call() adds a wait for the answer. The map has no
 * lock, so registration must be finished before other threads make calls.
 */
#include "command/table.h"

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <new>

#include "command/args.h"
#include "platform/error.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace command {

void CommandTable::add(Entry entry) {
  std::string name = entry.name;
  if (!entries_.emplace(name, std::move(entry)).second)
    throw Error(fmt::format("Command {} is registered twice", name));
}

void CommandTable::add(std::span<const Entry> entries) {
  for (const Entry& e : entries) add(e);
}

bool CommandTable::has(const std::string& name) const {
  return entries_.count(name) > 0;
}

std::optional<Mode> CommandTable::mode_of(const std::string& name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second.mode;
}

Runs CommandTable::runs(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.mode == Mode::sync ? it->second.runs : Runs::any;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (auto& [n, e] : entries_) out.push_back(n);
  return out;
}

std::string error_text(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return kOutOfMemory;
  return platform::unicode::valid_utf8(secrets::redact(e.what()));
}

namespace {
Answer run(Ctx& ctx, const Entry& e, const std::string& name, json args) {
  try {
    Args a(name, std::move(args));
    Answer answer{true, e.fn(ctx, a)};
    // Reached only when the handler has returned normally, so a call that throws announces nothing
    // here; the event goes out before the answer.
    if (e.emits == Emits::changed) changed(ctx.app);
    return answer;
  } catch (const std::exception& e) {
    return Answer{false, json(error_text(e))};
  } catch (...) {
    return Answer{false, json("unknown error")};
  }
}

Answer invoke(Ctx& ctx, const Entry& e, const std::string& name, json args) {
  const auto start = std::chrono::steady_clock::now();
  Answer answer = run(ctx, e, name, std::move(args));
  // run() has returned by now, so the Args it built are already destroyed and only the answer is
  // still held.
  platform::memory::return_freed_after_growth(std::chrono::steady_clock::now() - start);
  return answer;
}
}  // namespace

void CommandTable::dispatch(Ctx ctx, const std::string& name, json args,
                            std::function<void(Answer)> answer) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    answer(Answer{false, json(fmt::format("Command {} not found", name))});
    return;
  }
  const Entry& e = it->second;
  if (e.mode == Mode::sync) {
    answer(invoke(ctx, e, name, std::move(args)));
    return;
  }
  // The entry, context and name are copied into the task because it can outlive this call; ctx.app
  // is still a reference, so the App must outlive the task.
  platform::runtime::spawn(
      [ctx, e, name, args = std::move(args), answer = std::move(answer)]() mutable {
        answer(invoke(ctx, e, name, std::move(args)));
      });
}

Answer CommandTable::call(Ctx ctx, const std::string& name, json args) const {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto p = std::make_shared<std::promise<Answer>>();
  auto f = p->get_future();
  dispatch(ctx, name, std::move(args), [p](Answer a) { p->set_value(std::move(a)); });
  return f.get();
}

}  // namespace command
