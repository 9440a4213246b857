// A research session cut off by a killed program fails at the next start and can be deleted.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "app/serve_process.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"

using nlohmann::json;

namespace {

// Checks that a research run killed midway is marked failed at the next start and no longer blocks
// deletion. A stub server holds the suggestion request open, so the run is surely busy when the
// first process dies; a second process on the same home then reads what was stored. call() posts a
// command with the token of the given process and returns the parsed answer, or the text "no
// answer" when the connection fails, which shows up in the failed comparison.
json call(const ServeProcess& p, const std::string& command, const json& args) {
  auto c = local_client(p.port());
  auto r = c.Post("/invoke/" + command, {{"Authorization", "Bearer " + p.token()}}, args.dump(),
                  "application/json");
  if (!r) return "no answer";
  return json::parse(r->body);
}

}  // namespace

TEST(ResearchInterrupt, AKilledRunLeavesAFailedDeletableSession) {
  testsupport::TempDir home;
  testsupport::StubServer suggest;
  // The suggestion request hangs until the server stops: the run is at work when killed.
  suggest.reply("GET", "/complete/search",
                testsupport::StubReply{200, "[]", "application/json", {}, std::chrono::minutes(5)});
  const std::string endpoints = json{{"base", {{"suggest", suggest.url()}}}}.dump();

  std::int64_t session = 0;
  {
    ServeProcess proc(home.path(), testsupport::quillory_program(), endpoints);
    ASSERT_EQ(call(proc, "save_site", {{"site", {{"name", "Blog"}, {"language", "nl"}}}}), 1);
    const json id =
        call(proc, "kr_create_session",
             {{"siteId", 1}, {"seeds", {"tent"}}, {"language", "nl"}, {"country", "nl"}});
    ASSERT_TRUE(id.is_number_integer()) << id;
    session = id.get<std::int64_t>();
    // Waiting for the request proves the run has begun; without it the delete and the kill could
    // come too early.
    ASSERT_TRUE(suggest.wait_for_requests(1, std::chrono::seconds(60)));
    EXPECT_EQ(call(proc, "kr_delete_session", {{"id", session}}), "This session is still running");
    // SIGKILL cannot be caught, so the program gets no chance to close the session itself.
    proc.stop(SIGKILL);
  }

  ServeProcess again(home.path(), testsupport::quillory_program(), endpoints);
  const json view = call(again, "kr_get_session", {{"id", session}});
  EXPECT_EQ(view["session"]["status"], "failed") << view;
  EXPECT_EQ(view["session"]["error"], "Interrupted because the app was closed.");
  EXPECT_FALSE(view["session"]["completed_at"].is_null());
  EXPECT_FALSE(view["in_progress"]);
  EXPECT_TRUE(call(again, "kr_delete_session", {{"id", session}}).is_null());
}
