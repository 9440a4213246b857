/*
 * Checks the slug and tone helpers with fixed inputs, and slug uniqueness against stored articles.
 */
#include "lifecycle/text_helpers.h"

#include "lifecycle_fixture.h"

namespace lifecycletest {
namespace {

TEST(Slugify, FoldsAccentsAndCollapsesSeparators) {
  // Only some accents fold: é and í become e and i, while ç, ã and ß act as separators, so São
  // gives s-o. Runs of separators collapse to one hyphen, and none stays at either end.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Café & Crème brûlée 2025!", "cafe-creme-brulee-2025"},
      {"Açaí in São Paulo", "a-ai-in-s-o-paulo"},
      {"!!!", ""},
      {"ÉÉN TENT", "een-tent"},
      {"  Straße  ", "stra-e"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pipeline::slugify(c.in), c.out) << c.in;
}

TEST(ToneFromSite, ReadsObjectMembersAndSkipsOthers) {
  auto t = pipeline::tone_from_site(
      json::parse(R"({"tone_of_voice": {"forbidden_words": ["cheap", 3, ""]}})"));
  ASSERT_TRUE(t);
  // The number is dropped, but the empty string is kept.
  EXPECT_EQ(t->forbidden_words, (std::vector<std::string>{"cheap", ""}));
  EXPECT_TRUE(t->formality.empty());
  EXPECT_TRUE(t->tone_descriptors.empty());
  EXPECT_FALSE(pipeline::tone_from_site(json::parse(R"({"tone_of_voice": "friendly"})")));
  EXPECT_FALSE(pipeline::tone_from_site(json()));
}

class UniqueSlug : public LifecycleTest {};

TEST_F(UniqueSlug, CountsUpAndIgnoresTheGivenArticle) {
  auto site = make_site();
  auto other = make_site("Other");
  auto lk = db_->lock();
  EXPECT_EQ(pipeline::unique_slug(lk.conn(), site, "", std::nullopt), "artikel");
  lk->run("INSERT INTO articles (site_id, title, slug) VALUES (?1,'a','best-tents')", {site});
  auto first = lk->last_insert_id();
  lk->run("INSERT INTO articles (site_id, title, slug) VALUES (?1,'b','best-tents-1')", {site});
  lk->run("INSERT INTO articles (site_id, title, slug) VALUES (?1,'c','best-tents-2')", {other});
  // In this site best-tents and best-tents-1 are taken; best-tents-2 belongs to the other site and
  // is free. Ignoring the first article frees its own slug.
  EXPECT_EQ(pipeline::unique_slug(lk.conn(), site, "best-tents", std::nullopt), "best-tents-2");
  EXPECT_EQ(pipeline::unique_slug(lk.conn(), site, "best-tents", first), "best-tents");
}

}  // namespace
}  // namespace lifecycletest
