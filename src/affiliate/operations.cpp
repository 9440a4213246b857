/*
 * Routes each affiliate operation to the network a client belongs to, through a constant table of
 * function pointers indexed by provider id. Category, search and EAN calls look in the client's
 * cache first; on a miss they go through one dispatch helper, which picks the row's function, runs
 * it and turns a JSON library exception into the network's own error. Non-empty answers are
 * written back, while an empty one is not, so the next call asks the network again. Details and
 * validation skip the cache. The fixed category lists and the escaping of ids for URL paths live
 * here too.
 */
#include "affiliate/operations.h"

#include "affiliate/values.h"
#include "platform/http.h"
#include "platform/unicode.h"

using json = nlohmann::json;

namespace affiliate {
namespace {

[[noreturn]] void unavailable(const Api& api) {
  throw Error(std::string(api.name()) + " is not available in this version.");
}

// Looks a function up by pointer to member, so one template serves all the operation columns. The
// returned reference points into the static table and stays valid for the whole run.
template <class F>
const F& entry(const Api& api, F Network::*field) {
  const F& fn = network_of(api.provider()).*field;
  if (!fn) unavailable(api);
  return fn;
}

// Runs one network call; a library error while reading its answer (a member of an unexpected
// kind, a number out of range) becomes the network's own text, never the library's.
template <class F, class... A>
auto call(const Api& api, F Network::*field, A&&... args) {
  const F& fn = entry(api, field);
  try {
    // Exceptions of other types thrown by the network function pass through unchanged.
    return fn(api, std::forward<A>(args)...);
  } catch (const nlohmann::json::exception&) {
    throw Error(api.unreadable());
  }
}

}  // namespace

// The lookup goes by position, not by the id stored in the row: awin is 4 in the enum, so its
// calls use table[4]. A row out of order would send one network's calls to another. Bol.com has
// one function for both lookups, so an EAN reaches it as if it were an id.
const Network& network_of(Provider provider) {
  // Index order of Provider.
  static const Network table[] = {
      {Provider::bolcom, bol_categories, bol_search, bol_details, bol_details, bol_validate},
      {Provider::amazon, amazon_categories, amazon_search, amazon_details, amazon_by_ean,
       amazon_validate},
      {Provider::tradetracker, tt_categories, tt_search, tt_details, tt_by_ean, tt_validate},
      {Provider::daisycon, daisycon_categories, daisycon_search, daisycon_details, daisycon_by_ean,
       daisycon_validate},
      {Provider::awin, awin_categories, awin_search, awin_details, awin_by_ean, awin_validate},
      {Provider::cj, no_categories, cj_search, cj_details, cj_by_ean, cj_validate},
      {Provider::ebay, ebay_categories, ebay_search, ebay_details, ebay_by_ean, ebay_validate},
      {Provider::rakuten, no_categories, rakuten_network_search, rakuten_details, rakuten_by_ean,
       rakuten_validate},
      {Provider::webgains, webgains_categories, webgains_search, webgains_details, webgains_by_ean,
       webgains_validate},
      {Provider::impact, impact_categories, impact_search, impact_details, impact_by_ean,
       impact_validate},
  };
  // Catches a missing or extra row at compile time, but not two rows that changed places.
  static_assert(std::size(table) == Provider::ALL.size());
  return table[provider.id];
}

std::vector<Category> get_categories(const Api& api, const std::optional<std::string>& parent_id) {
  // A missing parent id and an empty one share the same cache entry.
  const std::string key = parent_id.value_or("");
  if (auto hit = api.cache_get<std::vector<Category>>("cat", key)) return std::move(*hit);
  auto list = call(api, &Network::categories);
  if (!list.empty()) api.cache_put("cat", key, list, 86400);
  return list;
}

SearchResult search_products(const Api& api, std::string_view query,
                             const std::optional<std::string>& category, std::uint32_t page,
                             std::uint32_t page_size) {
  SearchQuery q;
  q.page = page == 0 ? 1 : page;
  // A size of 0 becomes 1, not the struct's default of 20, and 500 becomes 100.
  q.page_size = std::min<std::uint32_t>(page_size == 0 ? 1 : page_size, 100);
  q.query = platform::unicode::trim(query);
  if (category && !category->empty()) q.category = *category;
  // Built after normalising, so equivalent calls share one entry: " shoes " with page 0 and size
  // 500 gives "shoes||1|100", the same as "shoes" with page 1 and size 100.
  const std::string key = q.query + "|" + q.category.value_or("") + "|" + std::to_string(q.page) +
                          "|" + std::to_string(q.page_size);
  if (auto hit = api.cache_get<SearchResult>("search", key)) return std::move(*hit);
  SearchResult result = search_inner(api, q);
  // The products decide, not the total: a page past the end is not stored even when the total is
  // above zero.
  if (!result.products.empty()) api.cache_put("search", key, result, 3600);
  return result;
}

// Neither normalises nor caches, so the caller must pass a query that already keeps the ranges of
// SearchQuery.
SearchResult search_inner(const Api& api, const SearchQuery& query) {
  return call(api, &Network::search, query);
}

std::optional<Product> details_inner(const Api& api, const std::string& id) {
  return call(api, &Network::details, id);
}

// The EAN serves as cache key and argument exactly as given; a caller that wants spaces or other
// spellings to match must clean it first.
std::optional<Product> find_product_by_ean(const Api& api, const std::string& ean) {
  if (auto hit = api.cache_get<Product>("ean", ean)) return hit;
  auto found = call(api, &Network::by_ean, ean);
  if (found) api.cache_put("ean", ean, *found, 3600);
  return found;
}

// False covers both a refusal by the network function and an exception on the way, so the result
// does not tell wrong credentials from a failed connection.
bool validate_inner(const Api& api) {
  try {
    return call(api, &Network::validate);
  } catch (const std::exception&) {
    return false;
  }
}

std::string path_segment(std::string_view id) {
  // Dots need no escaping in a URL, so "." or ".." would pass through url_encode and could then be
  // read as a step in the path. Here ".." becomes "%2E%2E", while "a.b" takes the normal route
  // below.
  if (!id.empty() && id.find_first_not_of('.') == std::string_view::npos) {
    std::string out;
    for (std::size_t i = 0; i < id.size(); ++i) out += "%2E";
    return out;
  }
  return platform::http::url_encode(id);
}

namespace {

std::vector<Category> built_in(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<Category> out;
  out.reserve(rows.size());
  // These lists carry no product counts, hence the empty third argument.
  for (const auto& [id, name] : rows) out.push_back(cat(id, name, std::nullopt));
  return out;
}

}  // namespace

std::vector<Category> bol_categories(const Api&) {
  return built_in({{"2512", "Baby & Peuter"},
                   {"8292", "Boeken"},
                   {"3133", "Computer & Elektronica"},
                   {"5765", "Eten & Drinken"},
                   {"10978", "Gezondheid & Verzorging"},
                   {"11129", "Huisdier"},
                   {"1403", "Kleding & Mode"},
                   {"7080", "Koken, Tafelen & Huishouden"},
                   {"3274", "Speelgoed"},
                   {"4012", "Sport & Vrije Tijd"},
                   {"1648", "Tuin & Klussen"},
                   {"6038", "Wonen"}});
}

// The ids are words here, and "All" is an ordinary row with its own id, unlike an absent category
// in SearchQuery.
std::vector<Category> amazon_categories(const Api&) {
  return built_in({{"All", "All Departments"},
                   {"Electronics", "Electronics"},
                   {"Computers", "Computers"},
                   {"HomeAndKitchen", "Home & Kitchen"},
                   {"Beauty", "Beauty"},
                   {"Fashion", "Fashion"},
                   {"Sports", "Sports & Outdoors"},
                   {"Toys", "Toys & Games"},
                   {"Books", "Books"},
                   {"Garden", "Garden & Outdoor"},
                   {"Baby", "Baby"},
                   {"Automotive", "Automotive"},
                   {"HealthPersonalCare", "Health & Personal Care"},
                   {"OfficeProducts", "Office Products"},
                   {"PetSupplies", "Pet Supplies"}});
}

std::vector<Category> ebay_categories(const Api&) {
  return built_in({{"550", "Art"},
                   {"2984", "Baby"},
                   {"267", "Books"},
                   {"625", "Cameras & Photo"},
                   {"15032", "Cell Phones"},
                   {"11450", "Clothing"},
                   {"58058", "Computers"},
                   {"293", "Consumer Electronics"},
                   {"11700", "Crafts"},
                   {"237", "Dolls & Bears"},
                   {"11232", "DVDs & Movies"},
                   {"45100", "Entertainment"},
                   {"172008", "Fashion"},
                   {"11116", "Garden"},
                   {"26395", "Health & Beauty"},
                   {"11233", "Music"},
                   {"281", "Jewelry"},
                   {"220", "Toys & Hobbies"},
                   {"888", "Sporting Goods"}});
}

// A real function rather than a null entry: a null one would make get_categories throw "not
// available" instead of giving an empty list.
std::vector<Category> no_categories(const Api&) {
  return {};
}

}  // namespace affiliate
