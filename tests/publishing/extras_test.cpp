#include "publishing/extras.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/time.h"
#include "support/fixture.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

struct ZipEntry {
  std::string name;
  std::string bytes;
  zip_uint16_t method = 0;
  std::uint32_t attributes = 0;
  std::uint8_t opsys = 0;
  time_t mtime = 0;
};

std::vector<ZipEntry> read_zip(const fs::path& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr) << path;
  std::vector<ZipEntry> out;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    ZipEntry e{st.name, std::string(st.size, '\0'), st.comp_method};
    zip_file_get_external_attributes(za, i, 0, &e.opsys, &e.attributes);
    e.mtime = st.mtime;
    zip_file_t* f = zip_fopen_index(za, i, 0);
    zip_fread(f, e.bytes.data(), st.size);
    zip_fclose(f);
    out.push_back(std::move(e));
  }
  zip_close(za);
  return out;
}

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* kBom = "\xEF\xBB\xBF";
const std::string kHeader =
    std::string(kBom) +
    "id,file,title,slug,meta_title,meta_description,focus_keyword,secondary_keywords,status,"
    "rating,cluster,category,article_type,content_intent,published_at,wordpress_url\n";

class ExportTest : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fs::create_directories(downloads());
    clock_ = std::make_shared<platform::time::FixedClock>(
        *platform::time::parse_rfc3339("2026-01-02T03:04:59Z"));
    platform::time::set_clock(clock_);
  }
  void TearDown() override {
    platform::time::set_clock(nullptr);
    StoreTest::TearDown();
  }
  fs::path downloads() { return home_.path() / "Downloads"; }
  std::shared_ptr<platform::time::FixedClock> clock_;
};

TEST_F(ExportTest, ArchiveHoldsAPagePerArticleAndTheIndex) {
  auto site = make_site("Mijn Café!");
  auto other = make_site("Other");
  exec("INSERT INTO categories (site_id, name, slug) VALUES (?1,'Kamperen','kamperen')", {site});
  exec("INSERT INTO topics (site_id, name) VALUES (?1,'T')", {site});
  exec("INSERT INTO clusters (topic_id, site_id, name, slug) VALUES (1,?1,'Tenten','tenten')",
       {site});
  exec(
      "INSERT INTO articles (site_id, cluster_id, category_id, title, slug, content, meta_title, "
      "meta_description, focus_keyword, secondary_keywords, status, quality_score, article_type, "
      "content_intent, published_at, wordpress_url) VALUES (?1,1,1,'Beste tenten','beste-tenten',"
      "'<p>Koop [INTERNAL_LINK:  best running shoes | running shoes] nu [INTERNAL_LINK: open</p>',"
      "'','Zeg \"ja\", nu','tenten','[\"a\",\"b\"]','published',87.5,'pillar','informational',"
      "'2026-01-02 03:04:05','https://x.test/b')",
      {site});
  exec(
      "INSERT INTO articles (site_id, title, slug, content, meta_title, secondary_keywords, "
      "status, "
      "quality_score) VALUES (?1,'Twee','','x','Meta twee','[]','draft',90.0)",
      {site});
  exec(
      "INSERT INTO articles (site_id, title, slug, content, secondary_keywords, quality_score) "
      "VALUES (?1,'Drie','../etc/x','','not json',NULL)",
      {site});
  exec("INSERT INTO articles (site_id, title, slug) VALUES (?1,'Elders','elders')", {other});

  json path = ok("export_site_zip", {{"siteId", site}});
  EXPECT_EQ(path, (downloads() / "quillory-mijn-cafe-20260102-0304.zip").string());
  auto entries = read_zip(path.get<std::string>());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "articles/beste-tenten-1.html");
  EXPECT_EQ(entries[1].name, "articles/-2.html");
  EXPECT_EQ(entries[2].name, "articles/..-etc-x-3.html");
  EXPECT_EQ(entries[3].name, "articles.csv");

  EXPECT_EQ(entries[0].bytes,
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Beste tenten</title>\n"
            "<meta name=\"description\" content=\"Zeg &quot;ja&quot;, nu\">\n"
            "<!-- focus keyword: tenten | status: published -->\n</head><body>\n"
            "<p>Koop <strong>best running shoes</strong> nu [INTERNAL_LINK: open</p>\n"
            "</body></html>\n");
  EXPECT_EQ(entries[1].bytes,
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Meta twee</title>\n"
            "<meta name=\"description\" content=\"\">\n"
            "<!-- focus keyword:  | status: draft -->\n</head><body>\nx\n</body></html>\n");
  EXPECT_EQ(entries[3].bytes,
            kHeader +
                "1,\"articles/beste-tenten-1.html\",\"Beste tenten\",\"beste-tenten\",\"\","
                "\"Zeg \"\"ja\"\", nu\",\"tenten\",\"a, b\",\"published\",87.5,\"Tenten\","
                "\"Kamperen\",\"pillar\",\"informational\",\"2026-01-02 03:04:05\","
                "\"https://x.test/b\"\n"
                "2,\"articles/-2.html\",\"Twee\",\"\",\"Meta twee\",\"\",\"\",\"\",\"draft\",90,"
                "\"\",\"\",\"informational\",\"informational\",\"\",\"\"\n"
                "3,\"articles/..-etc-x-3.html\",\"Drie\",\"../etc/x\",\"\",\"\",\"\",\"\","
                "\"draft\",,\"\",\"\",\"informational\",\"informational\",\"\",\"\"\n");
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    EXPECT_EQ(e.opsys, ZIP_OPSYS_UNIX) << e.name;
    EXPECT_EQ(e.attributes, 0100644u << 16) << e.name;
    struct tm t {};
    localtime_r(&e.mtime, &t);
    EXPECT_EQ(t.tm_year + 1900, 1980) << e.name;
    EXPECT_EQ(t.tm_mon * 100 + t.tm_mday * 10 + t.tm_hour + t.tm_min, 10) << e.name;
  }

  // A second export within the minute replaces the first; no temporary file stays behind.
  exec("DELETE FROM articles WHERE site_id=?1", {site});
  EXPECT_EQ(ok("export_site_zip", {{"siteId", site}}), path);
  entries = read_zip(path.get<std::string>());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, kHeader);
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 1);
}

TEST_F(ExportTest, UnknownSiteAndMissingFolders) {
  json path = ok("export_site_zip", {{"siteId", 404}});
  EXPECT_EQ(path, (downloads() / "quillory--20260102-0304.zip").string());
  EXPECT_EQ(read_zip(path.get<std::string>()).at(0).bytes, kHeader);

  fs::remove_all(downloads());
  EXPECT_FALSE(fails("export_site_zip", {{"siteId", 404}}).empty());
  EXPECT_FALSE(fails("integration_download", {{"kind", "shopify"}}).empty());
  EXPECT_FALSE(fs::exists(downloads()));

  std::string home = std::getenv("HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(fails("export_site_zip", {{"siteId", 404}}), "unknown path");
  EXPECT_EQ(fails("integration_download", {{"kind", "laravel"}}), "unknown path");
  ::setenv("HOME", home.c_str(), 1);
}

TEST_F(ExportTest, PackagesAreWrittenAsEmbedded) {
  struct Case {
    const char* kind;
    const char* file;
    const char* main_entry;
  };
  for (const Case& c :
       {Case{"wordpress", "quillory-wordpress-plugin-2.4.0.zip", "quillory/quillory.php"},
        Case{"laravel", "quillory-laravel-package-1.1.0.zip", "article-inbox/composer.json"},
        Case{"shopify", "quillory-shopify-bundle-1.0.0.zip",
             "plugin-shopify-quillory/snippets/ql-related-cluster.liquid"}}) {
    for (int twice = 0; twice < 2; ++twice) {
      json path = ok("integration_download", {{"kind", c.kind}});
      EXPECT_EQ(path, (downloads() / c.file).string());
      EXPECT_EQ(file_bytes(path.get<std::string>()), extras::package(c.kind)->bytes);
    }
    bool found = false;
    for (const auto& e : read_zip(downloads() / c.file)) {
      found = found || e.name == c.main_entry;
      EXPECT_NE(e.name.back(), '/') << "no directory entries";
    }
    EXPECT_TRUE(found) << c.main_entry;
  }
  for (const char* kind : {"WordPress", "", "zip", "wordpress "})
    EXPECT_EQ(fails("integration_download", {{"kind", kind}}), "Unknown integration");
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 3);
}

}  // namespace
