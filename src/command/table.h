#pragma once
// The command table and the one dispatcher both front doors use. Each subsystem adds its
// commands from one table of entries in its own commands.cpp.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command/args.h"
#include "command/events.h"

namespace db {
class Db;
using DbPtr = std::shared_ptr<Db>;
}  // namespace db

namespace command {

// The call's JSON text as a front door received it, for readers that must see what parsing
// drops (a repeated member). `member` names the member holding the arguments; "" when the text
// is the arguments object itself.
struct RequestText {
  std::string text;
  std::string member;
};

// What a command receives from the front door besides its arguments.
struct Ctx {
  App& app;
  db::DbPtr db;
  std::shared_ptr<const RequestText> request = nullptr;
  db::Db& database() const { return *db; }
};

enum class Mode { sync, async };

// Whether a successful call announces "data-changed" to every front door. Commands whose rule
// is shaped otherwise (failures too, unknown ids) emit from their handler.
enum class Emits { nothing, changed };

// A sync command that always ends within a few milliseconds (one record, or a bounded list of
// them) and takes the writer's lock at most once may be answered on a front door's network
// thread instead of a worker. One that only reads, through Db::read() views, is answered there
// whatever the writer does (on the writer's connection when its lock is free, else on a read
// connection beside it) as long as it reads briefly: one that reads more, a list of a large
// store, stops and is read again on a worker, beside the writer.
enum class Runs { any, briefly, reads };

using Handler = std::function<nlohmann::json(Ctx&, const Args&)>;

struct Entry {
  const char* name;
  Mode mode;
  Handler fn;
  Emits emits = Emits::nothing;
  Runs runs = Runs::any;
};

struct Answer {
  bool ok;
  nlohmann::json value;  // the result, or the error text as a JSON string
};

// The answer of a call that ran out of memory, in place of the allocator's own word for it.
inline constexpr const char* kOutOfMemory =
    "Quillory ran out of memory for this request. Close other programs or try something smaller.";

// The text a call that threw answers: secrets redacted, made valid UTF-8 (it may quote outside
// bytes); kOutOfMemory for an allocation that failed.
std::string error_text(const std::exception& e);

class CommandTable {
 public:
  // Adds the entries; a name that is already taken throws Error (a start-up fault).
  void add(std::span<const Entry> entries);
  void add(Entry entry);
  bool has(const std::string& name) const;
  std::optional<Mode> mode_of(const std::string& name) const;
  // How a sync command runs; Runs::any for an async or unknown one.
  Runs runs(const std::string& name) const;
  // Runs a call: sync commands answer before this returns, async ones from a task.
  // Unknown names are answered "Command {name} not found".
  void dispatch(Ctx ctx, const std::string& name, nlohmann::json args,
                std::function<void(Answer)> answer) const;
  // For tests and serve mode: dispatch and wait for the answer.
  Answer call(Ctx ctx, const std::string& name,
              nlohmann::json args = nlohmann::json::object()) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Entry> entries_;
};

}  // namespace command
