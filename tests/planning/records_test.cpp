// Categories, topics and clusters through the dispatcher.
#include "planning/topics.h"
#include "planning_fixture.h"

namespace planningtest {
namespace {

using Records = PlanningTest;

// Checks how categories, topics and clusters are stored, listed and linked, mostly through
// commands and once by calling topics::new_cluster directly. A category belongs to a site, a topic
// may point to a category, and that choice is copied into the topic's briefs and their articles,
// so several tests follow one change through all these tables. SQL triggers force failures in the
// middle of a command to show what is undone. slug_of reads through the connection its caller has
// already locked.
std::string slug_of(db::Conn& c, std::int64_t cluster_id) {
  return db::row(c, "SELECT slug FROM clusters WHERE id=?1", {cluster_id})->at("slug");
}

TEST_F(Records, SaveCategoryTrimsDerivesTheSlugAndRefusesDuplicates) {
  const auto other = make_site("Other");
  const int before = events();
  const auto id =
      ok("save_category", {{"category", {{"site_id", site_}, {"name", "  Beste Tenten "}}}})
          .get<std::int64_t>();
  auto row = query("SELECT * FROM categories WHERE id=?1", {id}).at(0);
  EXPECT_EQ(row["name"], "Beste Tenten");
  EXPECT_EQ(row["slug"], "beste-tenten");
  EXPECT_EQ(row["description"], "");

  struct Case {
    json category;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {{{"site_id", site_}, {"name", "beste tenten"}}, "A category with that name exists"},
      {{{"site_id", site_}, {"name", "Béste Tenten"}}, "A category with that name exists"},
      {{{"site_id", other}, {"name", "Beste Tenten"}}, nullptr},
      {{{"site_id", site_}, {"name", "   "}}, "Name is required"},
      {{{"site_id", site_}, {"name", 5}}, "Name is required"},
      // Other refusals name the field.
      {{{"name", "Zonder site"}}, "The field site_id is required"},
      {{{"site_id", 999}, {"name", "Geen site"}},
       "The field site_id refers to an entry that does not exist"},
      {{{"site_id", site_}, {"name", "!!!"}}, nullptr},
      {{{"site_id", site_}, {"name", "???"}}, "A category with that name exists"},
  };
  for (const auto& c : cases) {
    // The plain call does not expect success, so one loop can handle both outcomes; on a refusal
    // the value is the error text.
    auto a = call("save_category", {{"category", c.category}});
    if (c.error)
      EXPECT_EQ(a.value, c.error) << c.category.dump();
    else
      EXPECT_TRUE(a.ok && a.value.is_number_integer()) << c.category.dump();
  }
  // An unknown id answers that id and changes nothing.
  EXPECT_EQ(ok("save_category", {{"category", {{"id", 999}, {"name", "X"}}}}), 999);
  // The three rows are the first category, its namesake on the other site and "!!!".
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM categories")[0]["n"], 3);
  EXPECT_EQ(events(), before);  // category edits announce nothing
}

TEST_F(Records, ImportResolvesEverySiteFirstAndCountsSkips) {
  // A row may name its site by domain as well as by name, and both match regardless of case, as
  // KAMPEREN.NL and kamperen show below.
  exec("UPDATE sites SET domain='kamperen.nl' WHERE id=?1", {site_});
  ok("save_category", {{"category", {{"site_id", site_}, {"name", "Tenten"}}}});

  EXPECT_EQ(ok("import_categories", {{"rows", json::array()}}), "0 imported, 0 skipped");
  // The two skips have different reasons: a name that is blank after trimming, and "tenten", which
  // duplicates the category saved above.
  EXPECT_EQ(ok("import_categories",
               {{"rows",
                 {{{"site_name", "KAMPEREN.NL"}, {"name", " Slaapzakken "}, {"description", "d"}},
                  {{"site_name", "kamperen"}, {"name", "  "}},
                  {{"site_name", "Kamperen"}, {"name", "tenten"}}}}}),
            "1 imported, 2 skipped");

  // Site names are matched without trimming or accent folding, so a trailing space or an accented
  // letter makes the name unknown. The message repeats the name exactly as given.
  for (const char* name : {"Nowhere", "Kamperen ", "K\u00c1mperen"}) {
    // The valid Matten row comes first on purpose: it would be stored if sites were looked up row
    // by row during the inserts.
    EXPECT_EQ(fails("import_categories", {{"rows",
                                           {{{"site_name", "Kamperen"}, {"name", "Matten"}},
                                            {{"site_name", name}, {"name", "Stoelen"}}}}}),
              std::string("Unknown site: ") + name);
  }
  auto names = query("SELECT name FROM categories ORDER BY id");
  ASSERT_EQ(names.size(), 2u);  // the rows before an unknown site were not stored either
  EXPECT_EQ(names[1]["name"], "Slaapzakken");
}

TEST_F(Records, ImportIsOneTransaction) {
  const auto before = events();
  // A row whose insert is refused is skipped; the others are stored.
  exec(
      "CREATE TRIGGER refuse_row BEFORE INSERT ON categories WHEN NEW.name='Refused' BEGIN "
      "SELECT RAISE(ABORT, 'row refused'); END");
  // A failure that ends the transaction stores none of the rows, also those before it.
  exec(
      "CREATE TRIGGER end_import BEFORE INSERT ON categories WHEN NEW.name='Broken' BEGIN "
      "SELECT RAISE(ROLLBACK, 'disk gone'); END");
  auto rows = [](const char* middle) {
    return json{{"rows",
                 {{{"site_name", "Kamperen"}, {"name", "Tenten"}},
                  {{"site_name", "Kamperen"}, {"name", middle}},
                  {{"site_name", "Kamperen"}, {"name", "Matten"}}}}};
  };
  // This import has to leave nothing behind for the next one to work: a stored Tenten would make
  // the same row a duplicate there and lower its count of 2.
  EXPECT_EQ(fails("import_categories", rows("Broken")), "disk gone");
  EXPECT_TRUE(query("SELECT * FROM categories").empty());
  EXPECT_EQ(ok("import_categories", rows("Refused")), "2 imported, 1 skipped");
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM categories")[0]["n"], 2);
  EXPECT_EQ(events(), before);
}

// The article copy is refused, and the topic's new name and category must disappear with it.
// Otherwise the topic would show a category that its articles lack.
TEST_F(Records, ATopicIsSavedTogetherWithItsCategoryCopy) {
  const auto cat = ok("save_category", {{"category", {{"site_id", site_}, {"name", "Tenten"}}}});
  const auto id = make_topic();
  const auto brief = make_brief(site_, {{"topic_id", id}});
  // The article is tied to the topic through its brief alone, so the category copy has to follow
  // brief_id to find it.
  exec("INSERT INTO articles (site_id, brief_id, title, status) VALUES (?1,?2,'A','published')",
       {site_, brief});
  exec(
      "CREATE TRIGGER refuse_copy BEFORE UPDATE OF category_id ON articles BEGIN SELECT "
      "RAISE(ABORT, 'copy refused'); END");
  const auto before = events();
  EXPECT_EQ(fails("save_topic", {{"topic", {{"id", id}, {"name", "Nieuw"}, {"category_id", cat}}}}),
            "copy refused");
  EXPECT_EQ(topic(id)["name"], "Tenten kopen");
  EXPECT_TRUE(topic(id)["category_id"].is_null());
  EXPECT_FALSE(json::parse(briefs_of_topic(id)[0]["brief_content"].get<std::string>())
                   .contains("blog_category_id"));
  // A save that was undone must not announce a change either.
  EXPECT_EQ(events(), before);
}

TEST_F(Records, TopicsListCountsAndCopyTheCategoryIntoBriefsAndArticles) {
  const auto cat = ok("save_category", {{"category", {{"site_id", site_}, {"name", "Tenten"}}}});
  const auto id =
      ok("save_topic",
         {{"topic", {{"site_id", site_}, {"name", "Koepeltenten"}, {"category_id", cat}}}})
          .get<std::int64_t>();
  auto t = topic(id);
  EXPECT_EQ(t["strategic_intent"], "traffic");
  EXPECT_EQ(t["status"], "pending");
  EXPECT_EQ(t["keywords"], "[]");  // missing lists are stored empty, not as the text null
  EXPECT_EQ(t["cluster_ideas"], "[]");

  std::vector<std::int64_t> briefs;
  for (const char* status : {"pending", "published", "failed"})
    briefs.push_back(make_brief(site_, {{"topic_id", id}, {"status", status}}));
  exec("INSERT INTO articles (site_id, brief_id, title, status) VALUES (?1,?2,'A','published')",
       {site_, briefs[1]});

  auto listed = ok("list_topics", {{"siteId", site_}}).at(0);
  // Briefs count whatever their status, the failed one included, while published_count is 1 for
  // the single published brief and its article.
  EXPECT_EQ(listed["brief_count"], 3);
  EXPECT_EQ(listed["published_count"], 1);
  EXPECT_EQ(listed["category_name"], "Tenten");
  EXPECT_EQ(listed["site_name"], "Kamperen");

  const auto cat2 = ok("save_category", {{"category", {{"site_id", site_}, {"name", "Koepel"}}}});
  ok("save_topic",
     {{"topic",
       {{"id", id}, {"name", "Koepeltenten"}, {"category_id", cat2}, {"keywords", {"a"}}}}});
  // Changing the category of an existing topic reaches its article and all three briefs, not just
  // rows created later.
  EXPECT_EQ(query("SELECT category_id FROM articles")[0]["category_id"], cat2);
  for (auto& b : briefs_of_topic(id))
    EXPECT_EQ(json::parse(b["brief_content"].get<std::string>())["blog_category_id"], cat2);

  // Leaving category_id out of a save clears it; it does not mean "keep the old one". A caller
  // that edits a topic must therefore send the category along each time, and the cleared value is
  // passed on to the briefs and articles too.
  ok("save_topic", {{"topic", {{"id", id}, {"name", "Koepeltenten"}}}});
  EXPECT_TRUE(query("SELECT category_id FROM articles")[0]["category_id"].is_null());
  EXPECT_TRUE(
      json::parse(briefs_of_topic(id)[0]["brief_content"].get<std::string>())["blog_category_id"]
          .is_null());

  // Without a siteId the listing is not limited to one site, and the topic is still listed after
  // the category is deleted.
  ok("delete_category", {{"id", cat2}});
  EXPECT_TRUE(ok("list_topics", json::object()).at(0)["category_name"].is_null());
  EXPECT_EQ(fails("get_topic", {{"id", 999}}), "Topic not found");
  EXPECT_EQ(ok("get_topic", {{"id", id}})["name"], "Koepeltenten");
}

TEST_F(Records, ClustersGetUniqueSlugsAndListThePillarFirst) {
  const auto topic_id = make_topic({{"description", "Alles over tenten"}});
  const auto other = make_site("Other");
  topics::Ctx ctx;
  ctx.site_id = site_;
  ctx.topic_id = topic_id;
  ctx.input.description = "Alles over tenten";
  Strings slugs;
  {
    auto lk = db_->lock();
    for (const char* name : {"Beste tenten", "beste  Tenten!", "Beste tenten", "Beste tenten 1",
                             "Beste tenten 1", "!!!", "???"})
      slugs.push_back(slug_of(lk, topics::new_cluster(lk, ctx, name)));
    // Slugs need to be unique within one site only, so the same name starts again without a number
    // here.
    ctx.site_id = other;
    slugs.push_back(slug_of(lk, topics::new_cluster(lk, ctx, "Beste tenten")));
  }
  EXPECT_EQ(slugs, (Strings{"beste-tenten", "beste-tenten-1", "beste-tenten-2", "beste-tenten-1-1",
                            "beste-tenten-1-2", "", "-1", "beste-tenten"}));

  const auto cluster = query("SELECT id FROM clusters ORDER BY id")[0]["id"].get<std::int64_t>();
  const auto b1 = make_brief(site_, {{"cluster_id", cluster}, {"article_type", "cluster"}});
  // The pillar is stored after the cluster brief, so listing by id alone would put it second and
  // fail the order check below.
  const auto b2 = make_brief(site_, {{"cluster_id", cluster}, {"article_type", "pillar"}});
  // Just two of these three statuses count as published in the cluster list further down.
  for (const char* status : {"published", "scheduled", "wp_draft"})
    exec("INSERT INTO articles (site_id, cluster_id, title, status) VALUES (?1,?2,'A',?3)",
         {site_, cluster, status});
  auto got = ok("get_cluster", {{"id", cluster}});
  EXPECT_EQ(got["cluster"]["description"], "Alles over tenten");
  ASSERT_EQ(got["briefs"].size(), 2u);
  EXPECT_EQ(got["briefs"][0]["id"], b2);
  EXPECT_EQ(got["briefs"][1]["id"], b1);
  EXPECT_EQ(fails("get_cluster", {{"id", 999}}), "Cluster not found");

  // Deleting the topic keeps its clusters and clears their topic_id.
  ok("delete_topic", {{"id", topic_id}});
  auto listed = ok("list_clusters", {{"siteId", site_}});
  // Seven of the eight clusters belong to this site; the last one was made for the other site.
  ASSERT_EQ(listed.size(), 7u);
  // The cluster that holds the briefs and articles was created first, so it is the last entry.
  const auto& first = listed.back();  // newest first
  EXPECT_EQ(first["brief_count"], 2);
  EXPECT_EQ(first["published_count"], 2);
  EXPECT_TRUE(first["topic_id"].is_null());
}

}  // namespace
}  // namespace planningtest
