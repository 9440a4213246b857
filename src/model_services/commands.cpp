/*
 * Implements the commands for listing models and for adding, searching, listing and deleting
 * reference documents. The handlers read their arguments, fetch the OpenAI key where embeddings
 * are needed and leave the embedding and search to the vectors module. The Db lock is taken
 * briefly around reads and writes and is not held during an embedding request. PDF uploads pass
 * through a strict Base64 decoder first.
 */
#include "model_services/commands.h"

#include <cmath>

#include "model_services/models.h"
#include "model_services/vectors.h"
#include "platform/crypto.h"
#include "platform/pdf.h"
#include "platform/unicode.h"

namespace model_services {

using command::Args;
using command::Ctx;

namespace {

constexpr std::size_t kSearchHits = 6;

// Returns a copy, and the lock ends with the function, so the caller can go on to a slow request
// without blocking the database.
std::string openai_key(Ctx& ctx, const char* missing) {
  auto lk = ctx.db->lock();
  auto key = db::setting(lk, "openai_api_key");
  if (!key) throw Error(missing);
  return *key;
}

json list_models(Ctx& ctx, const Args& a) {
  auto provider = a.text("provider");
  auto api_key = a.opt_text("apiKey");
  return models::list_models(*ctx.db, provider, api_key);
}

json add_style_document(Ctx& ctx, const Args& a) {
  auto site_id = a.opt_integer("siteId");
  auto name = a.text("name");
  auto text = a.text("text");
  auto kind = a.opt_text("kind").value_or("style");
  auto key = openai_key(ctx, "Add your OpenAI API key in Settings first");
  auto count = vectors::add_document_kind(*ctx.db, site_id, name, text, key, kind);
  return count;
}

json add_style_pdf(Ctx& ctx, const Args& a) {
  auto site_id = a.opt_integer("siteId");
  auto name = a.text("name");
  auto data = a.text("dataBase64");
  auto kind = a.opt_text("kind").value_or("style");
  auto key = openai_key(ctx, "Add your OpenAI API key in Settings first (used for embeddings)");
  std::string bytes = decode_base64_strict(data);
  // Measured on the decoded bytes, before the PDF is parsed. Exactly 10485760 bytes still pass.
  if (bytes.size() > kMaxPdfBytes) throw Error("PDF is larger than 10 MB");
  std::string text = platform::pdf::to_text(bytes);

  std::string base;
  {
    auto lk = ctx.db->lock();
    base = vectors::openai_base(lk);
  }
  // Embed first: a failing request must not cost the site its current style PDF.
  auto doc = vectors::embed_document(base, key, text);
  {
    auto lk = ctx.db->lock();
    // Removing the old PDF and storing the new one commit together; if storing throws, the old one
    // stays.
    db::Transaction tx(lk);
    // Only a site's own style PDF is replaced. A document without a site, or of another kind, is
    // added beside the existing ones. SQLite's LIKE ignores ASCII case, so a name ending in ".PDF"
    // matches too.
    if (site_id && kind == "style")
      lk->run("DELETE FROM style_documents WHERE site_id=?1 AND kind='style' AND name LIKE '%.pdf'",
              {*site_id});
    vectors::store_document(lk, site_id, name, kind, doc);
    tx.commit();
  }
  return doc.chunks.size();
}

json library_search(Ctx& ctx, const Args& a) {
  auto site_id = a.integer("siteId");
  auto query = a.text("query");
  auto kind = a.text("kind");
  auto key = openai_key(ctx, "Add your OpenAI API key in Settings first");
  json out = json::array();
  // Scores are rounded to two decimals: 0.8372 becomes 83.72, then 84, then 0.84.
  for (const auto& hit : vectors::search_kind(ctx.db, key, query, kind, site_id, kSearchHits))
    out.push_back({{"doc", hit.name},
                   {"score", std::round(static_cast<double>(hit.score) * 100.0) / 100.0},
                   {"text", hit.content}});
  return out;
}

json list_style_documents(Ctx& ctx, const Args& a) {
  auto kind = a.opt_text("kind");
  auto site_id = a.opt_integer("siteId");
  auto lk = ctx.db->lock();
  // A null kind or site switches its filter off. A given site also brings the documents that
  // belong to no site.
  return db::rows(lk,
                  "SELECT d.id, d.site_id, d.name, d.chunk_count, d.kind, d.created_at, s.name AS "
                  "site_name FROM style_documents d LEFT JOIN sites s ON s.id=d.site_id WHERE (?1 "
                  "IS NULL OR d.kind=?1) AND (?2 IS NULL OR d.site_id IS NULL OR d.site_id=?2) "
                  "ORDER BY d.id DESC",
                  {kind, site_id});
}

json delete_style_document(Ctx& ctx, const Args& a) {
  auto id = a.integer("id");
  {
    auto lk = ctx.db->lock();
    // An unknown id deletes nothing and is not an error.
    lk->run("DELETE FROM style_documents WHERE id=?1", {id});
  }
  return nullptr;
}

}  // namespace

// Checks length, alphabet and left-over bits itself, so that each kind of bad input gets its own
// message before the decoder runs. Offsets in the messages count from the trimmed text.
std::string decode_base64_strict(std::string_view text) {
  std::string t = platform::unicode::trim(text);
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (t.size() % 4 != 0) throw Error("Invalid Base64: the length is not a multiple of 4");
  // At most two "=" count as padding; a further one fails the alphabet check, so "A===" is refused
  // at offset 1.
  std::size_t pad = 0;
  while (pad < 2 && pad < t.size() && t[t.size() - 1 - pad] == '=') ++pad;
  for (std::size_t i = 0; i + pad < t.size(); ++i)
    if (value(t[i]) < 0)
      throw Error("Invalid Base64: unexpected character at offset " + std::to_string(i));
  // Canonical form: the bits the padding leaves over are zero.
  if (pad > 0) {
    int last = value(t[t.size() - 1 - pad]);
    // One "=" leaves 2 unused bits in the last symbol, two leave 4. "QQ==" passes because Q is 16,
    // whose low four bits are zero; "QR==" fails because R is 17.
    if ((pad == 1 && (last & 0x3)) || (pad == 2 && (last & 0xF)))
      throw Error("Invalid Base64: the last symbol is not canonical");
  }
  auto decoded = platform::crypto::base64_decode(t);
  if (!decoded) throw Error("Invalid Base64");
  return *decoded;
}

void register_commands(command::CommandTable& table) {
  using command::Emits;
  using command::Mode;
  // The two commands that just run a database statement are sync. Those that alter the library
  // carry Emits::changed, which a new writing command needs as well.
  static const command::Entry entries[] = {
      {"list_models", Mode::async, list_models},
      {"add_style_document", Mode::async, add_style_document, Emits::changed},
      {"add_style_pdf", Mode::async, add_style_pdf, Emits::changed},
      {"library_search", Mode::async, library_search},
      {"list_style_documents", Mode::sync, list_style_documents},
      {"delete_style_document", Mode::sync, delete_style_document, Emits::changed},
  };
  table.add(entries);
}

}  // namespace model_services
