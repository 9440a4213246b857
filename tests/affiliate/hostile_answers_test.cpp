// What a broken or hostile network answers, through the command a user runs: every answer is a
// clean text or a clean result, valid UTF-8, and never a library's message.
#include "affiliate/records.h"
#include "affiliate_fixture.h"

using namespace afftest;

namespace hostile_answers_test {

struct Network {
  std::string key;
  json creds;
  std::string error_500;  // the text of a 500 whose body holds the byte 0xFF
  bool reads_json;        // through the shared JSON reader: a number out of range is refused
};

const std::string kBadBody = "bad \xFF byte";
const std::string kReplaced = "bad \xEF\xBF\xBD byte";

const Network kNetworks[] = {
    {"bolcom",
     {{"client_id", "i"}, {"client_secret", "s"}},
     "Bol.com API error 500: " + kReplaced,
     false},
    {"amazon",
     {{"client_id", "i"}, {"client_secret", "s"}, {"partner_tag", "t-21"}},
     "Amazon Creators API error 500: " + kReplaced,
     false},
    {"ebay",
     {{"client_id", "i"}, {"client_secret", "s"}, {"marketplace", "ebay.de"}},
     "eBay Partner Network API error 500: " + kReplaced,
     true},
    {"rakuten",
     {{"sid", "1"}, {"api_token", "s"}},
     "Rakuten Advertising API error 500: " + kReplaced,
     false},
    {"cj",
     {{"company_id", "1"}, {"personal_access_token", "s"}},
     "CJ Affiliate API error 500: " + kReplaced,
     true},
    {"impact",
     {{"account_sid", "a"}, {"auth_token", "s"}},
     "Impact API error 500: " + kReplaced,
     true},
    {"daisycon",
     {{"username", "u"}, {"password", "s"}, {"publisher_id", "1"}},
     "Daisycon API error 500: " + kReplaced,
     true},
    {"tradetracker",
     {{"customer_id", "1"}, {"passphrase", "s"}, {"affiliate_site_id", "2"}},
     "",
     false},
    {"awin", {{"api_key", "k"}, {"publisher_id", "1"}}, "Awin API error 500: " + kReplaced, false},
    {"webgains",
     {{"access_token", "s"}, {"publisher_id", "1"}, {"campaign_id", "2"}},
     "Webgains API error 500: " + kReplaced,
     false},
};

class HostileAnswersTest : public AffiliateTest {
 protected:
  StubServer& stub_of(const std::string& key) {
    const std::pair<const char*, StubServer*> stubs[] = {{"bolcom", &bol},
                                                         {"amazon", &amazon},
                                                         {"ebay", &ebay},
                                                         {"rakuten", &rakuten},
                                                         {"cj", &cj},
                                                         {"impact", &impact},
                                                         {"daisycon", &daisycon},
                                                         {"tradetracker", &tradetracker},
                                                         {"awin", &awin},
                                                         {"webgains", &webgains}};
    for (const auto& [k, stub] : stubs)
      if (key == k) return *stub;
    throw std::logic_error("no stub for " + key);
  }
  // Token requests get a token; everything else the given reply.
  void answer_with(const Network& n, const StubReply& reply) {
    StubServer& stub = stub_of(n.key);
    auto handler = [reply](const RecordedRequest& r) {
      if (r.path.find("token") != std::string::npos) return token_reply("tok");
      return reply;
    };
    stub.on("GET", "/*", handler);
    stub.on("POST", "/*", handler);
  }
  // The search's answer, which must be a clean text or a clean result.
  command::Answer search(const Network& n, std::int64_t site) {
    // A new query each time: a result with products is cached.
    const std::string query = "tent " + std::to_string(++searches_);
    auto a = call("affiliate_search", {{"siteId", site}, {"query", query}, {"provider", n.key}});
    EXPECT_NO_THROW(a.value.dump()) << n.key;  // throws on invalid UTF-8
    if (!a.ok) {
      const std::string text = a.value.get<std::string>();
      EXPECT_EQ(text.find("json.exception"), std::string::npos) << n.key << ": " << text;
    }
    return a;
  }
  int searches_ = 0;
};

TEST_F(HostileAnswersTest, InvalidUtf8AndHugeNumbersGiveCleanTexts) {
  for (const auto& n : kNetworks) {
    SCOPED_TRACE(n.key);
    affiliate::mem_clear();
    const auto site = site_with({{n.key, n.creds}});

    answer_with(n, {500, kBadBody, "text/plain"});
    auto a = search(n, site);
    EXPECT_FALSE(a.ok);
    if (!n.error_500.empty()) EXPECT_EQ(a.value, n.error_500);

    // The byte inside an answer of each network's own kind (JSON, XML, CSV).
    const std::string bodies[] = {R"({"items":[{"title":"a)" + std::string("\xFF") + R"("}]})",
                                  "<result><item><productname>a\xFF</productname></item></result>",
                                  "aw_deep_link,product_name\nhttps://x,a\xFF\n"};
    for (const auto& body : bodies) {
      answer_with(n, {200, body});
      search(n, site);
    }

    answer_with(n, {200, R"({"total":1e400,"items":[]})"});
    a = search(n, site);
    if (n.reads_json)
      EXPECT_EQ(a.value, std::string(affiliate::Provider::parse(n.key)->label()) +
                             " returned an answer that cannot be read");
  }
}

TEST_F(HostileAnswersTest, RecordsWithInvalidUtf8AreWrittenWithReplacements) {
  affiliate::Product p;
  p.title = "Tent \xFF";
  p.provider = "awin";
  EXPECT_EQ(affiliate::to_value(p)["title"], "Tent \xEF\xBF\xBD");
  EXPECT_NE(affiliate::write(p).find("Tent \xEF\xBF\xBD"), std::string::npos);
}

}  // namespace hostile_answers_test
