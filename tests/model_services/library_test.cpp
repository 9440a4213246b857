/*
 * Checks the document library of the model services by running its commands against a store while
 * a stub server answers the embedding requests. Text or PDF input goes through the command, is cut
 * into chunks and embedded in batches, and ends as rows in style_documents and document_chunks,
 * which the tests read back with SQL. The fixture serves word-based vectors before a test body
 * runs, so search scores can be worked out by hand. A test that needs a failing service replaces
 * that handler. Event and request counts show whether a command announced a change or called the
 * service at all.
 */
#include "model_fixture.h"
#include "platform/crypto.h"
#include "support/builders.h"
#include "support/pdf_builder.h"

using namespace modeltest;
using testsupport::make_pdf;
using testsupport::StubReply;
using testsupport::words;

namespace {

// Gives separate words for make_pdf, unlike words(), whose result is passed as one text.
std::vector<std::string> word_list(const std::string& word, std::size_t n) {
  return std::vector<std::string>(n, word);
}

std::string pdf_base64(const std::vector<std::string>& words) {
  return platform::crypto::base64_encode(make_pdf(words));
}

class LibraryTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    use_openai_stub();
    serve_embeddings(stub_, word_vector);
  }
  std::size_t embed_requests() { return stub_.count("POST", "/v1/embeddings"); }
  // IS, unlike =, also matches NULL, so the default nullopt selects the shared documents. Ordering
  // by id gives the order of insertion, which the expected lists rely on.
  std::vector<std::string> names(std::optional<std::int64_t> site = std::nullopt) {
    std::vector<std::string> out;
    for (const auto& r :
         query("SELECT name FROM style_documents WHERE site_id IS ?1 ORDER BY id", {site}))
      out.push_back(r["name"]);
    return out;
  }
  using Texts = std::vector<std::string>;
};

TEST_F(LibraryTest, AddTextDocuments) {
  auto site = make_site("A");
  // Five words are too few to store, and the refusal raises no event.
  EXPECT_EQ(fails("add_style_document", {{"name", "short"}, {"text", "one two three four five"}}),
            "Document has no usable text");
  EXPECT_EQ(events(), 0);

  // Shared: no site in the document row nor in its chunks.
  EXPECT_EQ(ok("add_style_document", {{"name", "shared"}, {"text", words(1101, "apple")}}), 3);
  auto chunks = query(
      "SELECT site_id, chunk_index, length(embedding) AS bytes FROM "
      "document_chunks ORDER BY id");
  ASSERT_EQ(chunks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chunks[i]["site_id"], nullptr);
    EXPECT_EQ(chunks[i]["chunk_index"], i);
    EXPECT_EQ(chunks[i]["bytes"], 16);
  }
  // No kind was passed, so this also fixes the default, "style".
  auto doc = query("SELECT site_id, chunk_count, kind FROM style_documents")[0];
  EXPECT_EQ(doc, json({{"chunk_count", 3}, {"kind", "style"}, {"site_id", nullptr}}));
  EXPECT_EQ(events(), 1);

  // 41 chunks go in batches of 20, 20 and 1.
  auto before = embed_requests();
  EXPECT_EQ(ok("add_style_document", {{"siteId", site},
                                      {"name", "big"},
                                      {"text", words(20600, "banana")},
                                      {"kind", "knowledge"}}),
            41);
  auto reqs = stub_.requests();
  std::vector<std::size_t> batch;
  // A count of embedding requests serves here as an index into the stub's list of requests. That
  // holds only while the stub has received no other kind of request in this test.
  for (std::size_t i = before; i < reqs.size(); ++i)
    batch.push_back(reqs[i].json()["input"].size());
  EXPECT_EQ(batch, (std::vector<std::size_t>{20, 20, 1}));
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM document_chunks WHERE site_id=?1", {site})[0]["n"],
            41);
  EXPECT_EQ(events(), 2);
}

TEST_F(LibraryTest, FailuresStoreNothing) {
  // The first batch of 20 succeeds, the second fails: nothing is written.
  int calls = 0;
  // This replaces the handler from SetUp. It holds calls by reference, so calls must outlive the
  // last request.
  stub_.on("POST", "/v1/embeddings", [&calls](const testsupport::RecordedRequest& r) {
    if (++calls > 1) return StubReply{500, R"({"error":{"message":"boom"}})"};
    json data = json::array();
    for (std::size_t i = 0; i < r.json()["input"].size(); ++i)
      data.push_back({{"index", i}, {"embedding", {1, 0}}});
    return StubReply{200, json{{"data", data}}.dump()};
  });
  // 10600 words make more than 20 chunks, so a second request is needed. The service's own message
  // must reach the caller behind the HTTP status.
  EXPECT_EQ(fails("add_style_document", {{"name", "x"}, {"text", words(10600, "apple")}}),
            "OpenAI embeddings 500 Internal Server Error: boom");
  EXPECT_TRUE(query("SELECT id FROM style_documents").empty());
  EXPECT_TRUE(query("SELECT id FROM document_chunks").empty());

  set("openai_api_key", "");
  EXPECT_EQ(fails("add_style_document", {{"name", "x"}, {"text", words(100, "apple")}}),
            "Add your OpenAI API key in Settings first");
  // AAAA is well-formed Base64 but no PDF, so the key message shows that the key is checked before
  // the file is read.
  EXPECT_EQ(fails("add_style_pdf", {{"name", "x.pdf"}, {"dataBase64", "AAAA"}}),
            "Add your OpenAI API key in Settings first (used for embeddings)");
  EXPECT_EQ(fails("library_search", {{"siteId", 1}, {"query", "q"}, {"kind", "style"}}),
            "Add your OpenAI API key in Settings first");
  EXPECT_EQ(events(), 0);
  // Both requests come from the first command: the 500 was not retried, and the three commands
  // without a key sent nothing.
  EXPECT_EQ(embed_requests(), 2u);
}

TEST_F(LibraryTest, PdfUploads) {
  auto site = make_site("A");
  struct Case {
    std::string data;
    std::string want_error;  // "" = stored
  };
  std::vector<std::string> nineteen = word_list("longerword", 19);
  std::vector<std::string> twenty_short = word_list("a", 20);
  std::vector<std::string> twenty_long = word_list("apple", 20);
  // The first three cases bracket two separate checks. Nineteen words fail the word count although
  // they are long; twenty one-letter words pass it but are too short in total to be usable; twenty
  // longer words are stored, and the newline after their Base64 does no harm. In QR== two symbols
  // carry 12 bits for one byte, and R, which is 17, leaves a set bit among the four spare ones.
  const std::vector<Case> cases = {
      {pdf_base64(nineteen), "No extractable text in this PDF (scanned?)"},
      {pdf_base64(twenty_short), "Document has no usable text"},
      {pdf_base64(twenty_long) + "\n", ""},
      {"%%%", "Invalid Base64: the length is not a multiple of 4"},
      {"AB=C", "Invalid Base64: unexpected character at offset 2"},
      {"QR==", "Invalid Base64: the last symbol is not canonical"},
      {platform::crypto::base64_encode("just some text, not a PDF at all"),
       "The file is not a readable PDF"},
  };
  for (const auto& c : cases) {
    // Plain call fits both outcomes, since the value holds either the chunk count or the error
    // text.
    auto a = call("add_style_pdf", {{"siteId", site}, {"name", "doc.pdf"}, {"dataBase64", c.data}});
    if (c.want_error.empty())
      EXPECT_EQ(a.value, 1) << a.value.dump();
    else
      EXPECT_EQ(a.value, c.want_error);
  }
  // One name for seven uploads: the refused ones left no row behind.
  EXPECT_EQ(names(site), Texts{"doc.pdf"});
  EXPECT_EQ(query("SELECT kind FROM style_documents")[0]["kind"], "style");
  EXPECT_EQ(events(), 1);

  // The size limit is on the decoded bytes: exactly 10 MiB passes it (and then is no PDF).
  std::string limit(model_services::kMaxPdfBytes, '\0');
  EXPECT_EQ(fails("add_style_pdf",
                  {{"name", "big.pdf"}, {"dataBase64", platform::crypto::base64_encode(limit)}}),
            "The file is not a readable PDF");
  // One byte over the limit changes the message, so the size is checked before the content is
  // parsed as a PDF.
  limit += '\0';
  EXPECT_EQ(fails("add_style_pdf",
                  {{"name", "big.pdf"}, {"dataBase64", platform::crypto::base64_encode(limit)}}),
            "PDF is larger than 10 MB");
}

// A style PDF uploaded for a site takes the place of that site's style documents whose names end
// in .pdf, in either case. The name decides, as the earlier documents here were added as plain
// text. Other kinds, other sites and shared documents stay.
TEST_F(LibraryTest, StylePdfReplacesTheSitesEarlierStylePdfs) {
  auto site = make_site("A");
  auto other = make_site("B");
  // site_id is json so that nullptr can be passed for a shared document.
  auto add = [&](json site_id, const std::string& name, const std::string& kind) {
    ok("add_style_document",
       {{"siteId", site_id}, {"name", name}, {"text", words(30, "apple")}, {"kind", kind}});
  };
  add(site, "a.pdf", "style");
  // Adding through add_style_document replaces nothing, so a.pdf is still there after this.
  add(site, "Notes.PDF", "style");
  add(site, "tone.txt", "style");
  add(site, "facts.pdf", "knowledge");
  add(nullptr, "shared.pdf", "style");
  add(other, "other.pdf", "style");
  auto chunks_before = query("SELECT COUNT(*) AS n FROM document_chunks")[0]["n"].get<int>();
  int events_before = events();

  // A failing embedding loses nothing.
  stub_.reply("POST", "/v1/embeddings", 503, R"({"error":{"message":"down"}})");
  EXPECT_EQ(fails("add_style_pdf", {{"siteId", site},
                                    {"name", "b.pdf"},
                                    {"dataBase64", pdf_base64(word_list("apple", 30))}}),
            "OpenAI embeddings 503 Service Unavailable: down");
  // The old PDFs survive because they are removed only once the new one has its embeddings.
  EXPECT_EQ(names(site), (Texts{"a.pdf", "Notes.PDF", "tone.txt", "facts.pdf"}));
  EXPECT_EQ(events(), events_before);

  // Puts the working handler back in place of the 503 reply.
  serve_embeddings(stub_, word_vector);
  EXPECT_EQ(
      ok("add_style_pdf",
         {{"siteId", site}, {"name", "b.pdf"}, {"dataBase64", pdf_base64(word_list("apple", 30))}}),
      1);
  EXPECT_EQ(names(site), (Texts{"tone.txt", "facts.pdf", "b.pdf"}));
  EXPECT_EQ(names(std::nullopt), Texts{"shared.pdf"});
  EXPECT_EQ(names(other), Texts{"other.pdf"});
  // Each document here is a single chunk: two go with a.pdf and Notes.PDF and one comes with
  // b.pdf, so 6 becomes 5. A higher count would mean orphaned chunks.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM document_chunks")[0]["n"], chunks_before - 1);

  // Shared and knowledge PDFs replace nothing.
  ok("add_style_pdf", {{"name", "s2.pdf"}, {"dataBase64", pdf_base64(word_list("apple", 30))}});
  ok("add_style_pdf", {{"siteId", site},
                       {"name", "k2.pdf"},
                       {"kind", "knowledge"},
                       {"dataBase64", pdf_base64(word_list("apple", 30))}});
  EXPECT_EQ(names(site), (Texts{"tone.txt", "facts.pdf", "b.pdf", "k2.pdf"}));
  EXPECT_EQ(names(std::nullopt), (Texts{"shared.pdf", "s2.pdf"}));
}

TEST_F(LibraryTest, SearchListAndDelete) {
  auto site = make_site("Mine");
  auto other = make_site("Other");
  // Nothing to search: an empty answer and no request.
  EXPECT_EQ(ok("library_search", {{"siteId", site}, {"query", "apple"}, {"kind", "style"}}),
            json::array());
  EXPECT_EQ(embed_requests(), 0u);

  ok("add_style_document", {{"siteId", site},
                            {"name", "mixed"},
                            {"text", words(10, "apple") + " " + words(6, "banana")}});
  ok("add_style_document", {{"name", "shared"}, {"text", words(20, "apple")}});
  ok("add_style_document", {{"siteId", other}, {"name", "theirs"}, {"text", words(20, "apple")}});
  ok("add_style_document",
     {{"siteId", site}, {"name", "facts"}, {"text", words(20, "apple")}, {"kind", "knowledge"}});

  // A search covers the site's own and the shared documents of the given kind, best score first.
  // That leaves out theirs, which belongs to another site, and facts, which is knowledge.
  auto hits = ok("library_search", {{"siteId", site}, {"query", "apple"}, {"kind", "style"}});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], json({{"doc", "shared"}, {"score", 1.0}, {"text", words(20, "apple")}}));
  EXPECT_EQ(hits[1]["doc"], "mixed");
  // The 136 is 10² + 6² for ten apples and six bananas; the score is rounded to two decimals.
  EXPECT_EQ(hits[1]["score"], 0.86);  // 10 / sqrt(136) = 0.8575
  // Leaving out siteId is an error and does not fall back to the shared documents.
  EXPECT_EQ(fails("library_search", {{"query", "apple"}, {"kind", "style"}}),
            "invalid args `siteId` for command `library_search`: command library_search missing "
            "required key siteId");

  // Listing for a site includes shared documents too, with a null site_name.
  auto listed = ok("list_style_documents", {{"kind", "style"}, {"siteId", site}});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "shared");
  EXPECT_EQ(listed[0]["site_name"], nullptr);
  EXPECT_EQ(listed[1]["name"], "mixed");
  EXPECT_EQ(listed[1]["site_name"], "Mine");
  for (const char* key :
       {"chunk_count", "created_at", "id", "kind", "name", "site_id", "site_name"})
    EXPECT_TRUE(listed[1].contains(key)) << key;
  EXPECT_EQ(listed[1].size(), 7u);
  EXPECT_EQ(ok("list_style_documents").size(), 4u);
  // A null kind means no filter, which leaves theirs and shared.
  EXPECT_EQ(ok("list_style_documents", {{"kind", nullptr}, {"siteId", other}}).size(), 2u);

  int before = events();
  auto id = listed[0]["id"];
  EXPECT_EQ(ok("delete_style_document", {{"id", id}}), nullptr);
  EXPECT_TRUE(
      query("SELECT id FROM document_chunks WHERE document_id=?1", {id.get<int>()}).empty());
  // Deleting an unknown id succeeds and still raises an event, hence the two events expected
  // below.
  EXPECT_EQ(ok("delete_style_document", {{"id", 12345}}), nullptr);
  EXPECT_EQ(events(), before + 2);
  hits = ok("library_search", {{"siteId", site}, {"query", "apple"}, {"kind", "style"}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["doc"], "mixed");
}

}  // namespace
