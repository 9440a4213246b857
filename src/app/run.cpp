#include "app/run.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/instance.h"
#include "app/serve.h"
#include "app/setup.h"
#include "app/window_host.h"
#include "shell/context.h"
#include "shell/process.h"
#include "store/open.h"

using json = nlohmann::json;

namespace app {

namespace {

constexpr const char* kUsage =
    "Usage: quillory [--serve [--port N]]\n"
    "\n"
    "Opens the Quillory window; without a display it serves the same front-end instead.\n"
    "\n"
    "  --serve      serve the front-end and its commands on 127.0.0.1 and print the address\n"
    "  --port N     the port to serve on (default: any free port)\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n";

struct Options {
  bool serve = false;
  bool help = false;
  bool version = false;
  int port = 0;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--serve") {
      o.serve = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--port" && i + 1 < argc) {
      o.port = std::atoi(argv[++i]);
      if (o.port < 0 || o.port > 65535) throw Error("Invalid port");
    } else {
      throw Error("Unknown option: " + std::string(a) + "\n" + kUsage);
    }
  }
  return o;
}

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextBuild {
  bool ok = false;
  std::string error;
};

void* build_context(void* arg) {
  auto* result = static_cast<ContextBuild*>(arg);
  try {
    shell::app_context();
    result->ok = true;
  } catch (const std::exception& e) {
    result->error = e.what();
  } catch (...) {
    result->error = "unknown error";
  }
  return nullptr;
}

// Builds the application context on its own thread with an 8 MiB stack and waits for it;
// `meanwhile` runs on the calling thread in between.
void build_context_or_exit(const std::function<void()>& meanwhile) {
  ContextBuild result;
  pthread_attr_t attr;
  pthread_t thread;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStack);
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context, &result);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "fatal: failed to create a thread with an 8 MiB stack to build the application "
                 "context\n";
    std::abort();
  }
  pthread_setname_np(thread, "app-context");
  meanwhile();
  pthread_join(thread, nullptr);
  if (!result.ok) {
    for (char& c : result.error)
      if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "error: the generated application context failed during creation: " << result.error
              << std::endl;
    std::_Exit(101);
  }
}

std::string setup_failure(const std::exception& e) {
  return std::string("Failed to setup app: error encountered during setup hook: ") + e.what();
}

db::DbPtr setup_or_exit(command::App& app) {
  try {
    return setup(app);
  } catch (const std::exception& e) {
    std::cerr << setup_failure(e) << "\n";
  }
  std::fflush(nullptr);
  std::_Exit(1);
}

// Opens the store beside the window: its result, or its failure, goes to `store`.
void open_beside_window(command::App& app, OpeningStore& store) {
  db::DbPtr db;
  try {
    db = setup(app);
  } catch (const std::exception& e) {
    std::string text = setup_failure(e);
    std::cerr << text << std::endl;
    store.failed(std::move(text));
    return;
  }
  store.opened(std::move(db));
}

}  // namespace

int run(int argc, char** argv) {
  Options opts;
  try {
    opts = parse(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what();
    return 2;
  }
  if (opts.help) {
    std::cout << kUsage;
    return 0;
  }
  shell::process::remember_invocation(argc, argv);
  // Without a display (or when asked) the same front-end is served over loopback instead.
  bool window = !opts.serve && !opts.version && display_available();
  if (!window) {
    // Serve mode takes SIGINT and SIGTERM on one thread with sigwait; every thread started from
    // here on (the context's, the scheduler's) must leave them blocked, or one of them would be
    // killed by the signal instead.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  }
  // The toolkit's libraries load while the context is built: neither needs the other.
  const window::Module* module = nullptr;
  std::exception_ptr module_error;
  build_context_or_exit([&] {
    if (!window) return;
    try {
      module = &load_window_module(shell::process::executable_path());
    } catch (...) {
      module_error = std::current_exception();
    }
  });
  const shell::AppContext& ctx = shell::app_context();
  if (opts.version) {
    std::cout << ctx.product_name << " " << ctx.version << "\n";
    return 0;
  }

  std::optional<FolderLock> lock;
  try {
    if (module_error) std::rethrow_exception(module_error);
    auto dir = db::data_dir();
    lock = FolderLock::take(dir);
    // A window that is already open comes to the front, whoever holds the folder: that is what
    // a second launch asked for. Only a folder held by a process without a window (serve mode)
    // refuses the launch.
    auto claim = module
                     ? module->claim(argc, argv, ctx.identifier.c_str(), ctx.product_name.c_str())
                     : window::Claim::primary;
    if (claim == window::Claim::raised) {
      std::cerr << ctx.product_name << " is already open; its window was brought to the front.\n";
      return 0;
    }
    if (!lock) {
      std::cerr << folder_in_use_message(dir) << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "error while running Quillory: " << e.what() << "\n";
    return 1;
  }
  // One application handle for the life of the process; background tasks may outlive run().
  static command::App* app = new command::App();
  try {
    if (module) {
      // The store opens beside the window, so the web view's processes start meanwhile; a
      // command from the page is held until it is open. A failure is shown in the window, and
      // the process ends once the user has closed it.
      auto store = std::make_shared<OpeningStore>();
      std::thread opener([store] { open_beside_window(*app, *store); });
      module->run(window_host(*app, store, ctx));
      opener.join();
      if (store->has_failed()) return 1;
    } else {
      run_serve(*app, setup_or_exit(*app), opts.port);
    }
  } catch (const std::exception& e) {
    std::cerr << "error while running Quillory: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace app
