/*
 * Checks that a status change writes both the brief and its log, and that the registry gives a
 * brief one holder at a time.
 */
#include "lifecycle/status.h"

#include "lifecycle_fixture.h"

namespace lifecycletest {
namespace {

class StatusWriter : public LifecycleTest {};

TEST_F(StatusWriter, WritesErrorAndLogLine) {
  auto id = make_brief(make_site());
  pipeline::set_status(*db_, id, "failed", std::string("x"));
  EXPECT_EQ(brief(id)["status"], "failed");
  EXPECT_EQ(brief(id)["error"], "x");
  pipeline::set_status(*db_, id, "pending");
  // A change without an error clears the old one to null.
  EXPECT_TRUE(brief(id)["error"].is_null());
  EXPECT_EQ(log_lines(id), (std::vector<std::string>{"status -> failed: x", "status -> pending"}));
  // An id without a brief still gets its line and no error.
  pipeline::set_status(*db_, 999, "pending");
  EXPECT_EQ(log_lines(999).size(), 1u);
}

TEST(BriefRegistry, OneHolderAtATime) {
  auto hold = lifecycle::hold_brief(4242);
  ASSERT_TRUE(hold);
  EXPECT_TRUE(lifecycle::is_held(4242));
  EXPECT_FALSE(lifecycle::hold_brief(4242));
  EXPECT_NE(lifecycle::held_briefs_json().find("4242"), std::string::npos);
  hold.reset();
  EXPECT_FALSE(lifecycle::is_held(4242));
  // This hold is a temporary that ends with the statement, so 4242 is left free.
  EXPECT_TRUE(lifecycle::hold_brief(4242));
}

}  // namespace
}  // namespace lifecycletest
