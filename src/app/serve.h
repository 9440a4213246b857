#pragma once
// Serve mode: the command channel and the event stream over HTTP on 127.0.0.1.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "command/events.h"
#include "command/table.h"

namespace app {

class ServeMode {
 public:
  ServeMode(command::App& app, db::DbPtr db, const command::CommandTable& table);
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
