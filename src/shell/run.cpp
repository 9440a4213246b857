/*
 * Takes the program from its command line to serving: parses the options, sets up the application,
 * then runs the server. Each stage catches its own exceptions, prints them to standard error and
 * turns them into an exit code: 2 for a bad command line, 1 for a setup or serving failure.
 */
#include "shell/run.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "shell/serve.h"
#include "shell/setup.h"

namespace shell {

namespace {

struct Options {
  bool serve = false;
  int port = 0;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--serve") {
      o.serve = true;
    } else if (a == "--port" && i + 1 < argc) {
      // Consumes the value as well, so the loop does not read it as an option; a --port with
      // nothing after it falls to the error below.
      o.port = std::atoi(argv[++i]);
      if (o.port < 0 || o.port > 65535) throw Error("Invalid port");
    } else {
      throw Error("Unknown option: " + std::string(a) + "\nUsage: quillory [--serve [--port N]]");
    }
  }
  return o;
}

}  // namespace

int run(int argc, char** argv) {
  Options opts;
  try {
    opts = parse(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  // One application handle for the life of the process; background tasks may outlive run().
  static App* app = new App();
  db::DbPtr db;
  try {
    db = setup(*app);
  } catch (const std::exception& e) {
    std::cerr << "Failed to setup app: error encountered during setup hook: " << e.what() << "\n";
    return 1;
  }
  try {
    // Until the window exists, every start serves over loopback.
    run_serve(*app, db, opts.port);
  } catch (const std::exception& e) {
    std::cerr << "error while running Quillory: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace shell
