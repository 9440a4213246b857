#pragma once
// The Google client of the analytics subsystem: service-account sign-in (a signed JWT
// exchanged at the OAuth token endpoint), GA4 Data API reports and Search Console queries.
// Every failure is an Error whose text is the one message the caller stores or shows.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace analytics {

// The parsed service-account key file.
struct Creds {
  std::string client_email;
  std::string private_key;
  std::string token_uri;
};

// Reads the key file; throws Error with the key file message.
Creds parse_creds(std::string_view key_file);

// The RS256 JWT for the token request, issued at `now_seconds`.
std::string build_jwt(const Creds& creds, const std::string& scope, std::int64_t now_seconds);

// "Google API error ({status}): {detail}" for a refused request.
std::string api_error(long status, std::string_view body);

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string pct_encode(std::string_view text);

// Both read-only scopes, joined by one blank.
std::string scopes();

struct GaRow;
struct ScData;

class Google {
 public:
  struct Call {
    std::string method;
    std::string url;
  };

  // Trailing "/" are removed from both bases.
  static Google with_bases(std::string ga_base, std::string sc_base);
  // The published Google addresses, or the `ga4` and `search_console` bases of the endpoints.
  static Google standard();

  const std::string& ga_base() const { return ga_base_; }
  const std::string& sc_base() const { return sc_base_; }

  // Signs in with the key file; the access token.
  std::string token(std::string_view key_file) const;
  // An authorised request; the answer's JSON.
  nlohmann::json call(const Call& call, const std::string& token,
                      const nlohmann::json* body = nullptr) const;
  nlohmann::json ga_report(const std::string& property_id, const std::string& token,
                           const nlohmann::json& body) const;
  nlohmann::json sc_query(const std::string& property, const std::string& token,
                          const nlohmann::json& body) const;
  // A one-row report for yesterday; throws on any failure.
  void test_ga4(std::string_view key_file, const std::string& property_id) const;
  // The Search Console properties the account sees, as sc_sites gives them.
  nlohmann::json list_sc_properties(std::string_view key_file) const;
  static nlohmann::json sc_sites(const nlohmann::json& answer);
  // Tries each candidate of sc_url_variants(property) until one answers a probe query.
  void test_sc(std::string_view key_file, const std::string& property) const;

  // The sync's two phases: the 7-day GA4 page report and the Search Console queries.
  std::vector<GaRow> fetch_ga4(std::string_view key_file, const std::string& property_id,
                               const std::string& start, const std::string& end) const;
  ScData fetch_sc(std::string_view key_file, const std::string& property, const std::string& start,
                  const std::string& end) const;

 private:
  std::string ga_base_;
  std::string sc_base_;
};

inline constexpr std::chrono::seconds kGoogleTimeout{60};

}  // namespace analytics
