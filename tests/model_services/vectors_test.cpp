#include "model_services/vectors.h"

#include <cmath>

#include "model_fixture.h"

using namespace modeltest;
using testsupport::RecordedRequest;
using testsupport::StubReply;

namespace {

std::vector<std::size_t> chunk_sizes(const std::string& text) {
  std::vector<std::size_t> out;
  for (const auto& c : vectors::chunk(text)) {
    std::size_t n = 1;
    for (char ch : c) n += ch == ' ';
    out.push_back(n);
  }
  return out;
}

std::string numbered(std::size_t count) {
  std::string out;
  for (std::size_t i = 1; i <= count; ++i) out += (i > 1 ? " w" : "w") + std::to_string(i);
  return out;
}

TEST(Chunking, Windows) {
  using Sizes = std::vector<std::size_t>;
  EXPECT_EQ(chunk_sizes(numbered(600)), Sizes{600});
  EXPECT_EQ(chunk_sizes(numbered(601)), (Sizes{600, 101}));
  EXPECT_EQ(chunk_sizes(numbered(1100)), (Sizes{600, 600}));
  EXPECT_EQ(chunk_sizes(numbered(1101)), (Sizes{600, 600, 101}));
  auto two = vectors::chunk(numbered(601));
  EXPECT_EQ(two[1].substr(0, 9), "w501 w502");
  EXPECT_EQ(two[1].substr(two[1].size() - 4), "w601");

  // White space of any kind separates words; ends give no empty words.
  EXPECT_EQ(vectors::chunk("\u00a0 alpha\tbeta\u2003\ngamma delta epsilon zeta eta theta iota "
                           "kappa  "),
            std::vector<std::string>{"alpha beta gamma delta epsilon zeta eta theta iota kappa"});
  // 50 characters or fewer is dropped; characters, not bytes, are counted.
  EXPECT_TRUE(vectors::chunk(std::string(50, 'a')).empty());
  EXPECT_EQ(vectors::chunk(std::string(51, 'a')).size(), 1u);
  std::string accented;
  for (int i = 0; i < 50; ++i) accented += "\u00e9";
  EXPECT_TRUE(vectors::chunk(accented).empty());
  EXPECT_TRUE(vectors::chunk(" \n\t ").empty());
}

TEST(StoredVectors, BlobAndCosine) {
  vectors::Vector v = {1.0f, -2.5f, 0.0f};
  auto blob = vectors::to_blob(v);
  ASSERT_EQ(blob.size(), 12u);
  EXPECT_EQ((std::vector<std::uint8_t>(blob.begin(), blob.begin() + 8)),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x20, 0xc0}));
  EXPECT_EQ(vectors::from_blob(blob), v);
  blob.resize(7);
  EXPECT_EQ(vectors::from_blob(blob), vectors::Vector{1.0f});
  EXPECT_TRUE(vectors::from_blob(std::vector<std::uint8_t>{}).empty());

  EXPECT_FLOAT_EQ(vectors::cosine({1, 0, 0, 5, 5}, {1, 0, 0}), 1.0f);
  EXPECT_FLOAT_EQ(vectors::cosine({1, 1}, {1, 0}), 1.0f / std::sqrt(2.0f));
  EXPECT_EQ(vectors::cosine({1, 1}, {0, 0}), 0.0f);
  EXPECT_EQ(vectors::cosine({}, {1}), 0.0f);
}

TEST(KnowledgeBlock, Layout) {
  EXPECT_EQ(vectors::knowledge_block({}), "");
  auto text = vectors::knowledge_block({{"Fact one.", "a.pdf", 0.9f}, {"Fact two.", "b", 0.5f}});
  EXPECT_EQ(text.rfind("KNOWLEDGE BASE \u2014 excerpts from the site owner's", 0), 0u);
  EXPECT_EQ(text.substr(text.find("this article.")),
            "this article.\n\n--- Source: a.pdf ---\nFact one.\n\n--- Source: b ---\nFact two.");
}

class EmbedTest : public ::testing::Test {
 protected:
  testsupport::StubServer stub;
};

TEST_F(EmbedTest, RequestAndReplyOrder) {
  serve_embeddings(stub, word_vector);
  auto got = vectors::embed_at(stub.url(), "sk-e", {"apple", "banana banana", "cherry"});
  EXPECT_EQ(got, (std::vector<vectors::Vector>{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}));
  auto req = stub.requests().at(0);
  EXPECT_EQ(req.path, "/v1/embeddings");
  EXPECT_EQ(req.header("authorization"), "Bearer sk-e");
  EXPECT_EQ(req.body,
            R"({"input":["apple","banana banana","cherry"],"model":"text-embedding-3-small"})");
}

TEST_F(EmbedTest, Failures) {
  struct Case {
    int status;
    std::string body, content_type;
    std::string want;  // error, or "" for success with vector [0, 2]
  };
  const std::vector<Case> cases = {
      {401, R"({"detail":"no"})", "application/json", "OpenAI embeddings 401 Unauthorized: error"},
      {429, R"({"error":{"message":"slow down"}})", "application/json",
       "OpenAI embeddings 429 Too Many Requests: slow down"},
      {500, "<html/>", "text/html", "The reply is not valid JSON"},
      {200, R"({"object":"list"})", "application/json", "bad embeddings response"},
      {200, R"({"data":{"embedding":[1]}})", "application/json", "bad embeddings response"},
      {200, R"({"data":[{"index":0}]})", "application/json", "bad embeddings response"},
      {200, R"({"data":[]})", "application/json", "bad embeddings response"},
      {200, R"({"data":[{"index":0,"embedding":[1]},{"index":1,"embedding":[1]}]})",
       "application/json", "bad embeddings response"},
      {200, R"({"data":[{"index":3,"embedding":[1]}]})", "application/json",
       "bad embeddings response"},
      {200, R"({"data":[{"index":0,"embedding":["x",2]}]})", "application/json", ""},
  };
  for (const auto& c : cases) {
    stub.reply("POST", "/v1/embeddings", c.status, c.body, c.content_type);
    if (c.want.empty())
      EXPECT_EQ(vectors::embed_at(stub.url(), "k", {"t"}), (std::vector<vectors::Vector>{{0, 2}}));
    else
      EXPECT_EQ(error_of([&] { vectors::embed_at(stub.url(), "k", {"t"}); }), c.want) << c.body;
  }
}

class SearchTest : public ModelTest {
 protected:
  // A document with one chunk per text, written as the library writes them.
  std::int64_t add_doc(std::optional<std::int64_t> site, const std::string& name,
                       const std::vector<std::pair<std::string, vectors::Vector>>& chunks,
                       const std::string& kind = "knowledge") {
    vectors::Embedded doc;
    for (const auto& [text, v] : chunks) {
      doc.chunks.push_back(text);
      doc.vectors.push_back(v);
    }
    auto lk = db_->lock();
    db::Transaction tx(lk);
    auto id = vectors::store_document(lk, site, name, kind, doc);
    tx.commit();
    return id;
  }
  std::vector<std::string> contents(const std::vector<vectors::Hit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.content);
    return out;
  }
  using Texts = std::vector<std::string>;
};

TEST_F(SearchTest, RankingRules) {
  auto site = make_site("A");
  auto other = make_site("B");
  add_doc(site, "own", {{"same1", {1, 0}}, {"weak", {1, 2, 2, 4}}, {"zero", {0, 0}}});
  add_doc(std::nullopt, "shared", {{"same2", {2, 0}}, {"short", {1}}, {"mid", {1, 1}}});
  add_doc(other, "foreign", {{"foreign", {1, 0}}});
  add_doc(site, "style doc", {{"style", {1, 0}}}, "style");

  auto hits = vectors::rank_kind(db_, {1, 0, 0, 0}, site, 10, "knowledge");
  // Equal scores keep the order the rows were written; "weak" scores exactly 0.2 and is left out.
  EXPECT_EQ(contents(hits), (Texts{"same1", "same2", "short", "mid"}));
  EXPECT_EQ(hits[0].name, "own");
  EXPECT_EQ(hits[1].name, "shared");
  EXPECT_FLOAT_EQ(hits[3].score, 1.0f / std::sqrt(2.0f));
  EXPECT_EQ(vectors::cosine({1, 0, 0, 0}, {1, 2, 2, 4}), 0.2f);
  EXPECT_EQ(contents(vectors::rank_kind(db_, {1, 0}, site, 2, "knowledge")),
            (Texts{"same1", "same2"}));
  EXPECT_TRUE(vectors::rank_kind(db_, {1, 0}, site, 0, "knowledge").empty());
  // An unknown site sees only the shared chunks.
  EXPECT_EQ(contents(vectors::rank_kind(db_, {1, 0}, 999, 10, "knowledge")),
            (Texts{"same2", "short", "mid"}));
  EXPECT_EQ(contents(vectors::rank_kind(db_, {1, 0}, site, 10, "style")), (Texts{"style"}));
}

TEST_F(SearchTest, ScoresEqualCosine) {
  auto site = make_site("A");
  std::vector<std::pair<std::string, vectors::Vector>> chunks;
  std::uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.3f;
  };
  vectors::Vector query(33);
  for (auto& x : query) x = next();
  for (int i = 0; i < 11; ++i) {
    vectors::Vector v(33);
    for (auto& x : v) x = next();
    chunks.emplace_back("c" + std::to_string(i), v);
  }
  add_doc(site, "random", chunks);
  auto hits = vectors::rank_kind(db_, query, site, 20, "knowledge");
  EXPECT_GE(hits.size(), 4u);
  for (const auto& hit : hits) {
    auto it = std::find_if(chunks.begin(), chunks.end(),
                           [&](const auto& c) { return c.first == hit.content; });
    EXPECT_EQ(hit.score, vectors::cosine(query, it->second)) << hit.content;
  }
}

TEST_F(SearchTest, SearchesFollowAddsAndDeletes) {
  auto site = make_site("A");
  use_openai_stub();
  serve_embeddings(stub_, word_vector);
  // Nothing of the kind: no request at all, whatever the key.
  EXPECT_TRUE(vectors::search_kind(db_, "bad key", "apple", "knowledge", site, 6).empty());
  EXPECT_TRUE(stub_.requests().empty());

  auto first = add_doc(site, "fruit", {{"apples", {1, 0, 0, 0}}, {"bananas", {0, 1, 0, 0}}});
  EXPECT_EQ(contents(vectors::search_kind(db_, "sk", "apple", "knowledge", site, 6)),
            Texts{"apples"});
  EXPECT_EQ(stub_.requests().back().json()["input"], json({"apple"}));

  // A document added, one deleted, a site removed with its documents: each search sees it.
  add_doc(std::nullopt, "more", {{"apples too", {2, 0, 0, 0}}});
  EXPECT_EQ(contents(vectors::search_kind(db_, "sk", "apple", "knowledge", site, 6)),
            (Texts{"apples", "apples too"}));
  exec("DELETE FROM style_documents WHERE id=?1", {first});
  EXPECT_EQ(contents(vectors::search_kind(db_, "sk", "apple", "knowledge", site, 6)),
            Texts{"apples too"});
  add_doc(site, "again", {{"apple pie", {1, 0, 0, 0}}});
  exec("DELETE FROM sites WHERE id=?1", {site});
  EXPECT_EQ(contents(vectors::search_kind(db_, "sk", "apple", "knowledge", site, 6)),
            Texts{"apples too"});
  EXPECT_EQ(vectors::search(db_, "sk", "apple", site, 6), Texts{});

  // Another database never sees this one's documents, though the ids are the same.
  testsupport::TempDir other_home;
  auto other = std::make_shared<db::Db>([&] {
    sqlite3* h = nullptr;
    sqlite3_open((other_home.path() / "x.db").c_str(), &h);
    return h;
  }());
  {
    auto lk = other->lock();
    lk->exec(
        "CREATE TABLE style_documents (id INTEGER PRIMARY KEY AUTOINCREMENT, site_id INTEGER, "
        "name TEXT NOT NULL, chunk_count INTEGER NOT NULL DEFAULT 0, kind TEXT NOT NULL DEFAULT "
        "'style', created_at TEXT); CREATE TABLE document_chunks (id INTEGER PRIMARY KEY "
        "AUTOINCREMENT, document_id INTEGER NOT NULL, site_id INTEGER, chunk_index INTEGER NOT "
        "NULL, content TEXT NOT NULL, embedding BLOB NOT NULL);");
  }
  EXPECT_TRUE(vectors::rank_kind(other, {2, 0, 0, 0}, site, 6, "knowledge").empty());
}

TEST_F(SearchTest, LargeDocumentsAndLaterAdditions) {
  auto site = make_site("A");
  auto many = [](const std::string& stem, int n) {
    std::vector<std::pair<std::string, vectors::Vector>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(stem + std::to_string(i), vectors::Vector{1, 0});
    return out;
  };
  add_doc(site, "first", many("a", 300));
  add_doc(site, "other kind", many("s", 300), "style");
  add_doc(std::nullopt, "second", many("b", 300));
  Texts want;
  for (const auto& [text, v] : many("a", 300)) want.push_back(text);
  for (const auto& [text, v] : many("b", 300)) want.push_back(text);
  EXPECT_EQ(contents(vectors::rank_kind(db_, {1, 0}, site, 1000, "knowledge")), want);

  add_doc(site, "style too", many("t", 3), "style");
  add_doc(site, "third", many("c", 300));
  for (const auto& [text, v] : many("c", 300)) want.push_back(text);
  EXPECT_EQ(contents(vectors::rank_kind(db_, {1, 0}, site, 1000, "knowledge")), want);
  EXPECT_EQ(vectors::rank_kind(db_, {1, 0}, site, 1000, "style").size(), 303u);
}

TEST_F(SearchTest, UnreadableRowsAreSkipped) {
  auto site = make_site("A");
  exec(
      "INSERT INTO style_documents (id, site_id, name, chunk_count, kind) VALUES "
      "(50, ?1, 'odd', 2, 'knowledge')",
      {site});
  exec(
      "INSERT INTO document_chunks (document_id, site_id, chunk_index, content, embedding) "
      "VALUES (50, ?1, 0, 'text as blob', 'not a blob')",
      {site});
  exec(
      "INSERT INTO document_chunks (document_id, site_id, chunk_index, content, embedding) "
      "VALUES (50, ?1, 1, 'fine', ?2)",
      {site, db::Blob{vectors::to_blob({1, 0})}});
  EXPECT_EQ(contents(vectors::rank_kind(db_, {1, 0}, site, 6, "knowledge")), Texts{"fine"});
}

}  // namespace
