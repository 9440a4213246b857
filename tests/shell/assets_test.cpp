// The embedded front-end table: look-up with its fall-backs, content types and Brotli streams.
#include "shell/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace assets = shell::assets;

namespace {

// Compresses in one call. The size variable goes in as the capacity of the buffer and comes back
// as the number of bytes written, so the string is cut to it afterwards.
std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table shaped like the generated one (sorted by path).
class TableFixture {
 public:
  // Sorting comes first because the table is expected in path order. The entries are made in a
  // second loop, once packed_ has stopped growing: they hold raw pointers into its strings, and a
  // reallocation could leave those dangling.
  explicit TableFixture(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    for (auto& [path, data] : files) {
      paths_.push_back(path);
      packed_.push_back(brotli(data));
    }
    for (std::size_t i = 0; i < paths_.size(); ++i)
      entries_.push_back({paths_[i], reinterpret_cast<const unsigned char*>(packed_[i].data()),
                          packed_[i].size(), files[i].second.size()});
    // The table points into entries_, so it is valid only as long as this object, and a copied
    // fixture would still refer to the entries of its source.
    table_ = {entries_.data(), entries_.size()};
  }
  const assets::Table& table() const { return table_; }

 private:
  std::vector<std::string> paths_, packed_;
  std::vector<assets::Entry> entries_;
  assets::Table table_;
};

const std::string kPage = "<!doctype html><html lang=\"nl\"><div id=\"root\"></div></html>";

// Returned as a temporary, so the fixture is built directly in the caller's variable and its
// internal pointers stay right. The set has one file for each look-up route: exact name, added
// .html, folder index and a non-ASCII path.
TableFixture sample() {
  return TableFixture({{"/index.html", kPage},
                       {"/assets/index-DkRCbdy2.js", "console.log(1)"},
                       {"/assets/index-BvnuJ17T.css", "body{}"},
                       {"/logo.png", "\x89PNG\r\n\x1a\n...."},
                       {"/docs.html", "<html>docs</html>"},
                       {"/guide/index.html", "<html>guide</html>"},
                       {"/n\xC3\xA9.txt", "accent"}});
}

}  // namespace

TEST(AssetsTest, RequestPathsAndFallBacks) {
  auto t = sample();
  struct Case {
    const char* request;
    const char* key;
  };
  // The table shows the fall-backs: the path as asked, then with .html added, then as a folder
  // holding index.html, and finally the page. "/docs" therefore finds "/docs.html" and "/guide"
  // finds "/guide/index.html", while "/settings" matches nothing and gets the page.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-DkRCbdy2.js", "/assets/index-DkRCbdy2.js"},
      {"/assets/index-DkRCbdy2.js/", "/assets/index-DkRCbdy2.js"},  // one trailing slash removed
      {"/logo%2Epng", "/logo.png"},                                 // percent-encoded dot
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/settings", "/index.html"},    // unknown: the page
      {"/INDEX.HTML", "/index.html"},  // no case folding: falls back to the page
      {"/assets/index-dkrcbdy2.js", "/index.html"},
      {"/n%C3%A9.txt", "/n\xC3\xA9.txt"},
      {"/n%E9.txt", "/index.html"},  // not UTF-8: a replacement character, not found
      {"/index.html?x=1", "/index.html"},
  };
  for (const auto& c : cases) {
    auto a = assets::serve(t.table(), c.request);
    ASSERT_TRUE(a) << c.request;
    // The path in the answer is the entry that was served, not the one requested; the caching rule
    // tested below depends on that.
    EXPECT_EQ(a->path, c.key) << c.request;
  }
  EXPECT_EQ(assets::serve(t.table(), "/")->bytes, kPage);
  // get() is the exact look-up without fall-backs, and it returns the unpacked bytes.
  EXPECT_EQ(assets::get(t.table(), "/assets/index-BvnuJ17T.css"), "body{}");
  EXPECT_FALSE(assets::get(t.table(), "/assets/index-BvnuJ17T"));  // no prefix matching
  EXPECT_FALSE(assets::get(t.table(), "index.html"));              // keys start with "/"
}

// The last fall-back needs "/index.html" in the table. Without it an unknown path gives no answer,
// while a file that is present is still served.
TEST(AssetsTest, WithoutThePageNothingAnswers) {
  TableFixture t(std::vector<std::pair<std::string, std::string>>{{"/app.js", "x"}});
  EXPECT_FALSE(assets::serve(t.table(), "/"));
  EXPECT_FALSE(assets::serve(t.table(), "/missing"));
  EXPECT_TRUE(assets::serve(t.table(), "/app.js"));
  EXPECT_FALSE(assets::serve(assets::Table{}, "/"));
}

TEST(AssetsTest, ContentTypes) {
  struct Case {
    const char* path;
    std::string bytes;
    const char* type;
  };
  // The extension is compared without regard to case and settles the type even with empty bytes.
  // Only the paths without a known extension look at the content, where white space before the
  // doctype is skipped and unrecognised bytes become a plain octet stream.
  const Case cases[] = {
      {"/index.html", "", "text/html; charset=utf-8"},
      {"/assets/index-x.js", "", "text/javascript; charset=utf-8"},
      {"/assets/index-x.css", "", "text/css; charset=utf-8"},
      {"/logo.png", "", "image/png"},
      {"/assets/f.woff", "", "font/woff"},
      {"/assets/f.woff2", "", "font/woff2"},
      {"/LOGO.PNG", "", "image/png"},
      {"/icon.svg", "", "image/svg+xml"},
      // No known extension: the bytes decide.
      {"/blob", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"/blob", "wOF2....", "font/woff2"},
      {"/blob", "wOFF....", "font/woff"},
      {"/blob", "\n  <!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {"/blob", "plain", "application/octet-stream"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(assets::content_type(c.path, c.bytes), c.type) << c.path << " " << c.bytes;
  auto t = sample();
  EXPECT_TRUE(assets::serve(t.table(), "/")->is_html());
  EXPECT_FALSE(assets::serve(t.table(), "/logo.png")->is_html());
}

TEST(AssetsTest, OnlyHashedFilesAreKeptForGood) {
  auto t = sample();
  // A hashed name changes with its content, so such a file may be cached for a year. The page
  // keeps its name while the files it refers to change, so it has to be checked again each time.
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/index-DkRCbdy2.js", "public, max-age=31536000, immutable"},
      {"/assets/index-BvnuJ17T.css", "public, max-age=31536000, immutable"},
      {"/", "no-cache"},
      {"/logo.png", "no-cache"},
      {"/assets/gone-12345678.js", "no-cache"},  // answered by the page, which may change
  };
  for (const auto& [request, policy] : cases)
    EXPECT_EQ(assets::serve(t.table(), request)->cache_control(), policy) << request;
}

TEST(AssetsTest, BrotliRoundTripAndDamagedStreams) {
  std::string big;
  // The step 7919 leaves 15 modulo 26, so the text runs a, p, e and so on through all 26 letters
  // and then repeats. The result packs very small, which makes the unpacked size far larger than
  // the input. The largest product, about 1.58 billion, still fits in an int.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + (i * 7919) % 26);
  for (const std::string& data : {std::string(), std::string("x"), big}) {
    auto packed = brotli(data);
    // Empty data must come back as an empty string, which is different from the missing value
    // given for damage.
    EXPECT_EQ(assets::decompress(packed), data);
    // A cut-off stream is damaged and gives nothing.
    if (packed.size() > 2) {
      // Streams of one or two bytes are left out, since half of them would be at most a single
      // byte.
      EXPECT_FALSE(assets::decompress(packed.substr(0, packed.size() / 2)));
    }
  }
  EXPECT_FALSE(assets::decompress("not brotli at all"));
  // Trailing bytes after a complete stream are damage too.
  EXPECT_FALSE(assets::decompress(brotli("abc") + "zz"));

  // A damaged entry behaves like a missing file: the page answers instead.
  std::string page = brotli("<html></html>");
  const std::string bad = "\xff\xff\xff";
  // The fields are path, packed bytes, packed size and unpacked size; 13 is the length of
  // "<html></html>". The entries are listed in path order, like the generated table.
  const assets::Entry entries[] = {
      {"/bad.js", reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), 10},
      {"/index.html", reinterpret_cast<const unsigned char*>(page.data()), page.size(), 13},
  };
  assets::Table table{entries, 2};
  EXPECT_FALSE(assets::get(table, "/bad.js"));
  EXPECT_EQ(assets::serve(table, "/bad.js")->path, "/index.html");
}

// The table built from the front-end: the page and everything it refers to are in it.
TEST(AssetsTest, EmbeddedFrontEndIsComplete) {
  const auto& table = assets::embedded();
  if (table.count == 0) GTEST_SKIP() << "built without a front-end (ui/dist missing)";
  // The strict comparison rules out duplicate paths as well as a wrong order.
  for (std::size_t i = 1; i < table.count; ++i)
    EXPECT_LT(table.entries[i - 1].path, table.entries[i].path);
  auto page = assets::get(table, "/index.html");
  ASSERT_TRUE(page);
  std::set<std::string> refs;
  // The named raw-string delimiter is needed because the pattern itself contains a closing
  // parenthesis followed by a quote. Only references starting with "/" are collected, so external
  // addresses are not looked up.
  std::regex ref(R"re((?:src|href)="(/[^"]+)")re");
  for (std::sregex_iterator it(page->begin(), page->end(), ref), end; it != end; ++it)
    refs.insert((*it)[1]);
  std::string css_path;
  for (const auto& r : refs) {
    EXPECT_TRUE(assets::get(table, r)) << "the page refers to " << r;
    if (r.ends_with(".css")) css_path = r;
  }
  if (!css_path.empty()) {
    auto css = assets::get(table, css_path);
    // Matches unquoted, root-relative url(...) references.
    std::regex url(R"re(url\((/[^)]+)\))re");
    for (std::sregex_iterator it(css->begin(), css->end(), url), end; it != end; ++it) {
      std::string font = (*it)[1];
      auto bytes = assets::get(table, font);
      ASSERT_TRUE(bytes) << "the style sheet refers to " << font;
      // Whatever does not end in .woff2 is expected to be WOFF, so a style sheet that starts to
      // refer to an image would fail here and need its own case.
      std::string want = font.ends_with(".woff2") ? "wOF2" : "wOFF";
      EXPECT_EQ(bytes->substr(0, 4), want) << font;
    }
  }
  for (std::size_t i = 0; i < table.count; ++i) {
    std::string path(table.entries[i].path);
    auto bytes = assets::get(table, path);
    ASSERT_TRUE(bytes) << path;
    // Unpacks each entry in full, so a damaged stream or a wrong recorded size shows up here.
    EXPECT_EQ(bytes->size(), table.entries[i].original_size) << path;
    if (path.ends_with(".png")) {
      EXPECT_EQ(bytes->substr(0, 8), "\x89PNG\r\n\x1a\n") << path;
    }
  }
}
