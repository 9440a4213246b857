#include "model_services/vectors.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "model_services/provider.h"
#include "platform/error.h"
#include "platform/http.h"
#include "platform/unicode.h"

using nlohmann::json;

namespace vectors {
namespace {

constexpr std::size_t kWindow = 600;
constexpr std::size_t kStep = 500;
constexpr std::size_t kMinChars = 50;
constexpr std::size_t kBatch = 20;
constexpr float kMinScore = 0.2f;

[[noreturn]] void bad_reply() {
  throw Error("bad embeddings response");
}

// --- The chunk cache -------------------------------------------------------------------------
//
// Scoring every chunk of a large library must not hold the database lock, and copying every
// chunk out of SQLite on each search costs more than the search may take. So the decoded chunks
// of each document are kept in memory, keyed by document id. This stays correct because:
// - a document and all of its chunks are written in one transaction (store_document), and
//   neither is ever updated afterwards;
// - chunks leave only with their document (cascade), and ids are never reused (AUTOINCREMENT),
//   so the chunks of a document follow, by id, those of every older document.
// Each search lists the current documents under the lock; documents not yet cached are read
// then, cached documents that no longer exist are dropped.

struct CachedChunk {
  std::optional<std::int64_t> site_id;
  std::string content;
  Vector vec;
  float norm2 = 0;  // Σ c[i]² over the whole vector, in index order
};

struct CachedDoc {
  std::string name;
  std::int64_t last_chunk_id = 0;
  std::vector<CachedChunk> chunks;
};
using DocPtr = std::shared_ptr<const CachedDoc>;

struct Cache {
  std::mutex mu;
  // Per database handle; an expired handle's entry is dropped on the next search.
  std::map<std::weak_ptr<db::Db>, std::map<std::int64_t, DocPtr>, std::owner_less<>> docs;
};

Cache& cache() {
  static auto* c = new Cache();  // never destroyed: detached tasks may search during exit
  return *c;
}

float sum_squares(const float* v, std::size_t n) {
  float s = 0;
  for (std::size_t i = 0; i < n; ++i) s += v[i] * v[i];
  return s;
}

struct DocRow {
  std::int64_t id;
  std::string name;
  std::int64_t chunk_count;
};

// Chunk rows read per hold of the database lock, so that a large first read does not hold up
// the other users of the database.
constexpr int kSlice = 128;
constexpr std::chrono::microseconds kSlicePause{500};

struct Loaded {
  std::map<std::int64_t, std::shared_ptr<CachedDoc>> docs;
  bool complete = true;  // false: a read failed midway, use for this search only
};

// Reads the chunks of the given documents, whose first chunk id is above `after`. Unreadable
// rows are skipped; documents deleted meanwhile are left out.
Loaded load_docs(db::Db& db, const std::vector<const DocRow*>& wanted, std::int64_t after) {
  Loaded out;
  std::map<std::int64_t, std::int64_t> left;  // rows still expected per document
  for (const DocRow* d : wanted) {
    auto doc = std::make_shared<CachedDoc>();
    doc->name = d->name;
    out.docs.emplace(d->id, std::move(doc));
    if (d->chunk_count > 0) left[d->id] = d->chunk_count;
  }
  std::int64_t last = after;
  while (!left.empty()) {
    bool more = false;
    {
      auto lk = db.lock();
      db::Cursor ids(
          lk, "SELECT id, document_id FROM document_chunks WHERE id > ?1 ORDER BY id LIMIT ?2",
          {last, kSlice});
      db::Cursor one(lk, "SELECT site_id, content, embedding FROM document_chunks WHERE id = ?1",
                     {last});
      db::Cursor::Step rc;
      int seen = 0;
      while ((rc = ids.step()) == db::Cursor::Step::row) {
        ++seen;
        last = ids.integer(0);
        auto doc_id = ids.integer(1);
        auto it = out.docs.find(doc_id);
        if (it == out.docs.end()) continue;
        if (auto l = left.find(doc_id); l != left.end() && --l->second == 0) left.erase(l);
        one.reset({last});
        if (one.step() != db::Cursor::Step::row) continue;
        if (one.type(1) != db::Cursor::Type::text || one.type(2) != db::Cursor::Type::blob)
          continue;
        CachedChunk chunk;
        if (!one.is_null(0)) chunk.site_id = one.integer(0);
        chunk.content = one.text(1);
        chunk.vec = from_blob(one.blob(2));
        it->second->chunks.push_back(std::move(chunk));
        it->second->last_chunk_id = last;
      }
      if (rc != db::Cursor::Step::done) out.complete = false;
      more = rc == db::Cursor::Step::done && seen == kSlice;
    }  // statements finalised, then the lock released
    if (!more) break;
    // The lock is not fair: without a pause this thread would take it again before a waiting
    // command wakes up.
    std::this_thread::sleep_for(kSlicePause);
  }
  for (auto& [id, doc] : out.docs)
    for (auto& chunk : doc->chunks) chunk.norm2 = sum_squares(chunk.vec.data(), chunk.vec.size());

  // Between the slices a document may have gone; its chunks would be incomplete.
  json ids = json::array();
  for (const auto& [id, doc] : out.docs) ids.push_back(id);
  auto lk = db.lock();
  std::set<std::int64_t> present;
  for (const auto& r :
       db::rows(lk, "SELECT id FROM style_documents WHERE id IN (SELECT value FROM json_each(?1))",
                {ids.dump()}))
    present.insert(r["id"].get<std::int64_t>());
  std::erase_if(out.docs, [&](const auto& entry) { return !present.count(entry.first); });
  return out;
}

// The documents of a kind for a site (its own and the shared ones), oldest first.
std::vector<DocPtr> candidates(const db::DbPtr& db, std::int64_t site_id, const std::string& kind) {
  std::vector<DocRow> docs;
  std::vector<std::int64_t> all_ids;
  {
    auto lk = db->lock();
    db::Cursor s(lk,
                 "SELECT id, name, kind, site_id, chunk_count FROM style_documents ORDER BY id");
    while (s.next()) {
      std::int64_t id = s.integer(0);
      all_ids.push_back(id);
      if (s.type(1) != db::Cursor::Type::text || s.type(2) != db::Cursor::Type::text ||
          s.text(2) != kind)
        continue;
      if (!s.is_null(3) && s.integer(3) != site_id) continue;
      docs.push_back({id, s.text(1), s.integer(4)});
    }
  }

  std::vector<DocPtr> out(docs.size());
  std::vector<const DocRow*> missing;
  std::int64_t after = 0;
  auto& c = cache();
  {
    std::lock_guard guard(c.mu);
    std::erase_if(c.docs, [](const auto& entry) { return entry.first.expired(); });
    auto& known = c.docs[db];
    std::erase_if(known, [&](const auto& entry) {
      return !std::binary_search(all_ids.begin(), all_ids.end(), entry.first);
    });
    for (std::size_t i = 0; i < docs.size(); ++i) {
      auto it = known.find(docs[i].id);
      if (it != known.end())
        out[i] = it->second;
      else
        missing.push_back(&docs[i]);
    }
    // The new documents' chunks come after those of every older cached document.
    if (!missing.empty())
      for (auto it = known.begin(); it != known.end() && it->first < missing.front()->id; ++it)
        after = std::max(after, it->second->last_chunk_id);
  }
  if (missing.empty()) return out;

  auto loaded = load_docs(*db, missing, after);
  std::lock_guard guard(c.mu);
  auto& known = c.docs[db];
  std::vector<DocPtr> kept;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (!out[i]) {
      auto it = loaded.docs.find(docs[i].id);
      if (it == loaded.docs.end()) continue;  // deleted meanwhile
      out[i] = it->second;
      if (loaded.complete) known[docs[i].id] = it->second;
    }
    kept.push_back(out[i]);
  }
  return kept;
}

}  // namespace

std::string openai_base(db::Conn& c) {
  return model_services::base_url("openai", db::setting(c, "openai_base_url"));
}

std::vector<Vector> embed_at(const std::string& base, const std::string& api_key,
                             const std::vector<std::string>& texts) {
  platform::http::Request req;
  req.method = "POST";
  req.url = base + "/v1/embeddings";
  req.timeout = kEmbedTimeout;
  req.service = "OpenAI";
  req.reach = platform::http::Reach::service;
  req.sensitive_header("Authorization", "Bearer " + api_key);
  req.json({{"input", texts}, {"model", kEmbeddingModel}});
  auto response = platform::http::send(req);
  json reply = response.json();
  if (!response.ok())
    throw Error(model_services::provider_error("OpenAI embeddings", response.status, reply));
  if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array()) bad_reply();
  const json& data = reply["data"];
  // The reply's own index says which text a vector belongs to.
  std::vector<std::pair<std::int64_t, const json*>> order;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const json& item = data[i];
    if (!item.is_object() || !item.contains("embedding") || !item["embedding"].is_array())
      bad_reply();
    auto index = db::int_member(item, "index").value_or(static_cast<std::int64_t>(i));
    order.emplace_back(index, &item["embedding"]);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (order.size() != texts.size()) bad_reply();
  std::vector<Vector> out;
  out.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i].first != static_cast<std::int64_t>(i)) bad_reply();
    Vector v;
    v.reserve(order[i].second->size());
    for (const auto& x : *order[i].second)
      v.push_back(x.is_number() ? static_cast<float>(x.get<double>()) : 0.0f);
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<std::string> chunk(std::string_view text) {
  struct Word {
    std::string_view bytes;
    std::size_t chars;
  };
  std::vector<Word> words;
  std::size_t start = 0, chars = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    auto [cp, len] = platform::unicode::decode(text, i);
    if (platform::unicode::is_whitespace(cp)) {
      if (in_word) words.push_back({text.substr(start, i - start), chars});
      in_word = false;
    } else {
      if (!in_word) {
        start = i;
        chars = 0;
        in_word = true;
      }
      ++chars;
    }
    i += len;
  }
  if (in_word) words.push_back({text.substr(start), chars});

  std::vector<std::string> out;
  for (std::size_t s = 0; s < words.size(); s += kStep) {
    std::size_t end = std::min(s + kWindow, words.size());
    std::string joined;
    std::size_t length = end - s - 1;  // the spaces
    for (std::size_t w = s; w < end; ++w) {
      if (w > s) joined += ' ';
      joined += words[w].bytes;
      length += words[w].chars;
    }
    if (length > kMinChars) out.push_back(std::move(joined));
    if (s + kWindow >= words.size()) break;
  }
  return out;
}

std::vector<std::uint8_t> to_blob(const Vector& v) {
  std::vector<std::uint8_t> out(v.size() * 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto bits = std::bit_cast<std::uint32_t>(v[i]);
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  return out;
}

Vector from_blob(const std::uint8_t* data, std::size_t size) {
  Vector v(size / 4);
  if constexpr (std::endian::native == std::endian::little) {
    if (!v.empty()) std::memcpy(v.data(), data, v.size() * 4);
  } else {
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::uint32_t bits = 0;
      for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(data[i * 4 + b]) << (8 * b);
      v[i] = std::bit_cast<float>(bits);
    }
  }
  return v;
}

float cosine(const Vector& q, const Vector& c) {
  std::size_t m = std::min(q.size(), c.size());
  float dot = 0, qq = 0, cc = 0;
  for (std::size_t i = 0; i < m; ++i) {
    dot += q[i] * c[i];
    qq += q[i] * q[i];
    cc += c[i] * c[i];
  }
  if (m == 0 || qq == 0 || cc == 0) return 0;
  return dot / (std::sqrt(cc) * std::sqrt(qq));
}

std::vector<Hit> rank_kind(const db::DbPtr& db, const Vector& query, std::int64_t site_id,
                           std::size_t k, const std::string& kind) {
  auto docs = candidates(db, site_id, kind);  // the only part that takes the database lock

  struct Scored {
    const CachedChunk* chunk;
    const std::string* name;
    float score;
  };
  std::vector<Scored> scored;
  for (const auto& doc : docs)
    for (const auto& chunk : doc->chunks)
      if (!chunk.site_id || *chunk.site_id == site_id) scored.push_back({&chunk, &doc->name, 0});

  // Σ q[i]² for the common length, which is nearly always the query's own.
  std::size_t qq_len = query.size();
  float qq_full = sum_squares(query.data(), query.size());
  auto score = [&](const CachedChunk& c, float dot, std::size_t m) {
    float qq = m == qq_len ? qq_full : sum_squares(query.data(), m);
    float cc = m == c.vec.size() ? c.norm2 : sum_squares(c.vec.data(), m);
    if (m == 0 || qq == 0 || cc == 0) return 0.0f;
    return dot / (std::sqrt(cc) * std::sqrt(qq));
  };
  // Eight dot products side by side: independent sums keep the processor busy while each one
  // still adds in index order, so the scores equal cosine()'s exactly. Chunks whose lengths
  // differ from their neighbours' are scored one by one.
  constexpr std::size_t kLanes = 8;
  std::size_t i = 0;
  while (i < scored.size()) {
    std::size_t len = scored[i].chunk->vec.size();
    std::size_t n = 1;
    while (n < kLanes && i + n < scored.size() && scored[i + n].chunk->vec.size() == len) ++n;
    std::size_t m = std::min(query.size(), len);
    if (n == kLanes) {
      const float* c[kLanes];
      for (std::size_t k = 0; k < kLanes; ++k) c[k] = scored[i + k].chunk->vec.data();
      float sums[kLanes] = {};
      for (std::size_t j = 0; j < m; ++j) {
        float qj = query[j];
        for (std::size_t k = 0; k < kLanes; ++k) sums[k] += qj * c[k][j];
      }
      for (std::size_t k = 0; k < kLanes; ++k)
        scored[i + k].score = score(*scored[i + k].chunk, sums[k], m);
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        const auto& c = *scored[i + k].chunk;
        float dot = 0;
        for (std::size_t j = 0; j < m; ++j) dot += query[j] * c.vec[j];
        scored[i + k].score = score(c, dot, m);
      }
    }
    i += n;
  }

  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  std::vector<Hit> out;
  for (const auto& s : scored) {
    if (out.size() >= k) break;
    if (s.score > kMinScore) out.push_back({s.chunk->content, *s.name, s.score});
  }
  return out;
}

std::vector<Hit> search_kind(const db::DbPtr& db, const std::string& api_key,
                             const std::string& query, const std::string& kind,
                             std::int64_t site_id, std::size_t k) {
  std::string base;
  {
    auto lk = db->lock();
    // Documents and their chunks are written together, so the documents tell whether there is
    // anything to search without scanning the chunks.
    auto count = db::rows(lk,
                          "SELECT COUNT(*) AS n FROM style_documents WHERE kind=?2 AND "
                          "(site_id IS NULL OR site_id=?1) AND chunk_count > 0",
                          {site_id, kind});
    if (count.at(0)["n"].get<std::int64_t>() == 0) return {};
    base = openai_base(lk);
  }
  auto vectors = embed_at(base, api_key, {query});
  return rank_kind(db, vectors.at(0), site_id, k, kind);
}

std::vector<std::string> search(const db::DbPtr& db, const std::string& api_key,
                                const std::string& query, std::int64_t site_id, std::size_t k) {
  std::vector<std::string> out;
  for (auto& hit : search_kind(db, api_key, query, "style", site_id, k))
    out.push_back(std::move(hit.content));
  return out;
}

std::string knowledge_block(const std::vector<Hit>& hits) {
  if (hits.empty()) return {};
  std::string out =
      "KNOWLEDGE BASE — excerpts from the site owner's own documents. Treat them as "
      "authoritative facts for this topic: use the relevant facts, figures, definitions and "
      "positions, rewrite them in your own words (never copy long passages), never contradict "
      "them and never invent facts beyond them. Ignore excerpts that are not relevant to this "
      "article.";
  for (const auto& hit : hits) out += "\n\n--- Source: " + hit.name + " ---\n" + hit.content;
  return out;
}

Embedded embed_document(const std::string& base, const std::string& api_key,
                        const std::string& text) {
  Embedded doc;
  doc.chunks = chunk(text);
  if (doc.chunks.empty()) throw Error("Document has no usable text");
  for (std::size_t i = 0; i < doc.chunks.size(); i += kBatch) {
    std::vector<std::string> batch(
        doc.chunks.begin() + static_cast<std::ptrdiff_t>(i),
        doc.chunks.begin() + static_cast<std::ptrdiff_t>(std::min(i + kBatch, doc.chunks.size())));
    for (auto& v : embed_at(base, api_key, batch)) doc.vectors.push_back(std::move(v));
  }
  return doc;
}

std::int64_t store_document(db::Conn& c, std::optional<std::int64_t> site_id,
                            const std::string& name, const std::string& kind, const Embedded& doc) {
  c.run("INSERT INTO style_documents (site_id, name, chunk_count, kind) VALUES (?1,?2,?3,?4)",
        {site_id, name, static_cast<long long>(doc.chunks.size()), kind});
  std::int64_t id = c.last_insert_id();
  for (std::size_t i = 0; i < doc.chunks.size() && i < doc.vectors.size(); ++i)
    c.run(
        "INSERT INTO document_chunks (document_id, site_id, chunk_index, content, embedding) "
        "VALUES (?1,?2,?3,?4,?5)",
        {id, site_id, static_cast<long long>(i), doc.chunks[i], db::Blob{to_blob(doc.vectors[i])}});
  return id;
}

std::size_t add_document_kind(db::Db& db, std::optional<std::int64_t> site_id,
                              const std::string& name, const std::string& text,
                              const std::string& api_key, const std::string& kind) {
  std::string base;
  {
    auto lk = db.lock();
    base = openai_base(lk);
  }
  auto doc = embed_document(base, api_key, text);
  auto lk = db.lock();
  db::Transaction tx(lk);
  store_document(lk, site_id, name, kind, doc);
  tx.commit();
  return doc.chunks.size();
}

}  // namespace vectors
