/*
 * Checks how the command table registers names, answers calls and announces changed data. Two stub
 * handlers, one returning and one throwing, stand in for real commands, so the outcome rests on
 * the table.
 */
#include "command/table.h"

#include <gtest/gtest.h>

#include "platform/error.h"

using nlohmann::json;

namespace {

json ok_handler(command::Ctx&, const command::Args&) {
  return "done";
}

json failing_handler(command::Ctx&, const command::Args&) {
  throw Error("Brief not found");
}

TEST(CommandTable, ANameRegisteredTwiceIsRefused) {
  command::CommandTable t;
  t.add({"list_sites", command::Mode::sync, ok_handler});
  try {
    t.add({"list_sites", command::Mode::async, ok_handler});
    FAIL() << "second registration accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Command list_sites is registered twice");
  }
  // The refused entry was async, so sync shows that the first one is still in place.
  EXPECT_EQ(t.mode_of("list_sites"), command::Mode::sync);
}

TEST(CommandTable, ChangedIsAnnouncedAfterSuccessOnly) {
  command::App app;
  int events = 0;
  // The comparison adds 1 for data-changed and 0 for other events.
  app.listen([&](const std::string& event, const json&) { events += event == "data-changed"; });
  command::CommandTable t;
  const command::Entry entries[] = {
      {"quiet", command::Mode::sync, ok_handler},
      {"save", command::Mode::sync, ok_handler, command::Emits::changed},
      {"save_async", command::Mode::async, ok_handler, command::Emits::changed},
      {"update", command::Mode::sync, failing_handler, command::Emits::changed},
  };
  t.add(entries);
  command::Ctx ctx{app, nullptr};

  struct Case {
    const char* name;
    bool ok;
    int events_after;
  };
  // The events are a running total, so the order matters: the two saves raise it to 2, and the
  // failing and unregistered commands leave it there.
  for (const Case& c : {Case{"quiet", true, 0}, Case{"save", true, 1}, Case{"save_async", true, 2},
                        Case{"update", false, 2}, Case{"missing", false, 2}}) {
    command::Answer a = t.call(ctx, c.name);
    EXPECT_EQ(a.ok, c.ok) << c.name;
    EXPECT_EQ(events, c.events_after) << c.name;
  }
  EXPECT_EQ(t.call(ctx, "update").value, "Brief not found");
}

}  // namespace
