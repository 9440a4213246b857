// The product research step: a web search per product, up to three review pages, and the
// model's extraction of specifications, pros, cons and use cases from them.
#include <fmt/format.h>

#include <chrono>

#include "html/cleanup.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/serper.h"
#include "platform/strings.h"
#include "platform/unicode.h"
#include "products/product.h"

using json = nlohmann::json;
namespace http = platform::http;
namespace uc = platform::unicode;

namespace product {
namespace {

constexpr std::chrono::seconds kPageTimeout{6};
// 4 shifted left by 20 bits is 4,194,304 bytes, or 4 MiB.
constexpr std::size_t kMaxPageBytes = std::size_t{4} << 20;
constexpr std::size_t kSources = 3;
constexpr std::size_t kPageChars = 2500;
constexpr double kTemperature = 0.2;

// Shops and price comparison sites; a plain substring of the lower-cased link. Brand names with
// a dot match every country domain.
constexpr std::string_view kShopMarkers[] = {
    "amazon.",        "bol.com",
    "coolblue.",      "mediamarkt.",
    "ebay.",          "walmart.com",
    "aliexpress.com", "alternate.nl",
    "megekko.nl",     "idealo.",
    "beslist.nl",     "kieskeurig.nl",
    "saturn.de",      "tweakers.net/pricewatch",
};

// The search answer ({"organic": [...]}); an empty object when the search failed or its body is
// no JSON. Its results are kept in `paid` under what is asked, not under the key.
json search(const std::string& key, const std::string& name, const std::string& language,
            std::vector<std::string>& log, const db::PaidAnswers& paid) {
  http::Request rq = platform::serper::search_request(
      key, "\"" + name + "\" review OR test OR specifications", gl_for(language), language, 8);
  // The request body is the key, so another name, language or search country is a different
  // question. A nullopt from the callback stands for a failed search, already logged unless the
  // body was not JSON.
  auto answer = paid.once({"serper", rq.body.data}, [&]() -> std::optional<json> {
    http::Response rs;
    try {
      rs = http::send(rq);
    } catch (const std::exception& e) {
      log.push_back(fmt::format("Serper error for \"{}\": {}", name, e.what()));
      return std::nullopt;
    }
    if (!rs.ok()) {
      log.push_back(
          fmt::format("Serper answered {} for \"{}\"", http::status_text(rs.status), name));
      return std::nullopt;
    }
    json read = platform::read_json(rs.body);
    if (read.is_discarded()) return std::nullopt;
    // Valid JSON without an organic array becomes an empty array, which counts as an answer with
    // no results and not as a failure.
    json organic = read.is_object() ? read.value("organic", json()) : json();
    return organic.is_array() ? std::move(organic) : json::array();
  });
  // The array is wrapped again because fetch_sources looks for the "organic" member. A failed
  // search and one without results both end as no sources.
  return answer ? json{{"organic", std::move(*answer)}} : json::object();
}

// The page's text, or nothing when it cannot be read.
std::optional<std::string> page_text(const std::string& link) {
  // Nothing here is logged: an empty link, an error status and an exception all come back as
  // nullopt, and fetch_sources then uses the search snippet.
  if (link.empty()) return std::nullopt;
  http::Request rq;
  rq.url = link;
  rq.user_agent = "Mozilla/5.0 (compatible; RevaderOrorivur/1.0)";
  rq.header("Accept", "text/html");
  rq.timeout = kPageTimeout;
  rq.max_body = kMaxPageBytes;
  rq.reach = http::Reach::public_only;  // a review page found by search
  try {
    auto rs = http::send(rq);
    if (!rs.ok()) return std::nullopt;
    return html_to_text(rs.decoded_text(), kPageChars);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Chooses between two tasks. Without sources the model answers from its own knowledge and is told
// to omit what it doubts; with sources it may state only what they say. Both ask for the same
// keys, so research_products can merge either answer in the same way.
std::pair<std::string, std::string> prompts_for(const std::string& name,
                                                const std::string& language,
                                                const std::vector<Source>& sources) {
  const std::string lang = lang_name(language);
  if (sources.empty())
    return {fmt::format("You are a knowledgeable product expert. Provide accurate product "
                        "specifications, pros, cons, and use cases based on your training data. "
                        "Be factual and honest - if you are not sure about a specification, omit "
                        "it rather than guessing. Always respond in valid JSON. Respond in {}.",
                        lang),
            "Product: " + name + "\nLanguage: " + language +
                "\n\nProvide product information based on your knowledge. Include real "
                "specifications where you are confident. JSON format: { \"product_name\": \"" +
                name +
                "\", \"key_specs\": {\"spec_name\": \"value\"}, \"pros\": [\"max 5 real pros\"], "
                "\"cons\": [\"max 4 real cons\"], \"use_cases\": [\"max 3 ideal use cases\"], "
                "\"summary\": \"2-3 sentence expert summary\" }"};
  std::vector<std::string> blocks;
  // The number is computed before the block is added, so the first source is 1.
  for (const auto& s : sources)
    blocks.push_back(fmt::format("Source {}: {}\n{}", blocks.size() + 1, s.title, s.body));
  return {fmt::format("You are a product data extractor. Extract factual information from review "
                      "sources. Only state facts found in the sources. Always respond in valid "
                      "JSON. Respond in {}.",
                      lang),
          "Product: " + name + "\nLanguage: " + language + "\n\n" +
              platform::strings::join(blocks, "\n\n") + "\n\nExtract JSON: { \"product_name\": \"" +
              name +
              "\", \"key_specs\": {}, \"pros\": [\"max 5\"], \"cons\": [\"max 4\"], "
              "\"use_cases\": [\"max 3\"], \"summary\": \"2-3 sentences\" }"};
}

// Holds a value for each key the prompts ask for. The model's answer is laid over it, so a key
// left out of the answer, or a failed extraction, leaves the default in place.
json default_item(const std::string& name) {
  return {{"product_name", name},       {"key_specs", json::object()},
          {"pros", json::array()},      {"cons", json::array()},
          {"use_cases", json::array()}, {"summary", "No research data available."}};
}

}  // namespace

bool is_shop_url(std::string_view link) {
  const std::string lower = uc::to_lower(link);
  for (auto marker : kShopMarkers)
    if (lower.find(marker) != std::string::npos) return true;
  return false;
}

// Markup is removed before the cut, so the limit counts characters of visible text and a page with
// heavy markup still yields its full share.
std::string html_to_text(std::string_view html, std::size_t max_chars) {
  return uc::substr(html::strip_html(html), 0, max_chars);
}

// Shop results are passed over without using a slot, while each other result takes one, even when
// its page fails and only the snippet is left. Results shop, A, B, shop, C, D therefore give A, B
// and C, and D is not fetched.
std::vector<Source> fetch_sources(const json& search_answer) {
  std::vector<Source> out;
  const json& organic = member(search_answer, "organic");
  if (!organic.is_array()) return out;
  for (const auto& result : organic) {
    if (out.size() == kSources) break;
    const std::string link = platform::text_member(result, "link");
    if (is_shop_url(link)) continue;
    auto text = page_text(link);
    out.push_back({platform::text_member(result, "title"),
                   text ? std::move(*text) : platform::text_member(result, "snippet")});
  }
  return out;
}

ProductResearch research_products(const std::optional<std::string>& serper_key,
                                  std::string language, const std::vector<std::string>& names,
                                  const Llm& llm, const db::PaidAnswers& paid) {
  // Set before the loop because the search country, the search language and the prompts all depend
  // on it.
  if (language.empty()) language = "nl";
  // A missing or blank key skips the search altogether; the extraction still runs, with the prompt
  // for no sources.
  const std::string key = serper_key ? uc::trim(*serper_key) : std::string();
  ProductResearch research;
  auto& log = research.log_lines;
  for (const auto& raw : names) {
    const std::string name = uc::trim(raw);
    json item = default_item(name);
    std::vector<Source> sources;
    if (!key.empty()) sources = fetch_sources(search(key, name, language, log, paid));

    auto [system, user] = prompts_for(name, language, sources);
    try {
      // The prompts contain the source texts, so changed page text asks for a new extraction. The
      // callback either returns a value or throws, which the dereference relies on; it must not
      // start returning nullopt.
      json answer = *paid.once({system, user}, [&] {
        return std::optional<json>(llm.json(system, user, kTemperature));
      });
      if (answer.is_object()) {
        // Keys of the answer replace the defaults, a null included, and keys nobody asked for are
        // kept as well.
        for (auto& [k, v] : answer.items()) item[k] = v;
        // Restores the requested name in case the model spelled it differently.
        item["product_name"] = name;
      } else {
        log.push_back(fmt::format("Extraction for \"{}\" returned no object", name));
      }
    } catch (const std::exception& e) {
      log.push_back(fmt::format("Extraction failed for \"{}\": {}", name, e.what()));
    }

    // Set after the merge so that a "name" in the answer cannot displace the one that also keys
    // by_name.
    item["name"] = name;
    // The prompts do not ask for a rating or verdict. Null gives each item these members even so,
    // while a value the model sent on its own stays.
    if (!item.contains("rating")) item["rating"] = nullptr;
    if (!item.contains("verdict")) item["verdict"] = nullptr;
    json summary = json::object();
    for (const char* k : {"key_specs", "pros", "cons", "use_cases", "rating", "verdict"})
      summary[k] = member(item, k);
    // A name given twice appears twice in items but once here, where the later result replaces the
    // earlier.
    research.by_name[name] = std::move(summary);
    // Written after a failed extraction too, so such a product leaves both its error and this
    // line. The item is moved only afterwards, once the summary has been copied from it.
    log.push_back(fmt::format("Researched \"{}\" ({} sources)", name, sources.size()));
    research.items.push_back(std::move(item));
  }
  return research;
}

}  // namespace product
