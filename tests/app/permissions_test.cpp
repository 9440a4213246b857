// The permission tables and how the window's message channel applies them.
#include <gtest/gtest.h>

#include <future>

#include "app/registry.h"
#include "app/setup.h"
#include "shell/bridge.h"
#include "shell/context.h"
#include "shell/invoke.h"
#include "support/fixture.h"

using nlohmann::json;
using shell::acl::Caller;

TEST(PermissionsTest, ResolvedTableGrantsExactlyTheShellsCommands) {
  const auto& t = shell::app_context().permissions;
  // The names are compared by position, so the expected list has to follow the table's iteration
  // order, which is alphabetical here. A new grant belongs at its sorted place, not at the end.
  std::vector<std::string> names;
  for (const auto& [name, grants] : t.allowed) {
    names.push_back(name);
    // An assertion that stops the test, because grants[0] is read right after it.
    ASSERT_EQ(grants.size(), 1u) << name;
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
  }
  const std::vector<std::string> expected = {
      "plugin:event|emit",      "plugin:event|emit_to",    "plugin:event|listen",
      "plugin:event|unlisten",  "plugin:process|restart",  "plugin:resources|close",
      "plugin:updater|check",   "plugin:updater|download", "plugin:updater|download_and_install",
      "plugin:updater|install",
  };
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(t.denied.empty());
  // Every granted command is one the shell serves.
  for (const auto& n : names) EXPECT_TRUE(shell::plugin_table().has(n)) << n;
}

TEST(PermissionsTest, RefusalsByCommandAndCaller) {
  const auto& t = shell::app_context().permissions;
  const Caller main{"main", true};
  // Each of these two callers differs from main in one respect: the first has another window
  // label, the second has the right label but does not count as local. Either difference alone
  // must be enough for a refusal.
  const Caller other_window{"other", true};
  const Caller remote_page{"main", false};
  struct Case {
    const char* command;
    Caller caller;
    bool allowed;
  };
  // Names starting with "plugin:" need a grant, even when nothing follows the prefix. Other names
  // need none, but still only pass for the local main window, so list_sites is allowed there
  // without being in the resolved table.
  const Case cases[] = {
      {"plugin:event|listen", main, true},
      {"plugin:updater|check", main, true},
      {"plugin:process|restart", main, true},
      {"plugin:process|exit", main, false},  // the process default set is not granted
      {"plugin:window|set_title", main, false},
      {"plugin:window|close", main, false},
      {"plugin:updater|check", other_window, false},
      {"plugin:updater|check", remote_page, false},
      {"plugin:", main, false},
      {"list_sites", main, true},
      {"no_such_command", main, true},  // the dispatcher answers "not found"
      {"list_sites", other_window, false},
      {"list_sites", remote_page, false},
  };
  for (const auto& c : cases) {
    // An empty result means the call may go on; otherwise it holds the text of the refusal, which
    // is why the other branch asserts before dereferencing it.
    auto r = shell::acl::refusal(t, c.command, c.caller);
    if (c.allowed) {
      EXPECT_FALSE(r) << c.command << " from " << c.caller.window;
    } else {
      ASSERT_TRUE(r) << c.command << " from " << c.caller.window;
      EXPECT_EQ(*r, std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(PermissionsTest, ResolverRejectsUnknownReferences) {
  // The default set of core points to the default set of core:event, so a reference has to be
  // followed through two manifests: core:default, then core:event:default, then allow-listen,
  // which ends as plugin:event|listen.
  json manifests = {{"core", {{"default", {"core:event:default"}}}},
                    {"core:event", {{"commands", {"listen"}}, {"default", {"allow-listen"}}}}};
  auto tables = [&](json perms) {
    return shell::acl::resolve(
        {{"manifests", manifests},
         {"capabilities", {{{"windows", {"main"}}, {"permissions", perms}}}}});
  };
  EXPECT_EQ(tables({"core:default"}).allowed.count("plugin:event|listen"), 1u);
  EXPECT_EQ(tables({"core:event:deny-listen"}).denied.count("plugin:event|listen"), 1u);
  // Three ways to fail: no manifest is called updater, emit is not among the commands of
  // core:event, and a bare command name lacks the allow- or deny- prefix.
  EXPECT_THROW(tables({"updater:default"}), Error);
  EXPECT_THROW(tables({"core:event:allow-emit"}), Error);
  EXPECT_THROW(tables({"core:event:listen"}), Error);
}

// The window's door: messages as the page posts them, answers as the scripts it gets back.
class WindowDoorTest : public testsupport::StoreTest {
 protected:
  std::string post(const std::string& page, const json& message,
                   const std::string& label = "main") {
    // The answer may arrive on another thread, so a promise carries it back. After 30 seconds
    // without one the caller gets "no answer", which makes a comparison fail instead of hanging
    // the test run.
    std::promise<std::string> p;
    auto f = p.get_future();
    shell::bridge::handle_message(app_, db_, app::command_table(), label, page, message.dump(),
                                  [&](std::string s) { p.set_value(std::move(s)); });
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no answer";
    return f.get();
  }
  const std::string app_page = "quillory://localhost/index.html";
};

TEST_F(WindowDoorTest, AnswersAndRefusesWithTheShellsTexts) {
  struct Case {
    std::string page, label;
    json message;
    std::string script;
  };
  // The id comes back as it was sent, so 1 stays a number and "s" stays a quoted string. Ids 6 and
  // 7 are refused for their page: a host that merely begins with localhost is not the app's own.
  // Id 8 has the right page but the wrong window label.
  const Case cases[] = {
      {app_page,
       "main",
       {{"id", 1}, {"cmd", "list_sites"}, {"args", json::object()}},
       "window.__quillory.resolve(1,true,[])"},
      {app_page,
       "main",
       {{"id", 2}, {"cmd", "list_sites"}},  // no args: an empty object
       "window.__quillory.resolve(2,true,[])"},
      {app_page,
       "main",
       {{"id", 3}, {"cmd", "list_site"}, {"args", json::object()}},
       "window.__quillory.resolve(3,false,\"Command list_site not found\")"},
      {app_page,
       "main",
       {{"id", 4}, {"cmd", "plugin:process|exit"}, {"args", json::object()}},
       "window.__quillory.resolve(4,false,\"Command plugin:process|exit not allowed by ACL\")"},
      {app_page,
       "main",
       {{"id", 5},
        {"cmd", "plugin:event|listen"},
        {"args", {{"event", "data-changed"}, {"target", {{"kind", "Any"}}}, {"handler", 7}}}},
       ""},  // a listener id
      {"https://evil.example/",
       "main",
       {{"id", 6}, {"cmd", "list_sites"}, {"args", json::object()}},
       "window.__quillory.resolve(6,false,\"Command list_sites not allowed by ACL\")"},
      {"quillory://localhost.evil/x",
       "main",
       {{"id", 7}, {"cmd", "plugin:updater|check"}, {"args", json::object()}},
       "window.__quillory.resolve(7,false,\"Command plugin:updater|check not allowed by ACL\")"},
      {app_page,
       "second",
       {{"id", 8}, {"cmd", "plugin:event|listen"}, {"args", {{"event", "x"}}}},
       "window.__quillory.resolve(8,false,\"Command plugin:event|listen not allowed by ACL\")"},
      {app_page,
       "main",
       {{"id", "s"}, {"cmd", 5}},
       "window.__quillory.resolve(\"s\",false,\"The message names no command\")"},
      {app_page,
       "main",
       {{"id", 9}, {"cmd", "list_sites"}, {"args", {1, 2}}},
       "window.__quillory.resolve(9,false,\"The command's arguments must be an object\")"},
  };
  for (const auto& c : cases) {
    std::string got = post(c.page, c.message, c.label);
    // Only the listen case leaves its script empty, so the prefix can name id 5 outright; the
    // listener id after it is not fixed by the test.
    if (c.script.empty())
      EXPECT_TRUE(got.starts_with("window.__quillory.resolve(5,true,")) << got;
    else
      EXPECT_EQ(got, c.script) << c.message.dump();
  }
}

TEST_F(WindowDoorTest, MessagesWithoutAnIdAreDropped) {
  int answers = 0;
  // Without an id there is no call on the page to resolve, so even the last message, which names a
  // real command, gets no answer.
  for (std::string m : {"not json", "[1]", "{\"cmd\":\"list_sites\"}"})
    shell::bridge::handle_message(app_, db_, app::command_table(), "main", app_page, m,
                                  [&](std::string) { ++answers; });
  EXPECT_EQ(answers, 0);
}

TEST_F(WindowDoorTest, DeepArgumentsAreAnsweredWithTheirId) {
  // Put into the message as text, since dumping a json value nested a million levels deep would
  // recurse once for each level.
  std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  // Two app commands and one plugin command must give the same text, so the depth limit does not
  // depend on which table serves the call.
  for (std::string cmd : {"save_site", "save_pipeline", "plugin:event|emit"}) {
    std::string message = R"({"id":9,"cmd":")" + cmd + R"(","args":{"a":)" + deep + "}}";
    std::string script;
    shell::bridge::handle_message(app_, db_, app::command_table(), "main", app_page, message,
                                  [&](std::string s) { script = std::move(s); });
    EXPECT_EQ(script,
              R"(window.__quillory.resolve(9,false,"invalid args: nested deeper than 256 levels"))")
        << cmd;
  }
  // An ordinary call still gets its answer after the three refusals.
  EXPECT_NE(post(app_page, json{{"id", 1}, {"cmd", "list_sites"}}), "no answer");
}

// A call that runs out of memory is answered with a sentence, not the allocator's own word.
TEST_F(WindowDoorTest, ACallOutOfMemoryIsAnsweredWithASentence) {
  command::CommandTable t;
  // The table is a parameter of handle_message, so a failing handler can be put in without
  // touching the app's own commands.
  t.add({"fill", command::Mode::sync,
         [](command::Ctx&, const command::Args&) -> json { throw std::bad_alloc(); }});
  std::string script;
  shell::bridge::handle_message(app_, db_, t, "main", app_page, R"({"id":3,"cmd":"fill"})",
                                [&](std::string s) { script = std::move(s); });
  EXPECT_EQ(script,
            "window.__quillory.resolve(3,false," + json(command::kOutOfMemory).dump() + ")");
}

TEST_F(WindowDoorTest, ARepeatedStepMemberIsRefusedAndNothingStored) {
  // The same member names elsewhere in the message are no repetition of a step's.
  std::string message =
      R"({"id":4,"cmd":"save_pipeline","args":{"kind":"article","siteId":null,"steps":[)"
      R"({"id":"a","type":"write","config":{"id":1}},{"id":"b","type":"w","type":"write"}]},)"
      R"("label":1,"label":2})";
  std::string script;
  shell::bridge::handle_message(app_, db_, app::command_table(), "main", app_page, message,
                                [&](std::string s) { script = std::move(s); });
  EXPECT_EQ(script,
            "window.__quillory.resolve(4,false,\"invalid args `steps` for command "
            "`save_pipeline`: duplicate field `type`\")");
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM pipelines WHERE kind='article'")[0]["n"], 0);
}

TEST(BridgeTest, NavigationAndScripts) {
  using shell::bridge::Navigation;
  struct Case {
    const char* uri;
    Navigation kind;
  };
  // Scheme and host match in any letter case and the path may be missing, but a port or a longer
  // host is refused. Web addresses go to open_external, and other schemes, about:blank included,
  // are refused.
  const Case cases[] = {
      {"quillory://localhost/index.html", Navigation::allow},
      {"QUILLORY://LOCALHOST/", Navigation::allow},
      {"quillory://localhost", Navigation::allow},
      {"quillory://localhost.evil/", Navigation::refuse},
      {"quillory://localhost:8080/", Navigation::refuse},
      {"quillory://other/", Navigation::refuse},
      {"https://example.com/page", Navigation::open_external},
      {"http://example.com/", Navigation::open_external},
      {"file:///etc/passwd", Navigation::refuse},
      {"javascript:alert(1)", Navigation::refuse},
      {"data:text/html,x", Navigation::refuse},
      {"about:blank", Navigation::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::bridge::navigation(c.uri), c.kind) << c.uri;

  // The leading && makes the script do nothing on a page where window.__quillory is not defined. A
  // null payload is written out as null.
  EXPECT_EQ(shell::bridge::event_script("data-changed", nullptr),
            "window.__quillory&&window.__quillory.event(\"data-changed\",null)");
  EXPECT_EQ(
      shell::bridge::event_script("channel", {{"id", "a"}, {"message", {{"event", "Finished"}}}}),
      "window.__quillory&&window.__quillory.event(\"channel\",{\"id\":\"a\",\"message\":{"
      "\"event\":\"Finished\"}})");
  // Text that is not UTF-8 cannot break the script.
  EXPECT_EQ(shell::bridge::resolve_script(1, {false, json(std::string("bad \xff"))}),
            "window.__quillory.resolve(1,false,\"bad \xEF\xBF\xBD\")");
  // The same address the door tests post from as app_page, so the configured window loads a page
  // that counts as local.
  EXPECT_EQ(shell::bridge::page_url(shell::app_context().window("main")),
            "quillory://localhost/index.html");
}

TEST(ContextTest, CompiledInConfiguration) {
  const auto& c = shell::app_context();
  EXPECT_EQ(c.product_name, "Quillory");
  EXPECT_EQ(c.identifier, "nl.quillory.desktop");
  // Checked only for being a valid version, so raising the number does not break the test.
  EXPECT_TRUE(shell::Semver::parse(c.version));
  const auto& w = c.window("main");
  EXPECT_EQ(w.title, "Quillory");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 640);
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  // The double-brace placeholders must still be unfilled in the configuration. Searching for the
  // path alone leaves the host free to change.
  EXPECT_NE(c.updater.endpoints[0].find("/api/updates/{{target}}/{{arch}}/{{current_version}}"),
            std::string::npos);
  EXPECT_EQ(c.icon.width, 32);
  EXPECT_EQ(c.icon.height, 32);
  // An unknown label throws; it does not fall back to the main window.
  EXPECT_THROW(c.window("other"), Error);
}
