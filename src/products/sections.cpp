// The product data and product research sections of the writer prompt.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/json.h"
#include "platform/strings.h"
#include "products/product.h"

using json = nlohmann::json;

namespace product {
namespace {

// An array element by element, an object as its member values in key order, else nothing.
std::vector<json> list_of(const json& value) {
  // An object's keys are dropped here, so products stored under keys are handled like a plain
  // array.
  std::vector<json> out;
  if (value.is_array() || value.is_object())
    for (const auto& v : value) out.push_back(v);
  return out;
}

// The entry whose number reading is strictly above (or below) every earlier one: the first of
// equal values wins.
const json& extreme(const std::vector<json>& entries, bool highest) {
  // The list must not be empty, since front() would then be undefined; the callers check sizes
  // first. The result refers into the caller's vector and is valid only as long as that is.
  const json* best = &entries.front();
  for (const auto& e : entries) {
    // Values are compared as numbers but returned as given: for the ratings 4.5, "4.7" and 4.7 the
    // highest is the text "4.7". A later NaN never wins, as comparisons with it are false.
    const double n = number_of(e), b = number_of(*best);
    if (highest ? n > b : n < b) best = &e;
  }
  return *best;
}

// "provider: currency price" for each offer with a price, in provider order.
std::vector<std::string> offers_of(const json& product, const json& links,
                                   const std::string& currency) {
  std::vector<std::string> out;
  const json& ean = member(product, "ean");
  if (!truthy(ean)) return out;
  // Offers are keyed by EAN as text. show writes a numeric EAN as plain digits without an
  // exponent, so it can match such a key.
  const json& offers = member(links, show(ean));
  if (!offers.is_object()) return out;
  for (const auto& [provider, offer] : offers.items()) {
    const json& price = member(offer, "price");
    if (!truthy(price)) continue;
    const json& c = member(offer, "currency");
    // An offer without its own currency takes the product's, passed in by the caller.
    out.push_back(
        fmt::format("{}: {} {}", provider, c.is_null() ? currency : show(c), nf(number_of(price))));
  }
  return out;
}

}  // namespace

// research_of reads these three keys back, so a renamed key must change in both.
json to_json(const ProductResearch& research) {
  return {{"notes", research.log_lines}, {"items", research.items}, {"by_name", research.by_name}};
}

// The items are taken as stored, without a type check; research_prompt_addition tests for an array
// before it uses them.
ProductResearch research_of(const json& stored) {
  ProductResearch r;
  r.log_lines = platform::string_elements(member(stored, "notes"));
  r.items = member(stored, "items");
  r.by_name = member(stored, "by_name");
  return r;
}

std::string build_product_data_section(const json& brief_content) {
  const std::vector<json> products = list_of(member(brief_content, "products"));
  const json& links = member(brief_content, "affiliate_links");

  // Without product records the section is only the numbered names, such as "1. A" and "2. B", and
  // with no list of names either it is empty.
  if (products.empty()) {
    const json& names = member(brief_content, "product_names");
    if (!names.is_array()) return "";
    std::vector<std::string> lines;
    for (const auto& n : names) lines.push_back(fmt::format("{}. {}", lines.size() + 1, show(n)));
    return platform::strings::join(lines, "\n");
  }

  std::vector<std::string> lines;
  std::vector<json> prices, ratings, counts;
  std::string currency = "EUR";
  int n = 1;
  for (const auto& p : products) {
    const json& title_value = member(p, "title");
    const std::string title =
        title_value.is_string() ? title_value.get<std::string>() : "Unknown Product";
    const json& c = member(p, "currency");
    currency = c.is_null() ? "EUR" : show(c);

    const json &brand = member(p, "brand"), &price = member(p, "price"),
               &rating = member(p, "rating"), &count = member(p, "rating_count"),
               &category = member(p, "category");
    lines.push_back(fmt::format("{}. {}", n, title));
    if (truthy(brand)) lines.push_back("   Brand: " + show(brand));
    // Tested for null and not for truth, so a price of 0 is printed as 0.00. The comparison
    // further down collects only truthy prices and leaves it out.
    if (!price.is_null())
      lines.push_back(fmt::format("   Price: {} {}", currency, nf(number_of(price))));
    // The review count is shown only beside a rating, though it is still collected for the
    // comparison.
    if (truthy(rating))
      lines.push_back(fmt::format("   Rating: {}/5{}", show(rating),
                                  truthy(count) ? " (" + show(count) + " reviews)" : ""));
    if (truthy(category)) lines.push_back("   Category: " + show(category));
    if (auto offers = offers_of(p, links, currency); !offers.empty())
      lines.push_back("   Also available at: " + platform::strings::join(offers, ", "));
    lines.push_back(fmt::format("   [SHORTCODE: PRODUCT_BLOCK: {}]", title));
    lines.push_back("");
    ++n;

    // The JSON values are kept as given, so the comparison can print a rating the way its product
    // line shows it.
    if (truthy(price)) prices.push_back(price);
    if (truthy(rating)) ratings.push_back(rating);
    if (truthy(count)) counts.push_back(count);
  }

  // A comparison needs two prices or two ratings. The review count line needs just one count but
  // appears only inside this block.
  if (prices.size() >= 2 || ratings.size() >= 2) {
    lines.push_back("SUMMARY FOR COMPARISON:");
    if (prices.size() >= 2) {
      // Starting from the infinities lets the first real price set both ends. Prices 199 and
      // 1249.5 in EUR give a range of EUR 199.00 to EUR 1,249.50 and a difference of EUR 1,050.50.
      double low = std::numeric_limits<double>::infinity(), high = -low;
      for (const auto& p : prices) {
        const double v = number_of(p);
        // Skipped so that an unreadable number cannot affect either end of the range.
        if (std::isnan(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
      }
      lines.push_back(
          fmt::format("- Price range: {} {} \u2013 {} {}", currency, nf(low), currency, nf(high)));
      lines.push_back(fmt::format("- Price difference between cheapest and most expensive: {} {}",
                                  currency, nf(high - low)));
    }
    if (ratings.size() >= 2) {
      lines.push_back(fmt::format("- Highest rated: {}/5", show(extreme(ratings, true))));
      lines.push_back(fmt::format("- Lowest rated: {}/5", show(extreme(ratings, false))));
    }
    if (!counts.empty())
      lines.push_back(fmt::format("- Most reviewed: {} reviews", show(extreme(counts, true))));
  }
  return platform::strings::join(lines, "\n");
}

// Each item gets a heading and then only the lines it has data for, so an item left at its empty
// lists prints no specs, pros or cons.
std::string research_prompt_addition(const ProductResearch& research) {
  if (!research.items.is_array() || research.items.empty()) return "";
  std::string out =
      "\n\nPRODUCT RESEARCH (use these REAL specs and reviewer opinions \u2014 they take priority "
      "over your training data):";
  for (const auto& item : research.items) {
    out += "\n\n### " + val_str(member(item, "product_name"));
    if (const json& specs = member(item, "key_specs"); specs.is_object() && !specs.empty()) {
      std::vector<std::string> parts;
      // The specs come out in key order, because nlohmann's default object is sorted by key.
      for (const auto& [name, value] : specs.items())
        parts.push_back(fmt::format("{}: {}", name, val_str(value)));
      out += "\nKey Specs: " + platform::strings::join(parts, ", ");
    }
    // The pairs fix the order and wording of the lines. Pros "quiet" and "light" become "Pros
    // (from real reviews): quiet; light"; the semicolon keeps entries apart that contain commas.
    for (auto [key, label] :
         {std::pair{"pros", "Pros (from real reviews): "},
          std::pair{"cons", "Cons (from real reviews): "}, std::pair{"use_cases", "Best for: "}}) {
      const json& list = member(item, key);
      if (!list.is_array() || list.empty()) continue;
      std::vector<std::string> parts;
      // Entries that are not text are written as compact JSON, so an odd answer from the model
      // does not break the section.
      for (const auto& v : list) parts.push_back(val_str(v));
      out += std::string("\n") + label + platform::strings::join(parts, "; ");
    }
    if (const json& summary = member(item, "summary");
        summary.is_string() && !summary.get_ref<const std::string&>().empty())
      out += "\nReviewer consensus: " + summary.get<std::string>();
  }
  // Reached only when there are items, so the prompt does not refer to research that is not there.
  out +=
      "\n\nIMPORTANT: Use the real specs and pros/cons from the research above. Do NOT invent "
      "specifications.";
  return out;
}

}  // namespace product
