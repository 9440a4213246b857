// Product briefs imported from a network's catalogue through affiliate_create_briefs.
#include "support/fixture.h"

using nlohmann::json;

namespace import_briefs_test {

// Both values are needed for the provider to count as configured; a later test leaves out the
// secret and is refused.
const json kBol = {{"client_id", "id"}, {"client_secret", "secret"}};

// A valid product by itself, so a case has to name just the field it breaks. An override replaces
// or adds a key, and a null override stores null instead of removing the key. The description is
// there to show that unknown fields are not stored.
json product(json overrides = json::object()) {
  json p = {{"ean", "8710000000001"},
            {"title", "Tent Alpha"},
            {"url", "https://shop.example/alpha"},
            {"price", 20},
            {"currency", "EUR"},
            {"description", "ignored"}};
  for (auto& [k, v] : overrides.items()) p[k] = v;
  return p;
}

// Works like product(): without overrides the brief is accepted, so a refusal can be traced to the
// overridden field.
json brief(json overrides = json::object()) {
  json b = {{"title", "Best tents"},
            {"focus_keyword", "Best Tents"},
            {"products", json::array({product()})}};
  for (auto& [k, v] : overrides.items()) b[k] = v;
  return b;
}

// Counts copies of the string, not bytes: 500 copies of "é" are 1000 bytes in UTF-8.
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

class ImportBriefsTest : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    site = make_site();
    exec("UPDATE sites SET settings=?1 WHERE id=?2",
         {json{{"affiliate_apis", {{"bolcom", kBol}}}}.dump(), site});
    exec("INSERT INTO categories (site_id, name, slug) VALUES (?1, 'Tents', 'tents')", {site});
    // This query has no site filter and relies on a single category existing, so it must run
    // before the second site gets its own.
    category = query("SELECT id FROM categories")[0]["id"];
    other = make_site("Other");
    exec("INSERT INTO categories (site_id, name, slug) VALUES (?1, 'X', 'x')", {other});
    other_category = query("SELECT id FROM categories WHERE site_id=?1", {other})[0]["id"];
  }
  // Returns the result object on success and the error text on refusal, so callers check
  // is_object() before reading fields.
  json import(const json& briefs, json provider = nullptr) {
    return call("affiliate_create_briefs",
                {{"siteId", site}, {"provider", provider}, {"briefs", briefs}})
        .value;
  }
  std::int64_t count(const char* table) {
    // A table name cannot be a bound parameter in SQL, so it is joined into the text; the callers
    // pass literals.
    return query(std::string("SELECT COUNT(*) AS n FROM ") + table)[0]["n"];
  }
  std::int64_t site = 0, other = 0, category = 0, other_category = 0;
};

TEST_F(ImportBriefsTest, EveryRefusalNamesItsBriefAndWritesNothing) {
  const std::string url_2000 = "https://x.example/" + repeat("a", 2000 - 18);
  struct Case {
    json briefs;
    std::string error;  // "" = accepted
  };
  std::vector<json> fifty(50, brief()), fifty_one(51, brief());
  // Most limits are tested on both sides, and lengths are counted in characters: 500 times "é"
  // passes as a title although it is 1000 bytes, while 501 times "a" does not. A URL needs a
  // lower-case http or https scheme and something after it, and the no-break space counts as white
  // space. Numbers are positions starting at 1, and a product is named by its trimmed title, so "
  // Mat " appears as 'Mat'.
  const std::vector<Case> cases = {
      {json::array(), "Add at least one brief."},
      {fifty_one, "At most 50 briefs per import."},
      {fifty, ""},
      {{brief(), brief(), brief({{"focus_keyword", " "}})}, "Brief 3: focus keyword is required."},
      {{brief({{"title", nullptr}})}, "Brief 1: title is required."},
      {{brief({{"title", repeat("é", 500)}})}, ""},
      {{brief({{"title", repeat("a", 501)}})}, "Brief 1: title or focus keyword too long."},
      {{brief({{"focus_keyword", repeat("k", 256)}})}, "Brief 1: title or focus keyword too long."},
      {{brief({{"secondary_keywords",
                [] {
                  // The blank entry is dropped before counting, so these 21 entries are 20
                  // keywords and pass.
                  json k = json::array({" "});
                  for (int i = 0; i < 20; ++i) k.push_back("kw " + std::to_string(i));
                  return k;
                }()}})},
       ""},
      {{brief({{"secondary_keywords",
                [] {
                  json k = json::array();
                  // All 21 entries hold text, one over the limit.
                  for (int i = 0; i < 21; ++i) k.push_back("kw " + std::to_string(i));
                  return k;
                }()}})},
       "Brief 1: at most 20 secondary keywords of 255 characters."},
      {{brief({{"secondary_keywords", {repeat("s", 256)}}})},
       "Brief 1: at most 20 secondary keywords of 255 characters."},
      {{brief({{"products", json::array()}})}, "Brief 1: add at least one product."},
      {{brief({{"products", "tent"}})}, "Brief 1: add at least one product."},
      {{brief({{"products", {product({{"ean", repeat("1", 51)}})}}})},
       "Brief 1: every product needs an EAN (max 50 characters)."},
      {{brief({{"products", {product({{"ean", 8710000000001}})}}})}, ""},
      {{brief({{"products", {product({{"title", ""}})}}})},
       "Brief 1: every product needs a title."},
      {{brief({{"products", {product({{"url", "http://ab"}})}}})}, ""},
      {{brief({{"products", {product({{"url", "https://a"}})}}})}, ""},
      {{brief({{"products", {product({{"url", "http://a"}})}}})},
       "Brief 1: product 'Tent Alpha' needs a valid URL."},
      {{brief({{"products", {product({{"url", "https://"}})}}})},
       "Brief 1: product 'Tent Alpha' needs a valid URL."},
      {{brief({{"products", {product({{"url", "HTTPS://shop.example/a"}})}}})},
       "Brief 1: product 'Tent Alpha' needs a valid URL."},
      {{brief({{"products", {product({{"url", "ftp://shop.example/a"}})}}})},
       "Brief 1: product 'Tent Alpha' needs a valid URL."},
      {{brief({{"products", {product({{"url", "https://shop.example/a\u00a0b"}})}}})},
       "Brief 1: product 'Tent Alpha' needs a valid URL."},
      {{brief({{"products", {product({{"url", url_2000}})}}})}, ""},
      {{brief({{"products", {product({{"url", url_2000 + "a"}, {"title", " Mat "}})}}})},
       "Brief 1: product 'Mat' needs a valid URL."},
      {{brief({{"blog_category_id", "12abc"}})}, "Brief 1: invalid blog category."},
      {{brief({{"blog_category_id", other_category}})},
       "Brief 1: blog category does not exist for this site."},
      {{brief({{"blog_category_id", std::to_string(category)}})}, ""},
      {{brief({{"writing_instructions", repeat("ü", 2000)}})}, ""},
      {{brief({{"writing_instructions", repeat("w", 2001)}})},
       "Brief 1: writing instructions too long (max 2000)."},
  };
  for (const Case& c : cases) {
    // Accepted cases have no error text to show, so the start of their input names them instead.
    SCOPED_TRACE(c.error.empty() ? c.briefs.dump().substr(0, 120) : c.error);
    // The tables are emptied for each case because the counts below cover the whole table, not the
    // rows of one import.
    exec("DELETE FROM briefs");
    exec("DELETE FROM keyword_registry");
    const int before = events();
    auto a = call("affiliate_create_briefs", {{"siteId", site}, {"briefs", c.briefs}});
    if (c.error.empty()) {
      ASSERT_TRUE(a.ok) << a.value.dump();
      EXPECT_EQ(a.value["created"], c.briefs.size());
      EXPECT_EQ(count("briefs"), static_cast<std::int64_t>(c.briefs.size()));
      // One event is sent for the whole import, also when it creates 50 briefs.
      EXPECT_EQ(events(), before + 1);
    } else {
      EXPECT_EQ(a.value, c.error);
      // In the case where the third brief is at fault, the two good ones before it must not be
      // stored either, so an import is written whole or not at all.
      EXPECT_EQ(count("briefs"), 0);
      EXPECT_EQ(count("keyword_registry"), 0);
      EXPECT_EQ(events(), before);
    }
  }
}

TEST_F(ImportBriefsTest, TheProviderMustBeConfiguredBeforeAnyBriefIsLookedAt) {
  const char* no_creds = "No credentials configured for this provider.";
  // An empty list would give "Add at least one brief." if briefs were checked first, so this text
  // proves the order. The second call shows that provider keys are matched with their case.
  EXPECT_EQ(import(json::array(), "awin"), no_creds);
  EXPECT_EQ(import(json::array(), "Bolcom"), no_creds);
  EXPECT_EQ(call("affiliate_create_briefs", {{"siteId", 999}, {"briefs", json::array()}}).value,
            "Site not found.");
  // An empty provider takes the masterfeed, else bolcom, which lacks its secret here.
  exec("UPDATE sites SET settings=?1 WHERE id=?2",
       {json{{"affiliate_apis", {{"bolcom", {{"client_id", "id"}}}}}}.dump(), site});
  EXPECT_EQ(import(json::array({brief()}), ""), no_creds);
  // Bolcom still lacks its secret, so the import can succeed only if the masterfeed provider is
  // taken in its place.
  exec("UPDATE sites SET settings=?1 WHERE id=?2",
       {json{{"affiliate_apis",
              {{"bolcom", {{"client_id", "id"}}},
               {"impact", {{"account_sid", "a"}, {"auth_token", "t"}}}}},
             {"masterfeed_provider", "impact"}}
            .dump(),
        site});
  json r = import(json::array({brief()}), "");
  ASSERT_TRUE(r.is_object()) << r.dump();
  // The column holds JSON as text, so it has to be parsed before a field can be read.
  EXPECT_EQ(json::parse(query("SELECT brief_content FROM briefs")[0]["brief_content"]
                            .get<std::string>())["masterfeed_provider"],
            "impact");
}

TEST_F(ImportBriefsTest, TheBriefContentRowAndKeywordsAreWrittenAsImported) {
  make_brief(site, {{"focus_keyword", "tent x"}});
  // This keyword equals the focus keyword "Best Tents" once that is lower-cased, so the import
  // meets a keyword that is already registered for the site.
  exec(
      "INSERT INTO keyword_registry (site_id, keyword, type, brief_id) VALUES (?1, 'best tents', "
      "'focus', 999)",
      {site});
  json links = {{"8710000000001", {{"amazon", {{"price", 21}, {"url", "https://a"}}}}}};
  // The values are untidy on purpose. Text is trimmed, the number 2024 becomes a keyword, and the
  // empty and null keywords are dropped. "4,5" is read as 4.5 and "19,99 euro" as 19.99, while -1,
  // "abc" and true give no price.
  json first = brief({{"title", " Best tents 2025 "},
                      {"secondary_keywords", {" Camping Tent ", 2024, "", nullptr}},
                      {"blog_category_id", category},
                      {"writing_instructions", " Be brief "},
                      {"affiliate_links", links},
                      {"products",
                       {product({{"brand", " Acme "},
                                 {"provider", "bolcom"},
                                 {"rating", "4,5"},
                                 {"rating_count", 12},
                                 {"image_url", "https://img/a.jpg"},
                                 {"currency", "EURO-DOLLARS-X"}}),
                        product({{"ean", 42},
                                 {"title", "Tent Beta"},
                                 {"price", "19,99 euro"},
                                 {"currency", nullptr},
                                 {"url", "  https://shop.example/beta  "}}),
                        product({{"title", "Tent Gamma"}, {"price", -1}}),
                        product({{"title", "Tent Delta"}, {"price", "abc"}}),
                        product({{"title", "Tent Eps"}, {"price", true}})}}});
  // Links must be an object. An array here and null in the third brief are both replaced with an
  // empty object instead of being refused.
  json second = brief({{"affiliate_links", json::array({1})}});
  second.erase("focus_keyword");
  // The capitals outside ASCII check that keywords are lower-cased as Unicode: the registry must
  // hold "slaapzak äö".
  second["focus_keyword"] = "Slaapzak ÄÖ";
  json r = import({first, second, brief({{"affiliate_links", nullptr}})});
  ASSERT_TRUE(r.is_object()) << r.dump();
  EXPECT_EQ(r["created"], 3);
  ASSERT_EQ(r["ids"].size(), 3u);
  const std::int64_t id = r["ids"][0];

  auto row = query("SELECT * FROM briefs WHERE id=?1", {id})[0];
  EXPECT_EQ(row["title"], "Best tents 2025");
  EXPECT_EQ(row["focus_keyword"], "Best Tents");
  EXPECT_EQ(row["secondary_keywords"], R"(["Camping Tent","2024"])");
  EXPECT_EQ(row["article_type"], "product");
  EXPECT_EQ(row["content_intent"], "commercial");
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["topic_id"], nullptr);
  EXPECT_TRUE(row["scheduled_at"].is_string());  // the publish schedule ran
  // The currency is cut to 10 characters, EURO-DOLLA. Price and rating_count are stored as
  // floating-point numbers, so 20 is written as 20.0, and the description is gone.
  const std::string product_a =
      R"({"brand":"Acme","currency":"EURO-DOLLA","ean":"8710000000001","image_url":"https://img/a.jpg",)"
      R"("price":20.0,"provider":"bolcom","rating":4.5,"rating_count":12.0,"title":"Tent Alpha",)"
      R"("url":"https://shop.example/alpha"})";
  // A missing price or currency is written as null, but brand, rating and the other optional
  // fields are left out when they were not given.
  const std::string products =
      "[" + product_a +
      R"(,{"currency":null,"ean":"42","price":19.99,"title":"Tent Beta","url":"https://shop.example/beta"})"
      R"(,{"currency":"EUR","ean":"8710000000001","price":null,"title":"Tent Gamma","url":"https://shop.example/alpha"})"
      R"(,{"currency":"EUR","ean":"8710000000001","price":null,"title":"Tent Delta","url":"https://shop.example/alpha"})"
      R"(,{"currency":"EUR","ean":"8710000000001","price":null,"title":"Tent Eps","url":"https://shop.example/alpha"}])";
  // The whole text is compared, so key order and number form count too. The same products are
  // stored under two keys, and the affiliate links pass through unchanged: their price stays 21,
  // not 21.0.
  EXPECT_EQ(row["brief_content"],
            R"({"affiliate_links":{"8710000000001":{"amazon":{"price":21,"url":"https://a"}}},)"
            R"("blog_category_id":)" +
                std::to_string(category) + R"(,"bol_products":)" + products +
                R"(,"masterfeed_provider":"bolcom","product_names":["Tent Alpha","Tent Beta",)"
                R"("Tent Gamma","Tent Delta","Tent Eps"],"products":)" +
                products +
                R"(,"search_intent":"commercial","source":"affiliate_import",)"
                R"("writing_instructions":"Be brief"})");
  for (int i : {1, 2}) {
    json content = json::parse(query("SELECT brief_content FROM briefs WHERE id=?1",
                                     {r["ids"][i].get<std::int64_t>()})[0]["brief_content"]
                                   .get<std::string>());
    EXPECT_EQ(content["affiliate_links"], json::object());
    EXPECT_EQ(content["blog_category_id"], nullptr);
    EXPECT_EQ(content["writing_instructions"], nullptr);
    // The nine keys are present even when a value was not given, so a reader finds null instead of
    // a missing key.
    EXPECT_EQ(content.size(), 9u);
  }

  // Ordering by id gives the order of insertion, which the checks by index below depend on.
  auto keywords = query(
      "SELECT keyword, type, brief_id FROM keyword_registry WHERE site_id=?1 ORDER BY id", {site});
  // One row was there before; the import adds two secondary keywords and one focus keyword. "Best
  // Tents", used by the first and the third brief, adds none.
  ASSERT_EQ(keywords.size(), 4u);
  EXPECT_EQ(keywords[0]["brief_id"], 999);  // an existing row is left in place
  EXPECT_EQ(keywords[1],
            json({{"brief_id", id}, {"keyword", "camping tent"}, {"type", "secondary"}}));
  EXPECT_EQ(keywords[2], json({{"brief_id", id}, {"keyword", "2024"}, {"type", "secondary"}}));
  EXPECT_EQ(keywords[3],
            json({{"brief_id", r["ids"][1]}, {"keyword", "slaapzak äö"}, {"type", "focus"}}));
  // Three briefs make one event, and the rows prepared at the start of the test make none.
  EXPECT_EQ(events(), 1);
}

}  // namespace import_briefs_test
