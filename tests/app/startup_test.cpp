// The program's start-up as a user meets it: its options, one process per data folder, and what
// the window is given before it opens.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/instance.h"
#include "app/serve_process.h"
#include "app/window_host.h"
#include "platform/secrets.h"
#include "shell/bridge.h"
#include "store/open.h"
#include "support/build_paths.h"
#include "support/child_env.h"
#include "support/temp_dir.h"

using nlohmann::json;

namespace {

struct Ended {
  int code = -1;
  std::string out, err;
};

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return s;
}

// Runs the program to its end without a display, in the data folder under `home`.
Ended run_program(const std::filesystem::path& home, std::vector<std::string> args) {
  const testsupport::ChildEnv env({{"XDG_CONFIG_HOME", (home / "config").string()},
                                   {"HOME", home.string()},
                                   {"DISPLAY", std::nullopt},
                                   {"WAYLAND_DISPLAY", std::nullopt}});
  std::vector<char*> argv{const_cast<char*>(testsupport::quillory_program())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    execve(testsupport::quillory_program(), argv.data(), env.envp());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Ended e;
  // stderr is short; stdout is read first and both pipes stay well under their buffer size.
  e.out = drain(out[0]);
  e.err = drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return e;
}

}  // namespace

TEST(ProgramOptionsTest, AnswersHelpVersionAndUnknownOptions) {
  testsupport::TempDir home;
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;  // texts the output must contain
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: quillory [--serve [--port N]]", ""},
      {{"-h"}, 0, "--version    print the version and exit", ""},
      {{"--version"}, 0, "Quillory 0.1.1\n", ""},
      {{"--serve", "--help"}, 0, "Usage: quillory", ""},
      {{"--bogus"}, 2, "", "Unknown option: --bogus\nUsage: quillory"},
      {{"--port", "70000"}, 2, "", "Invalid port"},
  };
  for (const auto& c : cases) {
    std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    Ended e = run_program(home.path(), c.args);
    EXPECT_EQ(e.code, c.code) << name << ": " << e.err;
    EXPECT_NE(e.out.find(c.out), std::string::npos) << name << ": " << e.out;
    EXPECT_NE(e.err.find(c.err), std::string::npos) << name << ": " << e.err;
  }
  // Neither help nor version touches the data folder.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "config"));
}

// A second process on one data folder would run a second scheduler on the same database.
TEST(OneProcessPerFolderTest, ASecondServeRefusesAlsoAfterARestartAndStartsOnceTheFolderIsFree) {
  testsupport::TempDir home, other;
  std::string folder = (home.path() / "config" / "nl.quillory.desktop").string();
  std::string message =
      "Quillory is already running with the data folder " + folder + ". Close it before";
  {
    ServeProcess first(home.path());
    Ended second = run_program(home.path(), {"--serve"});
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find(message), std::string::npos) << second.err;

    // Another folder is another instance.
    ServeProcess elsewhere(other.path());
    EXPECT_NE(elsewhere.port(), first.port());

    // The restart in place (an update's) holds the folder on in the new image.
    auto c = local_client(first.port());
    auto r = c.Post("/invoke/plugin%3Aprocess%7Crestart",
                    {{"Authorization", "Bearer " + first.token()}}, "{}", "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    std::string before = first.address();
    first.read_address();
    EXPECT_NE(first.address(), before);
    second = run_program(home.path(), {"--serve"});
    EXPECT_EQ(second.code, 1);
    EXPECT_NE(second.err.find(message), std::string::npos) << second.err;
  }
  // Once the first has ended, the folder is free again.
  ServeProcess again(home.path());
  EXPECT_EQ(again.address().rfind("http://127.0.0.1:", 0), 0u);
}

TEST(FolderLockTest, OneHolderAtATimeAndFreeOnceReleased) {
  testsupport::TempDir dir;
  auto folder = dir.path() / "new" / "folder";
  auto first = app::FolderLock::take(folder);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // flock conflicts between two opens even within one process, as between two processes.
  EXPECT_FALSE(app::FolderLock::take(folder));
  {
    app::FolderLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(app::FolderLock::take(folder));
  }
  EXPECT_TRUE(app::FolderLock::take(folder));
}

TEST(PageBackgroundTest, ReadsTheColourThePageSetsOnItsRoot) {
  struct Case {
    const char* html;
    const char* colour;
  };
  const Case cases[] = {
      {R"(<!doctype html><html lang="en" style="background: #f6f7fb"><body>)", "#f6f7fb"},
      {R"(<html style="margin:0;background-color:#ABC;color:#111">)", "#ABC"},
      {R"(<html lang="en"><body style="background: #f6f7fb">)", ""},
      {R"(<html style="background: url(x.png); color: #123456">)", ""},
      {R"(<html style="background: #12345">)", ""},
      {"no page at all", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app::page_background(c.html), c.colour) << c.html;
}

// The window module is found beside the executable that runs, and one from another build or
// none at all is refused with the reason rather than called.
TEST(WindowModuleTest, LoadsFromBesideTheExecutableAndRefusesWhatIsMissing) {
  std::filesystem::path program = testsupport::quillory_program();
  const auto& module = app::load_window_module(program);
  EXPECT_EQ(module.interface, app::window::kInterface);
  EXPECT_NE(module.claim, nullptr);
  EXPECT_NE(module.run, nullptr);

  testsupport::TempDir empty;
  try {
    app::load_window_module(empty.path() / "quillory");
    ADD_FAILURE() << "loaded a module that does not exist";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("cannot load the window module"), std::string::npos);
  }
}

// The window's main loop never waits for the store: a message from the page before it is open
// is held and answered on the loop once it is, in the order messages came.
TEST(OpeningStoreTest, MessagesBeforeTheStoreOpensAreAnsweredOnTheLoopOnceItIs) {
  testsupport::TempDir home;
  command::App app;
  auto store = std::make_shared<app::OpeningStore>();
  app::window::Host host = app::window_host(app, store, shell::app_context());
  std::vector<std::function<void()>> loop;  // what the main loop would run next
  std::vector<std::string> failures;
  host.shown({[&](std::function<void()> task) { loop.push_back(std::move(task)); },
              [&](std::string text) { failures.push_back(std::move(text)); }});
  const std::string page = shell::bridge::page_url(shell::app_context().window("main"));
  std::vector<std::string> replies;
  auto send = [&](int id) {
    host.message(page, json{{"id", id}, {"cmd", "get_settings"}}.dump(),
                 [&replies](std::string script) { replies.push_back(std::move(script)); });
  };
  send(1);  // returns at once, unanswered
  EXPECT_TRUE(replies.empty());
  db::DbPtr db = db::open_database(home.path());
  secrets::init_with_key_file(home.path());
  store->opened(db);
  EXPECT_TRUE(replies.empty());  // answered on the loop, not on the thread that opened the store
  ASSERT_EQ(loop.size(), 1u);
  send(2);  // before the loop got to the held one: after it, not before
  loop.front()();
  send(3);  // open: answered at once
  ASSERT_EQ(replies.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(replies[i].rfind("window.__quillory.resolve(" + std::to_string(i + 1) + ",true,", 0),
              0u)
        << replies[i];
  EXPECT_TRUE(failures.empty());
  EXPECT_FALSE(store->has_failed());
}

// A store that fails to open is shown in the window, whether the window showed before or after.
TEST(OpeningStoreTest, AFailedStartIsShownInTheWindow) {
  const std::string text = "Failed to setup app: error encountered during setup hook: disk I/O";
  for (bool shown_first : {true, false}) {
    app::OpeningStore store;
    std::vector<std::string> failures;
    app::window::Loop loop{[](std::function<void()>) { ADD_FAILURE() << "nothing to run"; },
                           [&](std::string t) { failures.push_back(std::move(t)); }};
    bool used = false;
    if (shown_first) store.shown(loop);
    store.use([&](const db::DbPtr&) { used = true; });
    store.failed(text);
    if (!shown_first) store.shown(loop);
    store.use([&](const db::DbPtr&) { used = true; });
    EXPECT_EQ(failures, std::vector<std::string>{text}) << shown_first;
    EXPECT_FALSE(used);
    EXPECT_TRUE(store.has_failed());
  }
}
