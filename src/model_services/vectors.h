#pragma once
// Text embeddings (OpenAI), overlapping word windows, the stored vector form and the similarity
// search over the per-site library.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/db.h"

namespace vectors {

using Vector = std::vector<float>;

// One library search result.
struct Hit {
  std::string content;
  std::string name;  // the document's name
  float score;
};

inline constexpr std::chrono::seconds kEmbedTimeout{60};
inline constexpr const char* kEmbeddingModel = "text-embedding-3-small";

// The OpenAI base URL the embeddings go to: the `openai_base_url` setting, else the
// QUILLORY_ENDPOINTS base, else the public API. Throws when that address is unsafe.
std::string openai_base(db::Conn& c);

// One request for all texts; one vector per text, in the order of the texts. Blocks up to
// kEmbedTimeout.
std::vector<Vector> embed_at(const std::string& base, const std::string& api_key,
                             const std::vector<std::string>& texts);

// Windows of at most 600 words, 100 shared with the next; windows of 50 characters or fewer
// are dropped.
std::vector<std::string> chunk(std::string_view text);

// 4-byte little-endian IEEE 754 floats, no header.
std::vector<std::uint8_t> to_blob(const Vector& v);
Vector from_blob(const std::uint8_t* data, std::size_t size);
inline Vector from_blob(const std::vector<std::uint8_t>& bytes) {
  return from_blob(bytes.data(), bytes.size());
}

// Cosine similarity over the common leading components, in single precision, summed in index
// order; 0 when either side is empty or zero.
float cosine(const Vector& q, const Vector& c);

// The k best chunks of a kind for a site (its own and the shared ones) scoring above 0.2,
// best first. The database lock is held only while rows are read.
std::vector<Hit> rank_kind(const db::DbPtr& db, const Vector& query, std::int64_t site_id,
                           std::size_t k, const std::string& kind);
// Embeds the query (no request when the site has nothing of that kind) and ranks.
std::vector<Hit> search_kind(const db::DbPtr& db, const std::string& api_key,
                             const std::string& query, const std::string& kind,
                             std::int64_t site_id, std::size_t k);
// search_kind for "style", reduced to the chunks' texts.
std::vector<std::string> search(const db::DbPtr& db, const std::string& api_key,
                                const std::string& query, std::int64_t site_id, std::size_t k);
// The knowledge excerpts as prompt text ("" for none).
std::string knowledge_block(const std::vector<Hit>& hits);

// A document cut into chunks with one vector per chunk, ready to be stored.
struct Embedded {
  std::vector<std::string> chunks;
  std::vector<Vector> vectors;
};
// Chunks the text and embeds the chunks, 20 per request. Throws "Document has no usable text"
// when no chunk is left.
Embedded embed_document(const std::string& base, const std::string& api_key,
                        const std::string& text);
// Writes the document row and its chunk rows; returns the new document's id. The caller holds
// the lock and a transaction.
std::int64_t store_document(db::Conn& c, std::optional<std::int64_t> site_id,
                            const std::string& name, const std::string& kind, const Embedded& doc);
// Chunks, embeds (lock released) and stores one document in one transaction; returns the
// number of chunks.
std::size_t add_document_kind(db::Db& db, std::optional<std::int64_t> site_id,
                              const std::string& name, const std::string& text,
                              const std::string& api_key, const std::string& kind);

}  // namespace vectors
