/*
 * Sends commands through a command table and checks the exact texts that come back. The
 * store-backed tests use the fixture's helpers to cover unknown commands, badly typed or missing
 * arguments, and writes that refer to absent or unnamed entries, and they also check that refused
 * calls leave nothing behind. The last test needs no store: it builds a small table of its own and
 * uses promises to hold one async call open, so that the order of answers is decided by the test
 * and not by timing.
 */
#include <future>

#include "platform/runtime.h"
#include "support/fixture.h"

using nlohmann::json;
using testsupport::StoreTest;

class DispatcherTest : public StoreTest {};

TEST_F(DispatcherTest, UnknownCommand) {
  // One letter short of the real list_briefs, so a near match must not be accepted.
  EXPECT_EQ(fails("list_brief"), "Command list_brief not found");
}

TEST_F(DispatcherTest, ArgumentErrors) {
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // A missing key and an explicit null get different texts. 18446744073709551615 is an integer but
  // exceeds the i64 maximum of 9223372036854775807, so it is an invalid value, not an invalid
  // type. -1.0 is refused although it is whole, because a floating point number is never taken as
  // an i64.
  const Case cases[] = {
      {"get_brief", json::object(),
       "invalid args `id` for command `get_brief`: command get_brief missing required key id"},
      {"get_brief",
       {{"id", "1"}},
       "invalid args `id` for command `get_brief`: invalid type: string \"1\", expected i64"},
      {"get_brief",
       {{"id", nullptr}},
       "invalid args `id` for command `get_brief`: invalid type: null, expected i64"},
      {"get_brief",
       {{"id", 1.5}},
       "invalid args `id` for command `get_brief`: invalid type: floating point `1.5`, expected "
       "i64"},
      {"get_brief",
       {{"id", 18446744073709551615ull}},
       "invalid args `id` for command `get_brief`: invalid value: integer `18446744073709551615`, "
       "expected i64"},
      {"list_briefs",
       {{"siteId", true}},
       "invalid args `siteId` for command `list_briefs`: invalid type: boolean `true`, expected "
       "i64"},
      {"add_briefs",
       {{"siteId", 1}, {"lines", "x"}, {"articleType", "a"}, {"contentIntent", "b"}},
       "invalid args `schedule` for command `add_briefs`: command add_briefs missing required key "
       "schedule"},
      {"update_brief",
       {{"id", 1},
        {"title", "t"},
        {"focusKeyword", "k"},
        {"secondaryKeywords", {"a", 2}},
        {"instructions", ""}},
       "invalid args `secondaryKeywords` for command `update_brief`: invalid type: integer `2`, "
       "expected a string"},
      {"update_brief",
       {{"id", 1},
        {"title", "t"},
        {"focusKeyword", "k"},
        {"secondaryKeywords", "a"},
        {"instructions", ""}},
       "invalid args `secondaryKeywords` for command `update_brief`: invalid type: string \"a\", "
       "expected a sequence"},
      {"save_settings",
       {{"values", {{"k", 1}}}},
       "invalid args `values` for command `save_settings`: invalid type: integer `1`, expected a "
       "string"},
      {"save_settings",
       {{"values", json::array()}},
       "invalid args `values` for command `save_settings`: invalid type: sequence, expected a map"},
      {"delete_site",
       {{"id", -1.0}},
       "invalid args `id` for command `delete_site`: invalid type: floating point `-1.0`, expected "
       "i64"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(c.command, c.args), c.error) << c.args.dump();
  EXPECT_EQ(events(), 0);
}

// Commands whose write a table's constraint would refuse answer in words that name the field.
TEST_F(DispatcherTest, ConstraintRefusalsNameTheField) {
  const auto site = make_site();
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // Leaving site_id out and passing null give the same text, while an id with no row gives
  // another. The topic row with the real site lacks only its name, so the name is what gets
  // reported. add_briefs takes siteId, yet its refusal names site_id.
  const Case cases[] = {
      // A first start has no site to file a category under.
      {"save_category", {{"category", {{"name", "Tenten"}}}}, "The field site_id is required"},
      {"save_category",
       {{"category", {{"name", "Tenten"}, {"site_id", nullptr}}}},
       "The field site_id is required"},
      {"save_category",
       {{"category", {{"name", "Tenten"}, {"site_id", 999}}}},
       "The field site_id refers to an entry that does not exist"},
      {"save_topic", {{"topic", {{"name", "Kamperen"}}}}, "The field site_id is required"},
      {"save_topic", {{"topic", {{"site_id", site}}}}, "The field name is required"},
      {"save_topic",
       {{"topic", {{"name", "Kamperen"}, {"site_id", 999}}}},
       "The field site_id refers to an entry that does not exist"},
      {"save_template",
       {{"template", {{"name", "x"}, {"site_id", 777}}}},
       "The field site_id refers to an entry that does not exist"},
      {"add_briefs",
       {{"siteId", 99},
        {"lines", "a"},
        {"articleType", "general"},
        {"contentIntent", "informational"},
        {"schedule", false}},
       "The field site_id refers to an entry that does not exist"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(c.command, c.args), c.error) << c.args.dump();
  // Counts cannot be negative, so a sum of zero means that each of the three tables is empty.
  EXPECT_EQ(query("SELECT (SELECT COUNT(*) FROM categories) + (SELECT COUNT(*) FROM topics) + "
                  "(SELECT COUNT(*) FROM briefs) AS n")[0]["n"],
            0);
}

TEST_F(DispatcherTest, OptionalArgumentsAndExtraMembers) {
  auto all = ok("list_briefs");
  // Null for an optional argument must act as if it were left out, and an unknown member is
  // ignored.
  EXPECT_EQ(ok("list_briefs", {{"status", nullptr}, {"siteId", nullptr}, {"unused", 1}}), all);
  EXPECT_EQ(ok("content_languages", {{"whatever", {1, 2}}}).size(), 26u);
}

TEST(DispatcherModes, AsyncAnswersFromATask) {
  command::App app;
  command::CommandTable t;
  std::promise<void> release;
  // A shared_future can be copied along with the handler that captures it; a plain future is
  // move-only.
  auto gate = release.get_future().share();
  t.add({"slow", command::Mode::async, [gate](command::Ctx&, const command::Args& a) {
           // Blocks until release is set further down. If async handlers ran on the caller's
           // thread, the first dispatch would never return.
           gate.wait();
           return json(a.integer("n"));
         }});
  t.add({"fast", command::Mode::async,
         [](command::Ctx&, const command::Args& a) { return json(a.integer("n")); }});
  t.add({"now", command::Mode::sync,
         [](command::Ctx&, const command::Args&) { return json("sync"); }});

  std::vector<int> order;
  std::mutex mu;
  std::promise<void> first, both;
  auto record = [&](int which) {
    // which is copied because it is record's parameter and is gone once record returns; the rest
    // refers to the test's locals.
    return [&, which](command::Answer a) {
      std::size_t answered = 0;
      {
        std::lock_guard lk(mu);
        EXPECT_TRUE(a.ok);
        order.push_back(which);
        // Each callback keeps the count it produced itself. Reading order.size() again after
        // unlocking could give 2 to both, leaving first unset and setting both twice, which
        // throws.
        answered = order.size();
      }
      // Signalled once the lock is released: the test's mutex ends with the test, which may
      // end as soon as the second answer is in.
      if (answered == 1) first.set_value();
      if (answered == 2) both.set_value();
    };
  };
  t.dispatch(command::Ctx{app, nullptr}, "slow", {{"n", 1}}, record(1));
  t.dispatch(command::Ctx{app, nullptr}, "fast", {{"n", 2}}, record(2));
  bool answered_sync = false;
  t.dispatch(command::Ctx{app, nullptr}, "now", json::object(), [&](command::Answer a) {
    answered_sync = true;
    EXPECT_EQ(a.value, "sync");
  });
  EXPECT_TRUE(answered_sync);  // before dispatch returned
  first.get_future().wait();   // the slow call is still held: the later call answered first
  {
    std::lock_guard lk(mu);
    ASSERT_EQ(order, std::vector<int>{2});
  }
  release.set_value();
  both.get_future().wait();
  // No lock is needed here: both pushes happened before the promise just waited on was set.
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  auto err = t.call(command::Ctx{app, nullptr}, "fast", {{"n", "x"}});
  EXPECT_FALSE(err.ok);
  EXPECT_EQ(err.value,
            "invalid args `n` for command `fast`: invalid type: string \"x\", expected i64");
}
