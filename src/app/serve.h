#pragma once
// Serve mode: the command channel and the event stream over HTTP on 127.0.0.1.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "command/events.h"
#include "command/table.h"

namespace app {

// How long a peer may take to send a request's headers, then a command's body, and how long a
// connection may sit without a byte either way, before it is dropped.
struct ServePatience {
  std::chrono::seconds headers{5};
  std::chrono::seconds body{30};
  std::chrono::seconds idle{30};
};

class ServeMode {
 public:
  ServeMode(command::App& app, db::DbPtr db, const command::CommandTable& table,
            ServePatience patience = {});
  ~ServeMode();
  // Binds 127.0.0.1 (port 0: any free port); throws Error when it cannot.
  void bind(int port);
  int port() const;
  const std::string& token() const;
  std::string address() const;  // http://127.0.0.1:{port}/?token={token}
  // Serves until stop() is called from another thread.
  void listen();
  void stop();

 private:
  struct Impl;
  // Shared with the event listener, which a command may call while the server goes away.
  std::shared_ptr<Impl> impl_;
  std::uint64_t listener_ = 0;
};

// `quillory --serve [--port N]`: prints the address and serves until SIGINT or SIGTERM.
int run_serve(command::App& app, db::DbPtr db, int port);

}  // namespace app
