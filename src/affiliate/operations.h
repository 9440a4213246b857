#pragma once
// The operations over every network: category lists, keyword search, product details, lookup by
// EAN and the credential test. Each network answers them through one row of the network table,
// so a network is one more file and one more row.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "affiliate/api.h"

namespace affiliate {

struct SearchQuery {
  std::string query;                    // trimmed
  std::optional<std::string> category;  // none: no category
  std::uint32_t page = 1;               // 1 or more
  std::uint32_t page_size = 20;         // 1 to 100
};

// What one network does for each operation. A null entry is a network that cannot do it yet.
struct Network {
  Provider::Id id;
  std::vector<Category> (*categories)(const Api&);
  SearchResult (*search)(const Api&, const SearchQuery&);
  std::optional<Product> (*details)(const Api&, const std::string& id);
  std::optional<Product> (*by_ean)(const Api&, const std::string& ean);
  // True when the credentials work; any failure (a throw included) counts as rejected.
  bool (*validate)(const Api&);
};

const Network& network_of(Provider provider);

// The category list of the client's network, cached a day under "cat" when not empty.
std::vector<Category> get_categories(const Api& api, const std::optional<std::string>& parent_id);
// Page and size normalised, the query trimmed, an empty category dropped; results with products
// cached an hour under "search".
SearchResult search_products(const Api& api, std::string_view query,
                             const std::optional<std::string>& category, std::uint32_t page,
                             std::uint32_t page_size);
SearchResult search_inner(const Api& api, const SearchQuery& query);
std::optional<Product> details_inner(const Api& api, const std::string& id);
// The network's product for an EAN, cached an hour under "ean" when found.
std::optional<Product> find_product_by_ean(const Api& api, const std::string& ean);
bool validate_inner(const Api& api);

// An id as one path segment: every byte but ASCII letters, digits and - . _ ~ as %XX, and a
// segment of only dots fully escaped, so it names one resource whatever it holds.
std::string path_segment(std::string_view id);

// The category lists the networks without one of their own use.
std::vector<Category> bol_categories(const Api&);
std::vector<Category> amazon_categories(const Api&);
std::vector<Category> ebay_categories(const Api&);
std::vector<Category> no_categories(const Api&);

// The operations of each network, in its own file.
SearchResult bol_search(const Api& api, const SearchQuery& q);
std::optional<Product> bol_details(const Api& api, const std::string& id);
bool bol_validate(const Api& api);
SearchResult amazon_search(const Api& api, const SearchQuery& q);
std::optional<Product> amazon_details(const Api& api, const std::string& id);
std::optional<Product> amazon_by_ean(const Api& api, const std::string& ean);
bool amazon_validate(const Api& api);
SearchResult ebay_search(const Api& api, const SearchQuery& q);
std::optional<Product> ebay_details(const Api& api, const std::string& id);
std::optional<Product> ebay_by_ean(const Api& api, const std::string& ean);
bool ebay_validate(const Api& api);
SearchResult rakuten_network_search(const Api& api, const SearchQuery& q);
std::optional<Product> rakuten_details(const Api& api, const std::string& id);
std::optional<Product> rakuten_by_ean(const Api& api, const std::string& ean);
bool rakuten_validate(const Api& api);
SearchResult cj_search(const Api& api, const SearchQuery& q);
std::optional<Product> cj_details(const Api& api, const std::string& id);
std::optional<Product> cj_by_ean(const Api& api, const std::string& ean);
bool cj_validate(const Api& api);
std::vector<Category> impact_categories(const Api& api);
SearchResult impact_search(const Api& api, const SearchQuery& q);
std::optional<Product> impact_details(const Api& api, const std::string& id);
std::optional<Product> impact_by_ean(const Api& api, const std::string& ean);
bool impact_validate(const Api& api);
std::vector<Category> daisycon_categories(const Api& api);
SearchResult daisycon_search(const Api& api, const SearchQuery& q);
std::optional<Product> daisycon_details(const Api& api, const std::string& id);
std::optional<Product> daisycon_by_ean(const Api& api, const std::string& ean);
bool daisycon_validate(const Api& api);
std::vector<Category> tt_categories(const Api& api);
SearchResult tt_search(const Api& api, const SearchQuery& q);
std::optional<Product> tt_details(const Api& api, const std::string& id);
std::optional<Product> tt_by_ean(const Api& api, const std::string& ean);
bool tt_validate(const Api& api);
std::vector<Category> awin_categories(const Api& api);
SearchResult awin_search(const Api& api, const SearchQuery& q);
std::optional<Product> awin_details(const Api& api, const std::string& id);
std::optional<Product> awin_by_ean(const Api& api, const std::string& ean);
bool awin_validate(const Api& api);
std::vector<Category> webgains_categories(const Api& api);
SearchResult webgains_search(const Api& api, const SearchQuery& q);
std::optional<Product> webgains_details(const Api& api, const std::string& id);
std::optional<Product> webgains_by_ean(const Api& api, const std::string& ean);
bool webgains_validate(const Api& api);

// How a feed network finds one product in its downloaded feed: exact bytes, no trimming.
enum class FeedMatch { ean, ean_or_title };
std::optional<Product> feed_match(std::vector<Product> feed, const std::string& id,
                                  FeedMatch match);

}  // namespace affiliate
