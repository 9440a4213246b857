/*
 * Runs the site export and integration download commands against a temporary home folder, then
 * reads the written zip files back and compares names, bytes and metadata. The fixture freezes the
 * clock and fixes the downloads folder, so the tests can state archive names exactly. Entries come
 * back through read_zip; where texts try to break out of their place in a page, parse_page parses
 * the entry with Gumbo, so the check rests on what a parser sees and not on a text search. The
 * last test needs no store: it calls the marker renderer directly and holds it against a regular
 * expression.
 */
#include "publishing/extras.h"

#include <gtest/gtest.h>
#include <gumbo.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <sstream>

#include "html/sanitize.h"
#include "platform/regex.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "support/fixture.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The first three members keep this order because read_zip fills them by position; the others are
// set afterwards.
struct ZipEntry {
  std::string name;
  std::string bytes;
  zip_uint16_t method = 0;
  std::uint32_t attributes = 0;
  std::uint8_t opsys = 0;
  time_t mtime = 0;
};

// Returns the entries in archive order, which the tests rely on when they index them. A failed
// open gives an empty list, so a caller must assert the size before it takes an element.
std::vector<ZipEntry> read_zip(const fs::path& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning a
  // vector cannot do. The explicit return below handles the null handle instead.
  EXPECT_NE(za, nullptr) << path;
  std::vector<ZipEntry> out;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    // The name is copied because libzip owns the memory st.name points to and frees it with the
    // archive. The bytes are sized to the uncompressed length first, since zip_fread writes
    // straight into that buffer.
    ZipEntry e{st.name, std::string(st.size, '\0'), st.comp_method};
    // The attributes can only be read together with the system that wrote them: for Unix the file
    // mode sits in the upper 16 bits.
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

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string, so a comparison with a real package still fails.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a browser would run or show of a page: its script elements and on* attributes, its
// comments, and the title and description it reads.
struct Parsed {
  int scripts = 0;
  int event_attributes = 0;
  std::vector<std::string> comments;
  std::string title;
  std::string description;
};

// Walks the tree with an explicit stack instead of recursion, so deep nesting costs heap and not
// call stack. Siblings are visited last to first: the counts do not depend on that, but several
// comments would be listed in reverse, and of two titles the earlier one in the page would be
// kept.
Parsed parse_page(const std::string& page) {
  Parsed p;
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  std::vector<const GumboNode*> stack{out->document};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_COMMENT) p.comments.emplace_back(node->v.text.text);
    // Stays null for text and comment nodes. Their part of Gumbo's union holds no children, so
    // reading v.element or v.document there would misread memory.
    const GumboVector* kids = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) kids = &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      const GumboElement& el = node->v.element;
      kids = &el.children;
      if (el.tag == GUMBO_TAG_SCRIPT) ++p.scripts;
      // An empty title element has no child at all, so the length is checked before the first
      // child is read as text.
      if (el.tag == GUMBO_TAG_TITLE && el.children.length == 1)
        p.title = static_cast<const GumboNode*>(el.children.data[0])->v.text.text;
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        // The prefix alone decides, so onerror counts and so does a made-up onfoo, while a bare
        // "on" is too short.
        std::string name = a->name;
        if (name.size() > 2 && (name[0] == 'o' || name[0] == 'O') &&
            (name[1] == 'n' || name[1] == 'N'))
          ++p.event_attributes;
        // Takes the content of whichever meta element has one. That is enough here because the
        // page's other meta element carries only a charset.
        if (el.tag == GUMBO_TAG_META && name == "content") p.description = a->value;
      }
    }
    if (kids)
      for (unsigned i = 0; i < kids->length; ++i)
        stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
  }
  // Frees the whole tree and needs the options used for parsing, which hold the matching
  // deallocator. Everything returned has been copied into std::string by now.
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return p;
}

// The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding. It stands once,
// before the column names.
const char* kBom = "\xEF\xBB\xBF";
// The sixteen column names are written without quotes, unlike the text cells below them. For a
// site without articles this string is the whole file.
const std::string kHeader =
    std::string(kBom) +
    "id,file,title,slug,meta_title,meta_description,focus_keyword,secondary_keywords,status,"
    "rating,cluster,category,article_type,content_intent,published_at,wordpress_url\n";

// Gives each test an empty downloads folder inside the fixture's home and a clock that stands
// still, so two exports in one test get the same archive name.
class ExportTest : public testsupport::StoreTest {
 protected:
  // The variable is cleared because a value from the developer's own session would send the
  // exports outside the test home.
  void SetUp() override {
    StoreTest::SetUp();
    ::unsetenv("XDG_DOWNLOAD_DIR");
    fs::create_directories(downloads());
    // The 59 seconds show that the time in an archive name is cut to the minute and not rounded:
    // 03:04:59 gives 20260102-0304.
    clock_ = std::make_shared<platform::time::FixedClock>(
        platform::time::parse_rfc3339("2026-01-02T03:04:59Z")->time_point());
    platform::time::set_clock(clock_);
  }
  void TearDown() override {
    // The clock is set globally, so it is taken out again here; otherwise it would outlast the
    // test that set it.
    platform::time::set_clock(nullptr);
    StoreTest::TearDown();
  }
  fs::path downloads() { return home_.path() / "Downloads"; }
  std::shared_ptr<platform::time::FixedClock> clock_;
};

// The three articles differ on purpose: one has every column filled, one has an empty slug and its
// own meta title, one has a slug with path parts, keywords that are not JSON and no score. The
// expected texts below depend on the ids 1, 2 and 3 that a fresh store hands out in insertion
// order.
TEST_F(ExportTest, ArchiveHoldsAPagePerArticleAndTheIndex) {
  auto site = make_site("Mijn Café!");
  // The second site has an article of its own, which must stay out of the archive: three pages and
  // the index make the four entries expected below.
  auto other = make_site("Other");
  exec("INSERT INTO categories (site_id, name, slug) VALUES (?1,'Kamperen','kamperen')", {site});
  exec("INSERT INTO topics (site_id, name) VALUES (?1,'T')", {site});
  exec("INSERT INTO clusters (topic_id, site_id, name, slug) VALUES (1,?1,'Tenten','tenten')",
       {site});
  // The first marker is complete and becomes its trimmed name in strong tags. The second has
  // neither a bar nor a closing bracket, so it must come through as plain text. The empty meta
  // title makes the page fall back to the article's title.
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
  // An entry is named by slug and id. An empty slug leaves "-2", and the slashes of ../etc/x turn
  // into dashes, so no entry name can climb out of the articles folder.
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
  // Text cells are quoted with inner quotes doubled, while numbers stand bare, so 90.0 is written
  // as 90 and a missing score leaves nothing between the commas. Keywords are joined as "a, b",
  // and a value that is not JSON gives an empty cell. The slug column keeps ../etc/x as stored;
  // only the file column has the changed name.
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
    // Octal 100644 is a regular file with mode rw-r--r--, shifted into the upper half where Unix
    // attributes keep it.
    EXPECT_EQ(e.attributes, 0100644u << 16) << e.name;
    // Zip times carry no zone and libzip turns them into local time, so they are taken apart with
    // localtime_r to give the same result in every zone.
    struct tm t {};
    localtime_r(&e.mtime, &t);
    EXPECT_EQ(t.tm_year + 1900, 1980) << e.name;
    // Only midnight on 1 January gives 10: the month counts from 0 and the day from 1, so 0 * 100
    // + 1 * 10 + 0 + 0 = 10, and any later month, day, hour or minute adds to it.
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

TEST_F(ExportTest, UnknownSiteWritesNothing) {
  EXPECT_EQ(fails("export_site_zip", {{"siteId", 404}}), "Site not found");
  EXPECT_TRUE(fs::is_empty(downloads()));
}

// An article whose HTML the sanitiser refuses (too complex to check: formatting a parser
// re-creates in every paragraph; larger than one check takes in) stops the export with a text that
// names it; no archive is left.
TEST_F(ExportTest, AnArticleTheSanitiserRefusesIsNamed) {
  // Each of the 500 elements gets its own attribute name because a parser keeps at most three
  // identical formatting elements to re-create. About 3,900 bytes of tags leave room for some
  // 12,000 paragraphs of 8 bytes, each reopening all 500: around six million elements from 100 kB.
  std::string complex = "<p>";
  for (int i = 0; i < 500; ++i) complex += "<b a" + std::to_string(i) + ">";
  complex += "x";
  while (complex.size() < 100'000) complex += "</p><p>x";
  // Flat markup that passes the limit by at most four bytes, so size is the only ground for
  // refusing it.
  std::string large;
  while (large.size() <= sanitize::kMaxArticleBytes) large += "<p>a";
  const struct {
    std::string content, error;
  } rows[] = {
      {complex,
       "The HTML of the article \"Zeg \"ja\"\" (id 2) is too complex to check safely, so the site "
       "was not exported. Simplify its deeply nested or repeated formatting and export again."},
      {large,
       "The HTML of the article \"Zeg \"ja\"\" (id 4) is larger than 6 MB, the most that can be "
       "checked safely at once, so the site was not exported. Shorten it and export again."},
  };
  int id = 0;
  // Each round uses two ids, first the article that can be exported and then the refused one,
  // which is why the messages name 2 and 4. With the good article first, the empty folder also
  // shows that a page accepted earlier leaves nothing behind.
  for (const auto& [content, error] : rows) {
    const auto site = make_site("S");
    exec(
        "INSERT INTO articles (id, site_id, title, slug, content) "
        "VALUES (?1, ?2, 'Fine', 'fine', '<p>x</p>')",
        {++id, site});
    exec(
        "INSERT INTO articles (id, site_id, title, slug, content) "
        "VALUES (?1, ?2, 'Zeg \"ja\"', 'z', ?3)",
        {++id, site, content});
    EXPECT_EQ(fails("export_site_zip", {{"siteId", site}}), error);
    EXPECT_TRUE(fs::is_empty(downloads()));
  }
}

// The export reads its own view beside the writer: a writer busy for the whole export does
// not hold it up, and what the writer has not committed is not in the archive.
TEST_F(ExportTest, ExportNeedsNotTheWritersLock) {
  const auto site = make_site("S");
  exec("INSERT INTO articles (site_id, title, slug) VALUES (?1,'t','a')", {site});
  // Declared before the lock so that it is destroyed after it. The destructor of a future from
  // std::async waits for its task; if the lock were still held then, an export that needed it
  // would hang the test for good.
  std::future<command::Answer> exported;
  auto lk = db_->lock();
  db::Transaction tx(lk);
  lk->run("INSERT INTO articles (site_id, title, slug) VALUES (?1,'uncommitted','b')", {site});
  exported = std::async(std::launch::async, [&] {
    return call("export_site_zip", {{"siteId", site}});
  });
  // The result is only stored here and asserted after the lock is released, so an export that did
  // wait for the writer can finish and the test fails instead of hanging.
  const auto status = exported.wait_for(std::chrono::seconds(120));
  tx.commit();
  lk.unlock();
  ASSERT_EQ(status, std::future_status::ready);
  command::Answer answer = exported.get();
  ASSERT_TRUE(answer.ok) << answer.value;
  auto entries = read_zip(answer.value.get<std::string>());
  // One page and the index: the row inserted in the open transaction is missing although it was
  // committed before the archive is read.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "articles/a-1.html");
}

TEST_F(ExportTest, DownloadsFolderIsFoundAndCreated) {
  const auto site = make_site("S");
  const std::string zip_name = "quillory-s-20260102-0304.zip";
  const std::string package = "quillory-shopify-bundle-1.0.0.zip";
  const fs::path xdg = home_.path() / "elsewhere" / "Downloads here";
  struct Case {
    const char* what;
    const char* xdg_download_dir;  // null: unset
    fs::path folder;
  };
  // An unset, empty or relative variable falls back to ~/Downloads; an absolute path is used as it
  // is, even when its parent is missing too. Both folders are removed first so that the command
  // has to create the one it picks.
  for (const Case& c :
       {Case{"missing ~/Downloads", nullptr, downloads()}, Case{"empty variable", "", downloads()},
        Case{"relative variable", "rel/dir", downloads()},
        Case{"missing XDG_DOWNLOAD_DIR", xdg.c_str(), xdg}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(downloads());
    fs::remove_all(xdg);
    if (c.xdg_download_dir)
      ::setenv("XDG_DOWNLOAD_DIR", c.xdg_download_dir, 1);
    else
      ::unsetenv("XDG_DOWNLOAD_DIR");
    EXPECT_EQ(ok("export_site_zip", {{"siteId", site}}), (c.folder / zip_name).string());
    EXPECT_EQ(read_zip(c.folder / zip_name).size(), 1u);
    // Removed again so that the download command must create the folder itself and not find the
    // one the export made.
    fs::remove_all(c.folder);
    EXPECT_EQ(ok("integration_download", {{"kind", "shopify"}}), (c.folder / package).string());
    EXPECT_EQ(file_bytes(c.folder / package), extras::package("shopify")->bytes);
  }
  // A relative value, had it been followed, would have created this folder in the working
  // directory of the test.
  EXPECT_FALSE(fs::exists("rel"));

  // The variable stands on its own; without it, there is no folder without a home.
  std::string home = std::getenv("HOME");
  ::unsetenv("HOME");
  ::setenv("XDG_DOWNLOAD_DIR", xdg.c_str(), 1);
  EXPECT_EQ(ok("integration_download", {{"kind", "shopify"}}), (xdg / package).string());
  ::unsetenv("XDG_DOWNLOAD_DIR");
  EXPECT_EQ(fails("export_site_zip", {{"siteId", site}}), "unknown path");
  EXPECT_EQ(fails("integration_download", {{"kind", "laravel"}}), "unknown path");
  ::setenv("HOME", home.c_str(), 1);

  // A file where the folder should be is the system's error, not a silent failure.
  fs::remove_all(downloads());
  // Puts a plain file where the folder belongs, so creating the folder has to fail.
  std::ofstream(downloads()) << "x";
  EXPECT_EQ(fails("integration_download", {{"kind", "shopify"}}),
            "Not a directory: " + downloads().string());
}

TEST_F(ExportTest, PlantedSymlinksAreNotFollowed) {
  const auto site = make_site("S");
  const fs::path outside = home_.path() / "outside.txt";
  std::ofstream(outside) << "keep";
  const fs::path package = downloads() / "quillory-laravel-package-1.1.0.zip";
  const fs::path archive = downloads() / "quillory-s-20260102-0304.zip";
  // Links are laid at both the final name and the same name with .part added. Writing through
  // either would change outside.txt.
  for (const fs::path& target : {package, archive}) {
    fs::create_symlink(outside, target);
    fs::path part = target;
    fs::create_symlink(outside, part += ".part");
  }
  EXPECT_EQ(ok("integration_download", {{"kind", "laravel"}}), package.string());
  EXPECT_EQ(ok("export_site_zip", {{"siteId", site}}), archive.string());

  // Compared inside EXPECT_TRUE so that a failure prints the sentence and not a whole archive.
  EXPECT_TRUE(file_bytes(outside) == "keep") << "the file the links point to was written";
  for (const fs::path& target : {package, archive}) EXPECT_FALSE(fs::is_symlink(target)) << target;
  EXPECT_EQ(file_bytes(package), extras::package("laravel")->bytes);
  EXPECT_EQ(read_zip(archive).size(), 1u);
}

TEST_F(ExportTest, HostileTextsLeaveNoLiveMarkup) {
  struct Case {
    const char* what;
    std::string title, meta_title, description, keyword, status, content;
  };
  // The first two rows try to leave the title, the attribute and the comment, which in HTML also
  // ends at --!>. In the third, replacing the marker swallows the quote that closes alt; the value
  // then ends at the next quote, and onerror, until then plain text, would become a real
  // attribute. So a check of the content before the markers are replaced would not be enough.
  const std::vector<Case> cases = {
      {"title closes its element", "A</title><script>alert(1)</script>", "",
       "x\" onmouseover=\"alert(2)", "kw --><script>alert(3)</script><!--", "draft", "<p>x</p>"},
      {"meta title, quotes and the other comment closer", "T",
       "M</title><img src=x onerror=alert(1)>", "it's a \"test\" & <b>more</b>",
       "kw --!><img src=x onerror=alert(2)>", "draft", "<p>[INTERNAL_LINK: a</p><p> | b]</p>"},
      {"a marker spanning markup opens an attribute", "T", "", "d", "--", "draft",
       "<img alt=\"[INTERNAL_LINK: a |x\"><span>] \" onerror=\"alert(1)\" y=\"</span>"
       "<i title=\"q\">z</i>"},
  };
  const auto site = make_site("S");
  for (const Case& c : cases)
    exec(
        "INSERT INTO articles (site_id, title, slug, content, meta_title, meta_description, "
        "focus_keyword, status) VALUES (?1,?2,'p',?3,?4,?5,?6,?7)",
        {site, c.title, c.content, c.meta_title, c.description, c.keyword, c.status});

  auto entries = read_zip(ok("export_site_zip", {{"siteId", site}}).get<std::string>());
  ASSERT_EQ(entries.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Articles are exported in insertion order with the index last, so entry i belongs to case i.
    Parsed page = parse_page(entries[i].bytes);
    EXPECT_EQ(page.scripts, 0);
    EXPECT_EQ(page.event_attributes, 0);
    // Each text reads back as it was written, as text.
    EXPECT_EQ(page.title, c.meta_title.empty() ? c.title : c.meta_title);
    EXPECT_EQ(page.description, c.description);
    ASSERT_EQ(page.comments.size(), 1u);
    // Two dashes could begin the end of a comment, so none may remain, not even for the keyword
    // that consists of just those.
    EXPECT_EQ(page.comments[0].find("--"), std::string::npos) << page.comments[0];
  }
  // A page of clean text is written as it was.
  EXPECT_NE(entries[1].bytes.find("<p><strong>a</p><p></strong></p>"), std::string::npos)
      << entries[1].bytes;
}

TEST_F(ExportTest, EntryNamesAreSafe) {
  using namespace std::string_literals;
  struct Case {
    std::string slug;
    std::string entry;  // before "-{id}.html"
  };
  // A run of characters outside the kept set becomes one dash: in "café <b>ü\x" the é, space and <
  // together give the first dash, and 200 NUL characters give a single one. Dots, underscores and
  // capitals stay, and the slug part is cut at 120 characters. The s suffix keeps the NUL inside
  // the literal.
  const std::vector<Case> cases = {
      {"a\0b/../c"s, "articles/a-b-..-c"},
      {std::string(5000, 'x'), "articles/" + std::string(120, 'x')},
      {std::string(200, '\0'), "articles/-"},
      {"café <b>ü\\x\t"s, "articles/caf-b-x-"},
      {"Keep_This.slug-1", "articles/Keep_This.slug-1"},
  };
  const auto site = make_site("S");
  for (const Case& c : cases)
    exec("INSERT INTO articles (site_id, title, slug) VALUES (?1,'t',?2)", {site, c.slug});
  auto entries = read_zip(ok("export_site_zip", {{"siteId", site}}).get<std::string>());
  ASSERT_EQ(entries.size(), cases.size() + 1);
  std::string csv = entries.back().bytes;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string expected = cases[i].entry + "-" + std::to_string(i + 1) + ".html";
    EXPECT_EQ(entries[i].name, expected);
    // The index must point at the entry by the very same name, in the cell right after the id.
    EXPECT_NE(csv.find(std::to_string(i + 1) + ",\"" + expected + "\""), std::string::npos)
        << expected;
  }
}

// A text cell that starts with =, +, - or @ gets a leading apostrophe, so a spreadsheet shows it
// as text. Only the first character counts: a=b stays as it is. The keywords are judged after
// joining, giving '=x, y with one apostrophe, and the score -3 is a number and stays bare.
TEST_F(ExportTest, CsvCellsNeverOpenAsFormulas) {
  const auto site = make_site("S");
  exec("INSERT INTO categories (site_id, name, slug) VALUES (?1,'@SUM(A1)','c')", {site});
  exec(
      "INSERT INTO articles (site_id, category_id, title, slug, meta_title, meta_description, "
      "focus_keyword, secondary_keywords, quality_score) VALUES (?1,1,'=HYPERLINK(\"x\")',"
      "'-s','+1','a=b','-10% off','[\"=x\",\"y\"]',-3)",
      {site});
  auto entries = read_zip(ok("export_site_zip", {{"siteId", site}}).get<std::string>());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].bytes,
            kHeader +
                "1,\"articles/-s-1.html\",\"'=HYPERLINK(\"\"x\"\")\",\"'-s\",\"'+1\","
                "\"a=b\",\"'-10% off\",\"'=x, y\",\"draft\",-3,\"\",\"'@SUM(A1)\","
                "\"informational\",\"informational\",\"\",\"\"\n");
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
    // The second round finds the file already there and must replace it with the same bytes under
    // the same name.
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
  // The kind has to match exactly; a capital letter or a trailing space is enough to be refused.
  for (const char* kind : {"WordPress", "", "zip", "wordpress "})
    EXPECT_EQ(fails("integration_download", {{"kind", kind}}), "Unknown integration");
  // One file for each kind: neither the repeated downloads nor the refused kinds added another.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 3);
}

// The markers are found by a plain scan; the pattern it stands for is the reference.
TEST(RenderMarkers, SameAsThePattern) {
  // The name needs at least one character, is trimmed of white space and may contain neither a bar
  // nor a closing bracket; all from the bar to the next closing bracket is dropped. So
  // "[INTERNAL_LINK:  c d  |e]" becomes "<strong>c d</strong>".
  const platform::regex::Regex pattern(R"(\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|[^\]]*\])");
  // ASSERT leaves only this lambda, so the loops below go on after a mismatch and report the later
  // ones too.
  auto check = [&](const std::string& text) {
    ASSERT_EQ(extras::render_markers(text), pattern.replace_all(text, "<strong>$1</strong>"))
        << text;
  };
  using namespace std::string_literals;
  // The edge cases follow from backtracking. With three spaces and no name, the pattern gives one
  // space back and takes it as the name, while "[INTERNAL_LINK:|b]" has nothing to give and stays
  // as it is. An opening bracket may be part of a name, so of two nested markers the outer one
  // wins and its name contains the start of the inner.
  for (const std::string& text :
       {"no marker"s, "[INTERNAL_LINK: a | b]"s, "[INTERNAL_LINK:a|b] [INTERNAL_LINK:  c d  |e]"s,
        "[INTERNAL_LINK:|b]"s, "[INTERNAL_LINK:   |b]"s, "[INTERNAL_LINK: a ] [INTERNAL_LINK: b|]"s,
        "[INTERNAL_LINK: a | b"s, "[INTERNAL_LINK: a [INTERNAL_LINK: b | c]"s,
        "[INTERNAL_LINK: a | [x | y] ]"s, "[internal_link: a | b]"s, "[INTERNAL_LINK a | b]"s,
        "[INTERNAL_LINK:\n\ta\r\n|\nb\n]"s,
        "[INTERNAL_LINK:\xC2\xA0"
        "caf\xC3\xA9\xE3\x80\x80|b]"s,
        "[INTERNAL_LINK:\xE2\x80\xA8|b]"s, "[INTERNAL_LINK: a | b] \xFF"s,
        "[INTERNAL_LINK: a\0b | c]"s, "[[INTERNAL_LINK: a | b]]"s}) {
    check(text);
  }
  // Every code point once as white space around a name and once as the whole name.
  for (char32_t c = 1; c < 0x3100; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string ch = platform::unicode::to_utf8(c);
    check("[INTERNAL_LINK:" + ch + "a" + ch + "|b]");
    check("[INTERNAL_LINK:" + ch + ch + "|b]");
  }
  // A fixed seed repeats the same texts on each run with a given standard library, so a mismatch
  // can be reproduced.
  std::mt19937 rng(42);
  // Mostly parts of markers, so that random joins often come close to a whole one. The last piece
  // is a three-byte character without its third byte, which tests text that is not valid UTF-8.
  const std::vector<std::string> pieces = {"[INTERNAL_LINK:",
                                           "[INTERNAL_LINK: ",
                                           "[INTERNAL_LINK",
                                           "|",
                                           "]",
                                           "[",
                                           " ",
                                           "\t",
                                           "\n",
                                           "a",
                                           "name",
                                           "\xC2\xA0",
                                           "\xE2\x80\x83",
                                           "\xC3\xA9",
                                           "<p>",
                                           "\xE2\x80"};
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    // The length is drawn once, in the initialiser, and runs from 0 to 24 pieces, so empty text is
    // tried as well.
    for (int k = std::uniform_int_distribution<int>(0, 24)(rng); k > 0; --k)
      text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    check(text);
  }
}

}  // namespace
