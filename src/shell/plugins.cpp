// The plug-in commands the shell offers the front-end besides the application's own: events,
// resource handles, the updater and process control.
#include <fmt/format.h>

#include <cctype>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <variant>

#include "platform/error.h"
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

  // Numbers count up from 1, and closing an item does not free its number for the next one.
  std::uint32_t add(Item item) {
    std::lock_guard lk(mu_);
    auto rid = next_++;
    items_.emplace(rid, std::move(item));
    return rid;
  }
  template <class T>
  std::shared_ptr<const T> get(std::uint64_t rid) {
    // The shared pointer is copied out under the lock, so a caller can go on using the object
    // after another call closes its handle. An item of the other type gives the same error as an
    // unknown number: the handle of downloaded bytes cannot pass for an update.
    std::lock_guard lk(mu_);
    auto it = items_.find(rid);
    if (it == items_.end()) throw Error(fmt::format("resource id {} is invalid", rid));
    auto* p = std::get_if<std::shared_ptr<const T>>(&it->second);
    if (!p) throw Error(fmt::format("resource id {} is invalid", rid));
    return *p;
  }
  void close(std::uint64_t rid) {
    std::lock_guard lk(mu_);
    // Drops only the table's share of the object; closing the same handle twice is an error.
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
    // An unknown id is ignored here, unlike in Resources::close, so a repeated unlisten does no
    // harm.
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

// Returns the call's "event" argument once it is checked: "update:step-1" passes, while "my event"
// and the empty name throw.
std::string event_name(const command::Args& a) {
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
updater::Progress channel(command::Ctx& ctx, const command::Args& a, const std::string& key) {
  const json& ch = a.raw(key);
  // The member is tested with contains first, because operator[] on a const JSON object must not
  // be given a missing key.
  if (!ch.is_object() || !ch.contains("__channel") || !ch["__channel"].is_string())
    a.fail(key, "expected a channel {\"__channel\": id}");
  std::string id = ch["__channel"].get<std::string>();
  command::App& app = ctx.app;
  // The id is copied because the sender outlives this function, but the App is held by reference
  // and must outlive the sender. Messages of all channels travel as the one event "channel", told
  // apart by the id.
  return [&app, id](const json& message) {
    app.emit("channel", {{"id", id}, {"message", message}});
  };
}

std::uint64_t rid(const command::Args& a, const std::string& key) {
  auto v = a.count(key);
  // Handles are 32-bit numbers, so 4294967296 is reported as a bad argument rather than looked up.
  if (v > std::numeric_limits<std::uint32_t>::max()) a.fail(key, "expected a resource id");
  return v;
}

void install(const updater::Update& update, const std::string& bytes) {
  // Must stay ahead of install_to: when the check against the configured public key throws, the
  // bytes go no further.
  updater::verify_package(update, bytes, app_context().updater.pubkey);
  updater::install_to(bytes, process::executable_path());
}

void register_plugins(command::CommandTable& t) {
  using command::Mode;
  static const command::Entry entries[] = {
      {"plugin:event|listen", Mode::sync,
       [](command::Ctx&, const command::Args& a) -> json {
         return listeners().add(event_name(a));
       }},
      {"plugin:event|unlisten", Mode::sync,
       [](command::Ctx&, const command::Args& a) -> json {
         // Called only for its check; the name is not compared with the one the id was given for.
         event_name(a);
         listeners().remove(a.count("eventId"));
         return nullptr;
       }},
      {"plugin:event|emit", Mode::sync,
       [](command::Ctx& ctx, const command::Args& a) -> json {
         ctx.app.emit(event_name(a), a.raw("payload"));
         return nullptr;
       }},
      {"plugin:event|emit_to", Mode::sync,
       [](command::Ctx& ctx, const command::Args& a) -> json {
         // Does the same as emit: no target is read from the arguments.
         ctx.app.emit(event_name(a), a.raw("payload"));
         return nullptr;
       }},
      {"plugin:resources|close", Mode::sync,
       [](command::Ctx&, const command::Args& a) -> json {
         resources().close(rid(a, "rid"));
         return nullptr;
       }},
      {"plugin:updater|check", Mode::async,
       [](command::Ctx&, const command::Args&) -> json {
         const AppContext& c = app_context();
         auto update = updater::check(c.updater, c.version);
         // No update is answered with null, and no handle is made.
         if (!update) return nullptr;
         // Shared because the resource table keeps the update for the later download and install
         // calls while the answer below still reads its fields.
         auto shared = std::make_shared<const updater::Update>(std::move(*update));
         return {{"rid", resources().add(shared)}, {"currentVersion", shared->current_version},
                 {"version", shared->version},     {"date", shared->date},
                 {"body", shared->body},           {"rawJson", shared->raw}};
       }},
      {"plugin:updater|download", Mode::async,
       [](command::Ctx& ctx, const command::Args& a) -> json {
         // The arguments are checked before the download starts, so a bad channel or handle costs
         // no transfer.
         auto send = channel(ctx, a, "onEvent");
         auto update = resources().get<updater::Update>(rid(a, "rid"));
         auto bytes = std::make_shared<const std::string>(updater::download(*update, send));
         // The answer is a second handle, which install takes as "bytesRid". The update's own
         // handle stays open, since install needs it too.
         return resources().add(bytes);
       }},
      {"plugin:updater|install", Mode::async,
       [](command::Ctx&, const command::Args& a) -> json {
         auto update = resources().get<updater::Update>(rid(a, "updateRid"));
         // Tested before rid() reads the key, so that a null handle gets this message and not one
         // about the argument's type.
         if (a.raw("bytesRid").is_null())
           throw Error("Update.install called before Update.download");
         auto bytes = resources().get<std::string>(rid(a, "bytesRid"));
         install(*update, *bytes);
         return nullptr;
       }},
      {"plugin:updater|download_and_install", Mode::async,
       [](command::Ctx& ctx, const command::Args& a) -> json {
         auto send = channel(ctx, a, "onEvent");
         auto update = resources().get<updater::Update>(rid(a, "rid"));
         // The bytes stay local to this call, so there is no handle to close afterwards.
         std::string bytes = updater::download(*update, send);
         install(*update, bytes);
         return nullptr;
       }},
      {"plugin:process|restart", Mode::sync,
       [](command::Ctx&, const command::Args&) -> json {
         process::request_restart();
         return nullptr;
       }},
  };
  t.add(entries);
}

}  // namespace

const command::CommandTable& plugin_table() {
  // Filled once on first use and only read from then on.
  static const command::CommandTable table = [] {
    command::CommandTable t;
    register_plugins(t);
    return t;
  }();
  return table;
}

std::optional<command::Mode> invoke_mode(const std::string& name,
                                         const command::CommandTable& own) {
  // The prefix alone picks the table, so a "plugin:" name is never looked up among the
  // application's own commands. invoke makes the same test, and the two must agree.
  if (name.starts_with("plugin:")) return plugin_table().mode_of(name);
  return own.mode_of(name);
}

void invoke(command::Ctx ctx, const acl::Caller& caller, const std::string& name, json args,
            std::function<void(command::Answer)> answer, const command::CommandTable& own) {
  // Runs before the table is consulted, so a refused name gets the refusal text whether or not
  // such a command exists. The answer is then given on the calling thread, before invoke returns.
  if (auto refused = acl::refusal(app_context().permissions, name, caller)) {
    answer(command::Answer{false, json(*refused)});
    return;
  }
  const command::CommandTable& table = name.starts_with("plugin:") ? plugin_table() : own;
  table.dispatch(std::move(ctx), name, std::move(args), std::move(answer));
}

command::Answer invoke_wait(command::Ctx ctx, const acl::Caller& caller, const std::string& name,
                            json args, const command::CommandTable& own) {
  // Held by a shared pointer because std::function needs a copyable callable and a promise can
  // only be moved.
  auto p = std::make_shared<std::promise<command::Answer>>();
  auto f = p->get_future();
  invoke(
      std::move(ctx), caller, name, std::move(args),
      [p](command::Answer a) { p->set_value(std::move(a)); }, own);
  // Blocks until the callback has run. The callback may set the promise only once, as a second
  // set_value throws.
  return f.get();
}

}  // namespace shell
