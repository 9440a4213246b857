#pragma once
// A paid model reply kept on the row of the work it serves, until that work's result is stored
// or the reply is refused for its content: a restart or a wait in between does not pay for it
// again. It is used again only for the very same question, so an edit made meanwhile asks anew.
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace db {

// The text kept for `reply`, the answer to the question made of `asked` (its prompts).
std::string kept_reply_text(std::initializer_list<std::string_view> asked,
                            const nlohmann::json& reply);

// The reply in `kept` (a column's text) when it answered exactly `asked`; else nothing, also for
// a text that is not one of ours.
std::optional<nlohmann::json> kept_reply(std::string_view kept,
                                         std::initializer_list<std::string_view> asked);

// The paid answers of one piece of work that pays several times, each kept as soon as it is
// paid for under the digest of its question. Empty functions keep nothing.
struct PaidAnswers {
  // The answer kept under a question's digest, if any.
  std::function<std::optional<nlohmann::json>(const std::string& digest)> find;
  std::function<void(const std::string& digest, const nlohmann::json& answer)> keep;

  // The answer kept for the question made of `asked`; else what `pay` gives, kept before it is
  // returned (none is not kept). What `pay` throws goes through, nothing kept.
  std::optional<nlohmann::json> once(
      std::initializer_list<std::string_view> asked,
      const std::function<std::optional<nlohmann::json>()>& pay) const;
};

}  // namespace db
