/*
 * Runs one paid web search for the steps that need outside pages. The country comes from the
 * context or its language, and the request goes through ctx.paid.once, keyed on the request body.
 */
#include "refine/refine_search.h"

#include <chrono>

#include "platform/error.h"
#include "platform/http.h"
#include "platform/serper.h"
#include "platform/unicode.h"

namespace http = platform::http;
namespace uc = platform::unicode;

namespace refine {

std::string serper_gl(const RefineCtx& ctx) {
  // Trimmed before the empty test, so a country of blanks falls through to the language.
  std::string country = uc::to_lower(uc::trim(ctx.country));
  if (!country.empty()) return country;
  static constexpr std::pair<std::string_view, std::string_view> kByLanguage[] = {
      {"nl", "nl"}, {"es", "es"}, {"de", "de"}, {"fr", "fr"}, {"pt", "br"}, {"it", "it"}};
  // The comparison is exact: "NL" or "nl-BE" matches no row and ends at "us".
  for (auto [lang, gl] : kByLanguage)
    if (ctx.language == lang) return std::string(gl);
  return "us";
}

std::vector<json> serper_search(const RefineCtx& ctx, const std::string& key,
                                const std::string& query, int count) {
  http::Request r =
      platform::serper::search_request(key, query, serper_gl(ctx), ctx.language, count);
  r.max_body = 16u << 20;
  // Keyed on what is asked, not on the key or the address: the same search finds the same.
  const json organic = *ctx.paid.once({"serper", r.body.data}, [&] {
    http::Response reply = http::send(r);
    // Throwing inside the callback means a failed search yields no value to keep.
    if (!reply.ok()) throw Error("Serper " + http::status_text(reply.status));
    json body = reply.json();
    json found = body.is_object() ? body.value("organic", json()) : json();
    return std::optional<json>(found.is_array() ? std::move(found) : json::array());
  });
  return std::vector<json>(organic.begin(), organic.end());
}

}  // namespace refine
