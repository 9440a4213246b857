#pragma once
// The three records every network answers in, with their JSON form: every member written, in
// declaration order; reading is strict (a repeated member, a missing required one or a wrong type
// refuses the whole text).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace affiliate {

// What the price refresh reads of a product found by EAN.
struct ProductHit {
  std::optional<double> price;
  std::optional<double> rating;
  std::string ean;
  std::string title;
  std::string url;
  std::string currency;
  std::optional<std::string> image_url;
  std::optional<std::string> brand;
  std::optional<std::string> category;
  std::optional<std::uint32_t> rating_count;
};

struct Product {
  std::optional<std::string> ean;
  std::string title;
  std::string description;
  std::optional<double> price;
  std::string currency;
  std::optional<std::string> image_url;
  std::optional<double> rating;
  std::optional<std::uint64_t> rating_count;
  std::optional<std::string> brand;
  std::optional<std::string> category;
  std::optional<std::string> url;
  std::string provider;

  // The product as the price refresh sees it; `looked_up` stands in for a missing EAN.
  ProductHit hit(std::string_view looked_up) const;
  bool operator==(const Product&) const = default;
};

struct Category {
  std::string id;
  std::string name;
  bool has_children = false;
  std::optional<nlohmann::json> product_count;
  bool operator==(const Category&) const = default;
};

struct SearchResult {
  std::vector<Product> products;
  std::uint64_t total = 0;
  std::vector<nlohmann::json> refinements;
  bool operator==(const SearchResult&) const = default;
};

// The JSON forms, members in declaration order.
nlohmann::ordered_json to_ordered(const Product& p);
nlohmann::ordered_json to_ordered(const Category& c);
nlohmann::ordered_json to_ordered(const SearchResult& r);
template <class T>
nlohmann::ordered_json to_ordered(const std::vector<T>& list) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& item : list) out.push_back(to_ordered(item));
  return out;
}

// Compact JSON text; texts from a network that are not valid UTF-8 are written with U+FFFD
// rather than thrown on.
template <class T>
std::string write(const T& record) {
  return to_ordered(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The same value as a command answers it.
template <class T>
nlohmann::json to_value(const T& record) {
  return nlohmann::json::parse(write(record));
}

// Reads a whole text as one record (or list of records); none when it does not read.
template <class T>
std::optional<T> read(std::string_view text);

// The same rules over an already parsed value (no repeated-member check: parsing dropped them).
std::optional<Product> product_from(const nlohmann::json& v);
std::optional<Category> category_from(const nlohmann::json& v);
std::optional<SearchResult> search_result_from(const nlohmann::json& v);

}  // namespace affiliate
