// product_page_create and the product lists through the dispatcher.
#include "prices/prices.h"
#include "support/fixture.h"

using nlohmann::json;

namespace product_lists_test {

// The count is in copies of s, not bytes: repeat("é", 256) is 256 characters but 512 bytes in
// UTF-8.
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

class ProductListsTest : public testsupport::StoreTest {
 protected:
  // The base set-up goes first because the sites and the category are written through the
  // fixture's own helpers. The category id is read back without a filter, so it relies on this
  // being the single row in the table.
  void SetUp() override {
    StoreTest::SetUp();
    site = make_site("Alpha");
    other = make_site("Beta");
    exec("INSERT INTO categories (site_id, name, slug) VALUES (?1, 'Tents', 'tents')", {site});
    category = query("SELECT id FROM categories")[0]["id"];
  }
  // GoogleTest builds a new fixture object for each test and SetUp fills these again, so ids never
  // carry over from one test to the next.
  std::int64_t site = 0, other = 0, category = 0;
};

// Runs the refused calls first and the accepted ones after, in one store, so the checks in between
// can show that no refusal left a brief or an event behind.
TEST_F(ProductListsTest, ProductPageCreateChecksEveryFieldBeforeWriting) {
  // siteId 0 is only a placeholder that the helper below replaces. The spaces around the title and
  // keyword are deliberate: the accepted call must store both trimmed.
  const json base = {{"siteId", 0},
                     {"title", " Best tents "},
                     {"focusKeyword", " Best Tents "},
                     {"productNames", {"Tent A"}}};
  // Works on a copy of base. The real site id goes in before the changes, so a case can still
  // override it, as the one with siteId 999 does. A change to null stays in the arguments as an
  // explicit null.
  auto with = [&](json changes) {
    json a = base;
    a["siteId"] = site;
    for (auto& [k, v] : changes.items()) a[k] = v;
    return a;
  };
  // sixteen is one above the limit of 15 names. twenty_one has 21 entries, but the first is blank,
  // so 20 keywords remain after cleaning and the list is still accepted.
  json sixteen = json::array(), twenty_one = json::array({" "});
  for (int i = 0; i < 16; ++i) sixteen.push_back("P" + std::to_string(i));
  for (int i = 0; i < 20; ++i) twenty_one.push_back("k" + std::to_string(i));
  struct Case {
    json args;
    std::string error;
  };
  // Each case spoils one field of otherwise valid arguments, so the message can only come from
  // that field. The long values sit one step over their limit: 501 for 500, 256 for 255.
  const std::vector<Case> cases = {
      {with({{"title", "  "}}), "Title is required (max 500 characters)"},
      {with({{"title", repeat("a", 501)}}), "Title is required (max 500 characters)"},
      {with({{"focusKeyword", repeat("é", 256)}}),
       "Focus keyword is required (max 255 characters)"},
      {with({{"secondaryKeywords", {repeat("s", 256)}}}),
       "secondary keywords must be at most 255 characters"},
      {with({{"secondaryKeywords",
              [&] {
                // Adds to a copy, since the accepted call further down needs the original list.
                // With k20 there are 21 keywords that are not blank, one too many.
                json k = twenty_one;
                k.push_back("k20");
                return k;
              }()}}),
       "At most 20 secondary keywords"},
      {with({{"productNames", sixteen}}), "At most 15 product names"},
      {with({{"productNames", {" ", ""}}}), "Add at least one product name"},
      {with({{"productNames", {repeat("n", 256)}}}),
       "product names must be at most 255 characters"},
      {with({{"siteId", 999}}), "Site not found"},
      {with({{"categoryId", 999}}), "Category not found for this site"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fails("product_page_create", c.args), c.error);
  }
  // Looked at once, after all the refusals: a write by any one of them would show here. It also
  // makes the event count of 1 below belong to the accepted call alone.
  EXPECT_TRUE(query("SELECT * FROM briefs").empty());
  EXPECT_EQ(events(), 0);

  // The four names become three: " Tent A " is trimmed and then equals "Tent A", while "tent a"
  // differs in case and is kept.
  json id =
      ok("product_page_create", with({{"secondaryKeywords", twenty_one},
                                      {"productNames", {" Tent A ", "Tent A", "tent a", "Tent B"}},
                                      {"categoryId", category}}));
  ASSERT_TRUE(id.is_number_integer());
  EXPECT_EQ(events(), 1);
  auto row = query("SELECT * FROM briefs WHERE id=?1", {id.get<std::int64_t>()})[0];
  EXPECT_EQ(row["title"], "Best tents");
  EXPECT_EQ(row["focus_keyword"], "Best Tents");
  EXPECT_EQ(row["article_type"], "product");
  EXPECT_EQ(row["content_intent"], "commercial");
  // Compared as raw text, so this also fixes the order of the keys, the missing spaces and the
  // category id being a number. Parsing first would hide such changes.
  EXPECT_EQ(row["brief_content"], R"({"blog_category_id":)" + std::to_string(category) +
                                      R"(,"product_names":["Tent A","tent a","Tent B"]})");
  // 21 entries went in and the blank one was dropped, which leaves exactly the permitted 20.
  EXPECT_EQ(json::parse(row["secondary_keywords"].get<std::string>()).size(), 20u);
  EXPECT_TRUE(row["scheduled_at"].is_string());
  // The register holds the keyword in lower case while the brief keeps "Best Tents". The exact
  // match also shows that this path registers the focus keyword only, none of the 20 secondary
  // ones.
  EXPECT_EQ(query("SELECT keyword, type FROM keyword_registry"),
            std::vector<json>({{{"keyword", "best tents"}, {"type", "focus"}}}));

  // A null category is accepted, unlike the unknown id 999, and its key stays in the stored JSON.
  // The focus keyword repeats that of the page before, which must not stop the brief.
  json bare = ok("product_page_create", with({{"categoryId", nullptr}}));
  EXPECT_EQ(query("SELECT brief_content FROM briefs WHERE id=?1",
                  {bare.get<std::int64_t>()})[0]["brief_content"],
            R"({"blog_category_id":null,"product_names":["Tent A"]})");
}

// One keyword register serves both product-brief paths; a refused row undoes an import (all or
// nothing) but leaves a single product page standing.
TEST_F(ProductListsTest, ARefusedRegistryRowUndoesAnImportButNotAProductPage) {
  ok("affiliate_save_credentials",
     {{"siteId", site},
      {"provider", "bolcom"},
      {"creds", {{"client_id", "id"}, {"client_secret", "secret-1"}}}});
  // The trigger names the keyword as the register stores it, trimmed and in lower case, so "
  // Refused " and " REFUSED " both reach it. In SQLite, ABORT undoes just the failing statement
  // and leaves an open transaction as it is, so the import has to roll back its earlier rows
  // itself.
  exec(
      "CREATE TRIGGER refuse_keyword BEFORE INSERT ON keyword_registry WHEN NEW.keyword='refused' "
      "BEGIN SELECT RAISE(ABORT, 'keyword refused'); END");
  const json product = {
      {"ean", "8710000000001"}, {"title", "Tent Alpha"}, {"url", "https://shop.example/alpha"}};
  // Returns the raw result of the call instead of using ok, because the first import is expected
  // to fail. Only the secondary keywords differ between the two imports.
  auto import = [&](const json& secondary) {
    return call("affiliate_create_briefs", {{"siteId", site},
                                            {"briefs",
                                             {{{"title", "Best tents"},
                                               {"focus_keyword", " Best Tents "},
                                               {"secondary_keywords", secondary},
                                               {"products", {product}}}}}});
  };
  // "ok" stands before the refused keyword, and the focus keyword is registered before both, so
  // the empty tables below mean that rows already written were undone.
  auto a = import({"ok", " Refused "});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "keyword refused");
  EXPECT_TRUE(query("SELECT * FROM briefs").empty());
  EXPECT_TRUE(query("SELECT * FROM keyword_registry").empty());

  // The same brief without the refused keyword goes through, so the failed import left nothing
  // that blocks a second try.
  ASSERT_TRUE(import({"ok"}).ok);
  EXPECT_EQ(query("SELECT keyword, type FROM keyword_registry ORDER BY id"),
            std::vector<json>({{{"keyword", "best tents"}, {"type", "focus"}},
                               {{"keyword", "ok"}, {"type", "secondary"}}}));

  // Removes the rows of the successful import, so that the final check can expect an empty
  // register. The trigger stays in force.
  exec("DELETE FROM keyword_registry");
  json id = ok("product_page_create", {{"siteId", site},
                                       {"title", "Refused tents"},
                                       {"focusKeyword", " REFUSED "},
                                       {"productNames", {"Tent A"}}});
  ASSERT_TRUE(id.is_number_integer());
  // The brief survives with its keyword trimmed but not lowered; the lower-case form belongs to
  // the register.
  EXPECT_EQ(query("SELECT focus_keyword FROM briefs WHERE id=?1", {id.get<std::int64_t>()}),
            std::vector<json>({{{"focus_keyword", "REFUSED"}}}));
  EXPECT_TRUE(query("SELECT * FROM keyword_registry").empty());
}

// The limit counts what is left after cleaning: five entries with a limit of 3 pass, because the
// repeated "a" and the blank drop out. Two distinct entries with a limit of 1 throw.
TEST_F(ProductListsTest, CleanListKeepsFirstAppearances) {
  EXPECT_EQ(prices::clean_list({" a ", "a", "A", "", "b"}, 3, "x"),
            (std::vector<std::string>{"a", "A", "b"}));
  EXPECT_THROW(prices::clean_list({"a", "b"}, 1, "x"), Error);
}

TEST_F(ProductListsTest, BriefsListShowsTheNewest100WithoutArticles) {
  for (int i = 0; i < 150; ++i) make_brief(site, {{"article_type", "product"}});
  // Made after the 150 plain briefs, so it would be among the newest 100 if having an article did
  // not exclude it. Made earlier, it could be missing merely because of the cut.
  const auto with_article = make_brief(site, {{"article_type", "product"}, {"article_id", 1}});
  make_brief(site, {{"article_type", "cluster"}});
  const auto elsewhere = make_brief(other, {{"article_type", "product"}, {"error", "boom"}});
  json all = ok("product_briefs_list");
  ASSERT_EQ(all.size(), 100u);
  // The last brief made comes first, whichever site it belongs to. Comparing the whole object
  // means a field added to the list, or taken away, fails here.
  EXPECT_EQ(all[0], json({{"error", "boom"},
                          {"focus_keyword", "best tents"},
                          {"id", elsewhere},
                          {"scheduled_at", nullptr},
                          {"site_name", "Beta"},
                          {"status", "pending"},
                          {"title", "Best tents"}}));
  for (const json& b : all) EXPECT_NE(b["id"], with_article);
  // A null siteId means all sites, the same as leaving it out. An unknown site gives an empty
  // list, not the "Site not found" error of product_page_create.
  EXPECT_EQ(ok("product_briefs_list", {{"siteId", other}}).size(), 1u);
  EXPECT_EQ(ok("product_briefs_list", {{"siteId", nullptr}}).size(), 100u);
  EXPECT_EQ(ok("product_briefs_list", {{"siteId", 999}}), json::array());
}

TEST_F(ProductListsTest, ArticlesListCountsTrackedLinksAndHistory) {
  // Ids rise with each insert, so the highest one is the row just added.
  auto add_article = [&](std::int64_t site_id, const char* status, const char* type) {
    exec("INSERT INTO articles (site_id, title, status, article_type) VALUES (?1,'A',?2,?3)",
         {site_id, status, type});
    return query("SELECT MAX(id) AS id FROM articles")[0]["id"].get<std::int64_t>();
  };
  const auto draft = add_article(site, "draft", "product");
  const auto tracked = add_article(site, "published", "product");
  const auto broken = add_article(other, "published", "product");
  add_article(site, "published", "cluster");
  // Links are counted per provider entry, not per product: three under "1" and two under "2" make
  // 5. The value under "3" is text, not an object, and adds nothing.
  make_brief(
      site,
      {{"article_id", tracked},
       {"brief_content",
        {{"affiliate_links",
          {{"1", {{"a", 1}, {"b", 2}, {"c", 3}}}, {"2", {{"a", 1}, {"b", 2}}}, {"3", "text"}}}}}});
  // Content that cannot be parsed must count as 0 links for this article and must not make the
  // whole list fail.
  make_brief(other, {{"article_id", broken}, {"brief_content", "{not json"}});
  // The first two rows share one time on purpose, so their order can only be settled by the order
  // of insertion; the third is a day later.
  exec(
      "INSERT INTO prices_history (article_id, ean, provider, price, fetched_at) VALUES "
      "(?1,'1','a',1,'2026-01-01 10:00:00'), (?1,'1','a',2,'2026-01-01 10:00:00'), "
      "(?1,'1','a',3,'2026-01-02 10:00:00')",
      {tracked});
  exec("INSERT INTO prices_checked (article_id, checked_at) VALUES (?1,'2026-01-02 10:00:00')",
       {tracked});

  // Four articles were added and the cluster one is left out. The rest come newest id first:
  // broken, tracked, draft.
  json list = ok("product_articles_list");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], broken);
  EXPECT_EQ(list[0]["tracked_links"], 0);
  EXPECT_EQ(list[1], json({{"history_count", 3},
                           {"id", tracked},
                           {"last_checked", "2026-01-02 10:00:00"},
                           {"site_id", site},
                           {"site_name", "Alpha"},
                           {"status", "published"},
                           {"title", "A"},
                           {"tracked_links", 5},
                           {"wordpress_post_id", nullptr},
                           {"wordpress_url", ""}}));
  EXPECT_EQ(list[2]["id"], draft);
  // An article that was never checked still appears, with a null time and a count of 0.
  EXPECT_EQ(list[2]["last_checked"], nullptr);
  EXPECT_EQ(list[2]["history_count"], 0);
  EXPECT_EQ(ok("product_articles_list", {{"siteId", other}}).size(), 1u);
  EXPECT_EQ(ok("product_articles_list", {{"siteId", 999}}), json::array());

  // Prices went in as 1, 2, 3 and come back as 3, 2, 1.
  json history = ok("product_price_history", {{"articleId", tracked}});
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0]["price"], 3.0);
  EXPECT_EQ(history[1]["price"], 2.0);  // the same second: the later row first
  EXPECT_EQ(history[0].size(), 6u);
  EXPECT_EQ(ok("product_price_history", {{"articleId", 999}}), json::array());
}

}  // namespace product_lists_test
