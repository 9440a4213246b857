/*
 * Checks the reading of CSV text into rows and the searching of a product list held in memory. The
 * same table of texts goes through parse_csv in one call and through a CsvReader in small pieces,
 * and both must give the same rows. The reader hands rows to its callback during feed, and finish
 * must follow the last piece to deliver a row that has no line end. The search tests build
 * numbered products with feed_of, change a few by index, and check totals and pages.
 */
#include "affiliate/feed.h"

#include <gtest/gtest.h>

using namespace affiliate;

namespace feed_test {

using Rows = std::vector<CsvRow>;

TEST(AffiliateCsv, Rows) {
  struct Case {
    std::string text;
    Rows rows;
  };
  // CR, LF and CRLF each end a row, and a line end at the very end adds no further row. An empty
  // text has no rows, but a lone line end gives one row with one empty field. A quote inside a
  // field that began without one is plain text, and an unclosed quote runs to the end.
  const Case cases[] = {
      {"a,\"b,c\",d", {{"a", "b,c", "d"}}},
      {"\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
      {"\"two\nlines\",x\r\n", {{"two\nlines", "x"}}},
      {"a,b\r\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"a\rb", {{"a"}, {"b"}}},
      {"\n", {{""}}},
      {"", {}},
      {"a\n\nb", {{"a"}, {""}, {"b"}}},
      {"ab\"c,d", {{"ab\"c", "d"}}},
      {"\"ab\"cd,e", {{"abcd", "e"}}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFid,name", {{"id", "name"}}},
      {"\"open, to the end\nx", {{"open, to the end\nx"}}},
      {"a,", {{"a", ""}}},
      {" a , b ", {{" a ", " b "}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_csv(c.text, ','), c.rows) << c.text;
    // Read as it would arrive from the network, in pieces cut at every place: the same rows.
    for (std::size_t piece = 1; piece <= 3; ++piece) {
      Rows rows;
      CsvReader reader(',', [&](CsvRow& row) {
        rows.push_back(row);
        return true;
      });
      // Pieces of one byte split CRLF, doubled quotes and the byte order mark between calls, so
      // the reader must carry its state over.
      for (std::size_t at = 0; at < c.text.size(); at += piece)
        reader.feed(std::string_view(c.text).substr(at, piece));
      reader.finish();
      EXPECT_EQ(rows, c.rows) << c.text << " in pieces of " << piece;
    }
  }
  EXPECT_EQ(parse_csv("a;b,c", ';'), (Rows{{"a", "b,c"}}));
}

// A row past the size limit is dropped whole, quotes and all, and reading goes on after it.
TEST(AffiliateCsv, OverlongRowsAreSkipped) {
  // The quoted row holds a line end and a comma that must not restart reading in its middle. The
  // row of 60 commas has less text than the limit, but its 61 empty fields exceed it, so fields
  // count towards the size as well.
  const std::string text =
      "a,b\n\"" + std::string(100, 'x') + "\n,\",y\n" + std::string(60, ',') + "\nc,d\n";
  Rows rows;
  CsvReader reader(
      ',',
      [&](CsvRow& row) {
        rows.push_back(row);
        return true;
      },
      64 + 2 * sizeof(std::string));
  reader.feed(text);
  reader.finish();
  EXPECT_EQ(rows, (Rows{{"a", "b"}, {"c", "d"}}));
}

std::vector<Product> feed_of(int n) {
  std::vector<Product> feed;
  for (int i = 1; i <= n; ++i) {
    Product p;
    p.title = "Tent " + std::to_string(i);
    p.currency = "EUR";
    p.provider = "awin";
    feed.push_back(p);
  }
  return feed;
}

// Matching ignores case and finds parts of a value, such as 45678 inside the EAN. ß is not
// expanded to ss, so GROSSE finds nothing while GROßE does.
TEST(AffiliateFeedSearch, MatchesTitleDescriptionBrandAndEan) {
  auto feed = feed_of(3);
  feed[0].title = "Other";
  feed[1].ean = "8712345678901";
  feed[2].brand = "Vango";
  feed[2].description = "Große Zelte";
  EXPECT_EQ(feed_search(feed, "45678", 1, 20).total, 1u);
  EXPECT_EQ(feed_search(feed, "VANGO", 1, 20).total, 1u);
  EXPECT_EQ(feed_search(feed, "GROSSE", 1, 20).total, 0u);
  EXPECT_EQ(feed_search(feed, "GROßE", 1, 20).total, 1u);
  EXPECT_EQ(feed_search(feed, "", 1, 20).total, 3u);
  EXPECT_TRUE(feed_search(feed, "", 1, 20).refinements.empty());
}

TEST(AffiliateFeedSearch, Pages) {
  auto feed = feed_of(50);
  feed[10].title = "Chair";  // five products do not match
  feed[20].title = "Chair";
  feed[30].title = "Chair";
  feed[40].title = "Chair";
  feed[49].title = "Chair";
  // Page 3 skips 40 matches. Four chairs come before Tent 45, which makes it match 45 - 4 = 41.
  auto page3 = feed_search(feed, "tent", 3, 20);
  EXPECT_EQ(page3.total, 45u);
  ASSERT_EQ(page3.products.size(), 5u);
  EXPECT_EQ(page3.products.front().title, "Tent 45");  // the 41st match
  EXPECT_EQ(page3.products.back().title, "Tent 49");
  auto page4 = feed_search(feed, "tent", 4, 20);
  EXPECT_EQ(page4.total, 45u);
  EXPECT_TRUE(page4.products.empty());
  // A page number whose offset wraps in 32 bits still lies past the end.
  auto far = feed_search(feed, "tent", 214748366, 20);
  // The offset is 214748365 * 20 = 4294967300, which would wrap to 4 in 32 bits and wrongly return
  // products.
  EXPECT_TRUE(far.products.empty());
  EXPECT_EQ(far.total, 45u);
}

}  // namespace feed_test
