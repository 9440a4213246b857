#pragma once
// The command table and the one dispatcher both front doors use.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "store/db.h"

namespace shell {

// What a command receives from the shell.
struct Ctx {
  App& app;
  db::DbPtr db;
  db::Db& database() const { return *db; }
};

// Reads a call's arguments by camelCase key, with the shell's error texts.
class Args {
 public:
  Args(std::string command, nlohmann::json args);

  std::int64_t integer(const std::string& key) const;
  std::optional<std::int64_t> opt_integer(const std::string& key) const;
  std::uint64_t count(const std::string& key) const;
  std::optional<std::uint32_t> opt_u32(const std::string& key) const;
  double number(const std::string& key) const;
  std::optional<double> opt_number(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::optional<bool> opt_boolean(const std::string& key) const;
  std::string text(const std::string& key) const;
  std::optional<std::string> opt_text(const std::string& key) const;
  std::vector<std::int64_t> integers(const std::string& key) const;
  std::vector<std::string> texts(const std::string& key) const;
  std::optional<std::vector<std::string>> opt_texts(const std::string& key) const;
  std::map<std::string, std::string> text_map(const std::string& key) const;
  nlohmann::json value(const std::string& key) const;  // any JSON value, required
  std::vector<nlohmann::json> values(const std::string& key) const;
  // The raw member for readers of their own (list of Step); null when absent.
  const nlohmann::json& raw(const std::string& key) const;
  // The invalid-args error for a key, with the given reason.
  [[noreturn]] void fail(const std::string& key, const std::string& reason) const;

  const std::string& command() const { return command_; }

 private:
  const nlohmann::json* member(const std::string& key, bool required) const;
  std::string command_;
  nlohmann::json args_;
};

// How the JSON reader names a value it did not expect ("string \"x\"", "integer `2`", "map").
std::string describe_json(const nlohmann::json& v);

enum class Mode { sync, async };

using Handler = std::function<nlohmann::json(Ctx&, const Args&)>;

struct Answer {
  bool ok;
  nlohmann::json value;  // the result, or the error text as a JSON string
};

class CommandTable {
 public:
  void add(const std::string& name, Mode mode, Handler fn);
  bool has(const std::string& name) const;
  std::optional<Mode> mode_of(const std::string& name) const;
  // Runs a call: sync commands answer before this returns, async ones from a task.
  // Unknown names are answered "Command {name} not found".
  void dispatch(Ctx ctx, const std::string& name, nlohmann::json args,
                std::function<void(Answer)> answer) const;
  // For tests and serve mode: dispatch and wait for the answer.
  Answer call(Ctx ctx, const std::string& name,
              nlohmann::json args = nlohmann::json::object()) const;
  std::vector<std::string> names() const;

 private:
  struct Entry {
    Mode mode;
    Handler fn;
  };
  std::map<std::string, Entry> entries_;
};

// The full table: every subsystem's register_commands.
const CommandTable& command_table();

}  // namespace shell
