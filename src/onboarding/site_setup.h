#pragma once
// Connecting a new site: checks of the typed domain, platform detection, a short reading of the
// website and the model-backed answers to the setup questions. Nothing here stores anything.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/table.h"
#include "platform/http.h"

namespace site_setup {

using json = nlohmann::json;

inline constexpr std::string_view kUserAgent = "Mozilla/5.0 (compatible; QuillorySetup/1.0)";
// Pages of the typed site are read up to this size.
inline constexpr std::size_t kMaxPageBytes = std::size_t{4} << 20;

// A GET of a page on the site the user typed: its user agent, the page limit, and the address
// check that keeps its redirects off this machine and the local network.
platform::http::Request site_request(std::string url, std::chrono::milliseconds timeout);

// What the user typed or pasted, as a bare lower-case host name ("" when nothing usable).
std::string normalize_domain(std::string_view typed);
// The host with "www." taken off, or put in front.
std::string alt_host(std::string_view host);

// One GET of https://{host}/: the status and the host the response finally came from, or the
// client's error text.
struct RootAnswer {
  std::optional<long> status;
  std::string final_host;
  std::string error;
};
RootAnswer fetch_root(std::string_view host);
json check_domain(std::string_view domain);

// (platform, evidence) from a home page's text and its header list (lower-case names).
std::pair<std::string, std::vector<std::string>> classify_platform(
    std::string_view page, const platform::http::Pairs& headers);
// The status of a GET, or nothing when no response came.
std::optional<long> probe_status(const std::string& url);
json detect_platform(std::string_view domain);

inline constexpr std::array<std::string_view, 4> SCAN_PAGES = {"", "/about", "/over-ons",
                                                               "/about-us"};
// A page's title, meta description and visible text.
std::string page_text(std::string_view html);
std::string site_scan_website(std::string_view domain);

inline constexpr std::array<std::string_view, 8> SETUP_QUESTIONS = {
    "What is this website about? (the subject, what you offer or sell)",
    "Who are your readers or customers?",
    "What should the articles achieve? (traffic, sales, authority)",
    "How should the articles sound? (tone, formal or informal)",
    "Words or phrases to always use, and words never to use",
    "Rules or facts the writer must respect (prices, claims, brand rules)",
    "Which topics or categories do you write about?",
    "How many articles per week, and how involved do you want to be? (check every article, only "
    "the weak ones, or let the AI publish)",
};

// The integration facts a connection explanation is based on, by platform.
std::string_view platform_facts(std::string_view platform);

// The prompts of the three model commands, built apart so they can be checked whole.
struct Prompt {
  std::string system;
  std::string user;
};
Prompt prefill_prompt(std::string_view name, std::string_view domain, std::string_view language,
                      std::string_view scan);
std::vector<std::string> prefill_answers(const json& reply);
Prompt connect_help_prompt(std::string_view platform, std::string_view webhook_url,
                           std::string_view error, std::string_view domain,
                           std::string_view language);
// Throws "Answer at least one question" when every answer is blank.
Prompt generate_prompt(std::string_view name, std::string_view domain, std::string_view language,
                       const std::vector<std::string>& answers);

// A complete, bounded proposal from whatever the model returned.
json normalize_setup(const json& reply);
std::vector<std::string> str_list(const json& value, std::size_t n);

// The unsaved connection values dressed up as a stored site row, for the publishing tests.
json connection_record(const std::string& platform, const std::string& webhook_url,
                       const std::string& api_key, const json& custom);
// "" after a passing test, the custom API's answer for "custom"; throws the test's message.
std::string test_connection_values(const std::string& platform, const std::string& webhook_url,
                                   const std::string& api_key, const json& custom);

void register_commands(command::CommandTable& table);

}  // namespace site_setup
