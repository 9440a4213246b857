/*
 * Recognises a question asked before by a SHA-256 digest of its parts. The kept text carries that
 * digest beside the reply and is matched on reading, while PaidAnswers passes it to its callbacks
 * as the key.
 */
#include "store/kept_reply.h"

#include "platform/crypto.h"
#include "platform/json.h"

namespace db {
namespace {

// Each part with its length, so no two different questions read as the same text.
std::string digest(std::initializer_list<std::string_view> asked) {
  // The parts "ab", "c" give "2:ab1:c", but "a", "bc" give "1:a2:bc".
  std::string text;
  for (std::string_view part : asked) {
    text += std::to_string(part.size());
    text += ':';
    text += part;
  }
  return platform::crypto::sha256_hex(text);
}

}  // namespace

std::string kept_reply_text(std::initializer_list<std::string_view> asked,
                            const nlohmann::json& reply) {
  // Invalid UTF-8 in the reply is replaced; the default handler would throw instead and the reply
  // would not be kept.
  return nlohmann::json{{"asked", digest(asked)}, {"reply", reply}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> kept_reply(std::string_view kept,
                                         std::initializer_list<std::string_view> asked) {
  if (kept.empty()) return std::nullopt;
  const nlohmann::json j = platform::read_json(kept);
  // The check for "reply" must come first, since [] on a const object requires the key to exist.
  if (!j.is_object() || !j.contains("reply")) return std::nullopt;
  const auto at = j.find("asked");
  if (at == j.end() || !at->is_string() || *at != digest(asked)) return std::nullopt;
  return j["reply"];
}

std::optional<nlohmann::json> PaidAnswers::once(
    std::initializer_list<std::string_view> asked,
    const std::function<std::optional<nlohmann::json>()>& pay) const {
  const std::string key = find || keep ? digest(asked) : std::string();
  // Tests presence, not content: a kept JSON null is also returned without paying.
  if (find)
    if (auto kept = find(key)) return kept;
  auto answer = pay();
  if (answer && keep) keep(key, *answer);
  return answer;
}

}  // namespace db
