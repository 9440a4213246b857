// The plug-in commands the shell offers the front-end besides the application's own: events,
// resource handles, the updater and process control.
#include <fmt/format.h>

#include <cctype>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <variant>

#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/process.h"
#include "shell/updater.h"

using json = nlohmann::json;

namespace shell {

namespace {

// Handles the front-end holds on native objects: an offered update, downloaded bytes.
class Resources {
 public:
  using Item =
      std::variant<std::shared_ptr<const updater::Update>, std::shared_ptr<const std::string>>;

  std::uint32_t add(Item item) {
    std::lock_guard lk(mu_);
    auto rid = next_++;
    items_.emplace(rid, std::move(item));
    return rid;
  }
  template <class T>
  std::shared_ptr<const T> get(std::uint64_t rid) {
    std::lock_guard lk(mu_);
    auto it = items_.find(rid);
    if (it == items_.end()) throw Error(fmt::format("resource id {} is invalid", rid));
    auto* p = std::get_if<std::shared_ptr<const T>>(&it->second);
    if (!p) throw Error(fmt::format("resource id {} is invalid", rid));
    return *p;
  }
  void close(std::uint64_t rid) {
    std::lock_guard lk(mu_);
    if (items_.erase(rid) == 0) throw Error(fmt::format("resource id {} is invalid", rid));
  }

 private:
  std::mutex mu_;
  std::uint32_t next_ = 1;
  std::map<std::uint64_t, Item> items_;
};

Resources& resources() {
  static Resources r;
  return r;
}

// Listener ids handed out by "plugin:event|listen". Every door pushes every event anyway; the
// ids let the front-end pair its listen and unlisten calls.
class Listeners {
 public:
  std::uint32_t add(std::string event) {
    std::lock_guard lk(mu_);
    auto id = next_++;
    events_.emplace(id, std::move(event));
    return id;
  }
  void remove(std::uint64_t id) {
    std::lock_guard lk(mu_);
    events_.erase(id);
  }

 private:
  std::mutex mu_;
  std::uint32_t next_ = 1;
  std::map<std::uint64_t, std::string> events_;
};

Listeners& listeners() {
  static Listeners l;
  return l;
}

std::string event_name(const Args& a) {
  std::string name = a.text("event");
  bool valid = !name.empty();
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '/' && c != ':' &&
        c != '_')
      valid = false;
  if (!valid)
    throw Error("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  return name;
}

// The sender of a message channel passed as {"__channel": "<id>"}.
updater::Progress channel(Ctx& ctx, const Args& a, const std::string& key) {
  const json& ch = a.raw(key);
  if (!ch.is_object() || !ch.contains("__channel") || !ch["__channel"].is_string())
    a.fail(key, "expected a channel {\"__channel\": id}");
  std::string id = ch["__channel"].get<std::string>();
  App& app = ctx.app;
  return [&app, id](const json& message) {
    app.emit("channel", {{"id", id}, {"message", message}});
  };
}

std::uint64_t rid(const Args& a, const std::string& key) {
  auto v = a.count(key);
  if (v > std::numeric_limits<std::uint32_t>::max()) a.fail(key, "expected a resource id");
  return v;
}

void install(const updater::Update& update, const std::string& bytes) {
  updater::verify(bytes, update.signature, context().updater.pubkey);
  updater::install_to(bytes, process::executable_path());
}

void register_plugins(CommandTable& t) {
  t.add("plugin:event|listen", Mode::sync,
        [](Ctx&, const Args& a) -> json { return listeners().add(event_name(a)); });
  t.add("plugin:event|unlisten", Mode::sync, [](Ctx&, const Args& a) -> json {
    event_name(a);
    listeners().remove(a.count("eventId"));
    return nullptr;
  });
  t.add("plugin:event|emit", Mode::sync, [](Ctx& ctx, const Args& a) -> json {
    ctx.app.emit(event_name(a), a.raw("payload"));
    return nullptr;
  });
  // One window: an event for any target reaches the same doors as a broadcast.
  t.add("plugin:event|emit_to", Mode::sync, [](Ctx& ctx, const Args& a) -> json {
    ctx.app.emit(event_name(a), a.raw("payload"));
    return nullptr;
  });

  t.add("plugin:resources|close", Mode::sync, [](Ctx&, const Args& a) -> json {
    resources().close(rid(a, "rid"));
    return nullptr;
  });

  t.add("plugin:updater|check", Mode::async, [](Ctx&, const Args&) -> json {
    const Context& c = context();
    auto update = updater::check(c.updater, c.version);
    if (!update) return nullptr;
    auto shared = std::make_shared<const updater::Update>(std::move(*update));
    return {{"rid", resources().add(shared)}, {"currentVersion", shared->current_version},
            {"version", shared->version},     {"date", shared->date},
            {"body", shared->body},           {"rawJson", shared->raw}};
  });
  t.add("plugin:updater|download", Mode::async, [](Ctx& ctx, const Args& a) -> json {
    auto send = channel(ctx, a, "onEvent");
    auto update = resources().get<updater::Update>(rid(a, "rid"));
    auto bytes = std::make_shared<const std::string>(updater::download(*update, send));
    return resources().add(bytes);
  });
  t.add("plugin:updater|install", Mode::async, [](Ctx&, const Args& a) -> json {
    auto update = resources().get<updater::Update>(rid(a, "updateRid"));
    if (a.raw("bytesRid").is_null()) throw Error("Update.install called before Update.download");
    auto bytes = resources().get<std::string>(rid(a, "bytesRid"));
    install(*update, *bytes);
    return nullptr;
  });
  t.add("plugin:updater|download_and_install", Mode::async, [](Ctx& ctx, const Args& a) -> json {
    auto send = channel(ctx, a, "onEvent");
    auto update = resources().get<updater::Update>(rid(a, "rid"));
    std::string bytes = updater::download(*update, send);
    install(*update, bytes);
    return nullptr;
  });

  // The door that delivered the call restarts the program once the answer is out.
  t.add("plugin:process|restart", Mode::sync, [](Ctx&, const Args&) -> json {
    process::request_restart();
    return nullptr;
  });
}

}  // namespace

const CommandTable& plugin_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_plugins(t);
    return t;
  }();
  return table;
}

std::optional<Mode> invoke_mode(const std::string& name, const CommandTable& own) {
  if (name.starts_with("plugin:")) return plugin_table().mode_of(name);
  return own.mode_of(name);
}

void invoke(Ctx ctx, const acl::Caller& caller, const std::string& name, json args,
            std::function<void(Answer)> answer, const CommandTable& own) {
  if (auto refused = acl::refusal(context().permissions, name, caller)) {
    answer(Answer{false, json(*refused)});
    return;
  }
  const CommandTable& table = name.starts_with("plugin:") ? plugin_table() : own;
  table.dispatch(std::move(ctx), name, std::move(args), std::move(answer));
}

Answer invoke_wait(Ctx ctx, const acl::Caller& caller, const std::string& name, json args,
                   const CommandTable& own) {
  auto p = std::make_shared<std::promise<Answer>>();
  auto f = p->get_future();
  invoke(
      std::move(ctx), caller, name, std::move(args), [p](Answer a) { p->set_value(std::move(a)); },
      own);
  return f.get();
}

}  // namespace shell
