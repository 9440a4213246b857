// The credential forms and the affiliate keys of the site settings, through the dispatcher.
#include <map>

#include "affiliate/provider.h"
#include "platform/secrets.h"
#include "store/site_secrets.h"
#include "support/fixture.h"

using nlohmann::json;

namespace site_settings_test {

// Fixture that writes and reads the settings column by SQL, past the commands under test. A test
// can so start from text a command might never write, such as broken JSON, and can see exactly
// what a command left in the row.
class SiteSettingsTest : public testsupport::StoreTest {
 protected:
  // The text goes in as given, neither parsed nor sealed, so secrets in it are stored in the clear
  // and "not json" is a possible start.
  std::int64_t site_with_settings(const std::string& text) {
    auto id = make_site();
    exec("UPDATE sites SET settings=?1 WHERE id=?2", {text, id});
    return id;
  }
  // Gives the raw column text, with sealed secrets still sealed. The id must be that of an
  // existing site, since row 0 is read without a check.
  std::string settings_text(std::int64_t id) {
    return query("SELECT settings FROM sites WHERE id=?1", {id})[0]["settings"];
  }
  // The stored settings with the sealed secrets opened.
  json plain(std::int64_t id) { return lib::open_settings_secrets(json::parse(settings_text(id))); }
};

// Pins the descriptors the forms are built from: one network compared whole, the unusual fields
// picked out, then a table walked over all ten. Order counts as well as content, because entries
// are addressed by index.
TEST_F(SiteSettingsTest, ProvidersAnswerTheTenDescriptorsOfTheForms) {
  json meta = ok("affiliate_providers");
  // Has to be an ASSERT: the loop below uses the same index into the ten-row table, so a longer
  // answer would read past its end.
  ASSERT_EQ(meta.size(), 10u);
  EXPECT_EQ(meta[0]["id"], "bolcom");
  EXPECT_EQ(meta[9]["id"], "impact");
  EXPECT_EQ(meta[0], json::parse(R"({"fields":[
      {"key":"client_id","label":"Client ID","type":"text"},
      {"key":"client_secret","label":"Client Secret","type":"password"}],
      "id":"bolcom","label":"Bol.com","required":["client_id","client_secret"],
      "signup_url":"https://partner.bol.com/"})"));

  const json& amazon = meta[1];
  ASSERT_EQ(amazon["fields"].size(), 5u);
  EXPECT_EQ(amazon["required"], json({"client_id", "client_secret", "partner_tag"}));
  EXPECT_EQ(amazon["fields"][3]["label"],
            "Credential version (e.g. 2.2 \u2014 optional, derived from marketplace)");
  const json& market = amazon["fields"][4];
  EXPECT_EQ(market["key"], "marketplace");
  EXPECT_EQ(market["type"], "select");
  ASSERT_EQ(market["options"].size(), 9u);
  // A json object iterates in key order, so the first option is the smallest key: "amazon.co.uk"
  // comes before "amazon.com.mx" because '.' sorts before 'm'.
  EXPECT_EQ(market["options"].begin().key(), "amazon.co.uk");  // ordered by value
  EXPECT_EQ(market["options"]["amazon.com.mx"], "Amazon.com.mx");
  EXPECT_EQ(meta[6]["fields"][2]["options"].size(), 6u);
  EXPECT_EQ(meta[6]["fields"][2]["options"]["ebay.co.uk"], "eBay.co.uk");
  // Optional and no secret: the campaign id only turns on affiliate addresses.
  EXPECT_EQ(meta[6]["fields"][3], (json{{"key", "campaign_id"},
                                        {"label", "Campaign ID (for affiliate links)"},
                                        {"type", "text"}}));

  // Rows stand in the order of the answer, and the field names in the order of each "required"
  // list, since json arrays compare element by element. A new network needs its row at the
  // matching place.
  const std::vector<std::pair<std::string, std::vector<std::string>>> required = {
      {"bolcom", {"client_id", "client_secret"}},
      {"amazon", {"client_id", "client_secret", "partner_tag"}},
      {"tradetracker", {"customer_id", "passphrase"}},
      {"daisycon", {"username", "password", "publisher_id"}},
      {"awin", {"api_key", "publisher_id"}},
      {"cj", {"personal_access_token", "company_id"}},
      {"ebay", {"client_id", "client_secret"}},
      {"rakuten", {"sid", "api_token"}},
      {"webgains", {"access_token", "publisher_id", "campaign_id"}},
      {"impact", {"account_sid", "auth_token"}}};
  // Counts password fields over all networks together, not per network.
  std::size_t secrets = 0;
  for (std::size_t i = 0; i < meta.size(); ++i) {
    EXPECT_EQ(meta[i]["id"], required[i].first);
    EXPECT_EQ(meta[i]["required"], json(required[i].second));
    EXPECT_TRUE(meta[i]["signup_url"].get<std::string>().starts_with("https://"));
    for (const json& f : meta[i]["fields"]) {
      // The set of descriptor keys is closed: an extra key fails here, and so does "options" on a
      // field that is not a select. The dump of the field names the culprit.
      for (const auto& [k, v] : f.items())
        EXPECT_TRUE(k == "key" || k == "label" || k == "type" ||
                    (k == "options" && f["type"] == "select"))
            << f.dump();
      if (f["type"] == "password") ++secrets;
    }
  }
  // Ten secrets over ten networks. The last test of this file asks for at least one per network,
  // so together they mean exactly one each; a second secret field in a network changes this
  // number.
  EXPECT_EQ(secrets, 10u);
  EXPECT_EQ(meta[4]["signup_url"], "https://www.awin.com/gb/publishers");
  EXPECT_EQ(meta[5]["signup_url"], "https://signup.cj.com/member/signup/publisher/");
  EXPECT_EQ(meta[8]["signup_url"], "https://www.webgains.com/public/en/publishers/");

  // Keys match exactly: no trimming, no case folding, and the empty text is no provider.
  for (const char* key : {"Bolcom", " bolcom", "bolcom ", "", "AMAZON"})
    EXPECT_FALSE(affiliate::Provider::parse(key)) << key;
}

// One command on a site whose settings start as `before`; the affiliate keys after it (secrets
// opened), or the error.
struct Case {
  // Shown through SCOPED_TRACE when a case fails, so it should say which rule the case is about.
  const char* name;
  // Written to the column as is. In a refused case it is also the expected text afterwards.
  std::string before;
  const char* command;
  json args;   // siteId is added
  // Compared with the whole opened document, so unrelated settings that must survive, like "theme"
  // in the first case, are listed too. Stays null and unread in refused cases.
  json after;  // affiliate_apis and masterfeed_provider of the stored settings; null: absent
  // A non-null text marks the case as a refusal and must equal the whole message.
  const char* error = nullptr;
};

// Runs a table of cases, each on a fresh site. A successful command must leave the expected
// document and add one event; a refused one must leave the text and the event count alone.
TEST_F(SiteSettingsTest, CredentialCommandsReadChangeAndWriteTheSettings) {
  const json awin = {{"api_key", "k1"}, {"publisher_id", "7"}};
  // Expected values show the normalising done on save: " 42 " becomes "42", 2.5 becomes "2.5",
  // true becomes "true", and a partner_tag sent for bolcom disappears because that form has no
  // such field.
  const std::vector<Case> cases = {
      {"trimmed, numbers and booleans as text, foreign keys dropped, first save is masterfeed",
       R"({"theme":"x"})",
       "affiliate_save_credentials",
       {{"provider", "bolcom"},
        {"creds", {{"client_id", " 42 "}, {"client_secret", 2.5}, {"partner_tag", "t"}}}},
       {{"affiliate_apis", {{"bolcom", {{"client_id", "42"}, {"client_secret", "2.5"}}}}},
        {"masterfeed_provider", "bolcom"},
        {"theme", "x"}}},
      {"booleans as text; an optional blank, null, list or object dropped",
       "{}",
       "affiliate_save_credentials",
       {{"provider", "daisycon"},
        {"creds",
         {{"username", true},
          {"password", "pw"},
          {"publisher_id", 7},
          {"media_id", json::array({1})}}}},
       {{"affiliate_apis",
         {{"daisycon", {{"username", "true"}, {"password", "pw"}, {"publisher_id", "7"}}}}},
        {"masterfeed_provider", "daisycon"}}},
      {"optional fields left blank",
       "{}",
       "affiliate_save_credentials",
       {{"provider", "tradetracker"},
        {"creds", {{"customer_id", "c"}, {"passphrase", "p"}, {"affiliate_site_id", "  "}}}},
       {{"affiliate_apis", {{"tradetracker", {{"customer_id", "c"}, {"passphrase", "p"}}}}},
        {"masterfeed_provider", "tradetracker"}}},
      {"the whole entry is replaced; a second network leaves the masterfeed",
       json({{"affiliate_apis", {{"awin", awin}, {"foo", {{"a", "b"}}}}},
             {"masterfeed_provider", "bolcom"}})
           .dump(),
       "affiliate_save_credentials",
       {{"provider", "awin"}, {"creds", {{"api_key", "k2"}, {"publisher_id", "8"}}}},
       {{"affiliate_apis",
         {{"awin", {{"api_key", "k2"}, {"publisher_id", "8"}}}, {"foo", {{"a", "b"}}}}},
        {"masterfeed_provider", "bolcom"}}},
      {"an empty object removes the entry and the masterfeed naming it",
       R"({"affiliate_apis":{"awin":{"api_key":"k1"}},"masterfeed_provider":"awin"})",
       "affiliate_save_credentials",
       {{"provider", "awin"}, {"creds", json::object()}},
       {{"affiliate_apis", json::object()}}},
      {"null and a list remove too; another masterfeed stays",
       R"({"affiliate_apis":{"awin":{"api_key":"k1"}},"masterfeed_provider":"cj"})",
       "affiliate_save_credentials",
       {{"provider", "awin"}, {"creds", json::array({"x"})}},
       {{"affiliate_apis", json::object()}, {"masterfeed_provider", "cj"}}},
      {"an empty masterfeed text counts as set",
       R"({"masterfeed_provider":""})",
       "affiliate_save_credentials",
       {{"provider", "cj"}, {"creds", {{"company_id", "9"}, {"personal_access_token", "t"}}}},
       {{"affiliate_apis", {{"cj", {{"company_id", "9"}, {"personal_access_token", "t"}}}}},
        {"masterfeed_provider", ""}}},
      {"invalid settings JSON counts as an empty object",
       "not json",
       "affiliate_save_credentials",
       {{"provider", "impact"}, {"creds", {{"account_sid", "a"}, {"auth_token", "t"}}}},
       {{"affiliate_apis", {{"impact", {{"account_sid", "a"}, {"auth_token", "t"}}}}},
        {"masterfeed_provider", "impact"}}},
      // A required field emptied, blank or left out is refused by its label: the stored
      // credentials, and so the configured networks, stay as they were.
      {"a required field emptied, the secret sent back as its mask",
       R"({"affiliate_apis":{"bolcom":{"client_id":"id","client_secret":"bol-secret-1234"}},)"
       R"("masterfeed_provider":"bolcom"})",
       "affiliate_save_credentials",
       {{"provider", "bolcom"},
        {"creds", {{"client_id", ""}, {"client_secret", secrets::mask("bol-secret-1234")}}}},
       nullptr,
       "Client ID is required."},
      {"a required secret blank",
       R"({"affiliate_apis":{"daisycon":{"username":"u","password":"p","publisher_id":"7"}}})",
       "affiliate_save_credentials",
       {{"provider", "daisycon"},
        {"creds", {{"username", "u"}, {"password", " \t "}, {"publisher_id", "7"}}}},
       nullptr,
       "Password is required."},
      {"a required field null",
       "{}",
       "affiliate_save_credentials",
       {{"provider", "daisycon"},
        {"creds", {{"username", "u"}, {"password", "p"}, {"publisher_id", nullptr}}}},
       nullptr,
       "Publisher ID is required."},
      {"a required field left out",
       "{}",
       "affiliate_save_credentials",
       {{"provider", "amazon"}, {"creds", {{"client_id", "i"}, {"client_secret", "s"}}}},
       nullptr,
       "Partner Tag is required."},
      {"a provider key with a capital is refused",
       "{}",
       "affiliate_save_credentials",
       {{"provider", "Awin"}, {"creds", awin}},
       nullptr,
       "Unsupported affiliate provider: Awin"},
      {"any known key becomes the masterfeed, credentials or not",
       "{}",
       "affiliate_set_masterfeed",
       {{"provider", "webgains"}},
       {{"masterfeed_provider", "webgains"}}},
      {"an unknown key removes it",
       R"({"masterfeed_provider":"bolcom"})",
       "affiliate_set_masterfeed",
       {{"provider", "Amazon"}},
       json::object()},
      {"null removes it",
       R"({"masterfeed_provider":"bolcom"})",
       "affiliate_set_masterfeed",
       {{"provider", nullptr}},
       json::object()},
      {"absent removes it, invalid JSON is replaced", "[1]", "affiliate_set_masterfeed",
       json::object(), json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new site per case keeps the cases independent, so they can be reordered or removed freely.
    const auto site = site_with_settings(c.before);
    json args = c.args;
    args["siteId"] = site;
    // Taken after the site is made, so that only what the command itself adds is counted.
    const int events_before = events();
    if (c.error) {
      EXPECT_EQ(fails(c.command, args), c.error);
      // Compares text, not parsed JSON: even a rewrite with the same meaning, or one that merely
      // sealed the clear secrets of the start text, would show up.
      EXPECT_EQ(settings_text(site), c.before);
      EXPECT_EQ(events(), events_before);
      continue;
    }
    ok(c.command, args);
    // Secrets are opened first, which lets the table state them in the clear although the commands
    // store them sealed.
    EXPECT_EQ(plain(site), c.after);
    EXPECT_EQ(events(), events_before + 1);
  }
  // The provider and credentials sent here are valid, so the unknown site id is what remains to be
  // refused. One argument object serves all three commands.
  for (const char* command :
       {"affiliate_save_credentials", "affiliate_set_masterfeed", "affiliate_site_state"})
    EXPECT_EQ(fails(command, {{"siteId", 999}, {"provider", "awin"}, {"creds", awin}}),
              "Site not found.")
        << command;
}

// Covers the reading side: what the state answer makes of settings that are broken, incomplete or
// partly unknown.
TEST_F(SiteSettingsTest, SiteStateReportsCountedValuesAndConfiguredNetworks) {
  // Text that does not parse is answered like empty settings: no credentials, no providers, a null
  // masterfeed and the language "nl".
  const auto broken = site_with_settings("{oops");
  EXPECT_EQ(ok("affiliate_site_state", {{"siteId", broken}}),
            json({{"credentials", json::object()},
                  {"language", "nl"},
                  {"masterfeed_provider", nullptr},
                  {"providers", json::array()}}));
  // Reading must not repair or replace the stored text, even when it is unusable.
  EXPECT_EQ(settings_text(broken), "{oops");

  // Four entries, four outcomes: impact is complete but untidy, awin lacks its required api_key,
  // zzz is no known network, and cj holds a text where an object belongs.
  const auto site = site_with_settings(json{
      {"affiliate_apis",
       {{"impact", {{"account_sid", " a "}, {"auth_token", 5}}},
        {"awin", {{"publisher_id", "7"}}},
        {"zzz", {{"x", "y"}}},
        {"cj", "not an object"}}},
      {"masterfeed_provider", "  "}}.dump());
  json state = ok("affiliate_site_state", {{"siteId", site}});
  // Values are normalised before they are shown: " a " becomes "a", and the number 5 becomes "5"
  // and is then masked as a secret. An incomplete network still shows what it has; zzz and cj are
  // left out.
  EXPECT_EQ(state["credentials"],
            json({{"awin", {{"publisher_id", "7"}}},
                  {"impact", {{"account_sid", "a"}, {"auth_token", secrets::mask("5")}}}}));
  // A network is listed once its required fields are filled. Awin has just publisher_id, so it
  // appears under credentials but not here.
  EXPECT_EQ(state["providers"], json({"impact"}));
  // A blank masterfeed reads as null here, while the save command treats a stored empty text as
  // already set and leaves it.
  EXPECT_EQ(state["masterfeed_provider"], nullptr);
}

// Follows one secret through its life: saved, shown as a mask, sent back as that mask, replaced by
// a new value, and finally read from a row that holds it unsealed.
TEST_F(SiteSettingsTest, SecretFieldsAreSealedAtRestMaskedWhenShownAndKeptWhenTheMaskReturns) {
  const auto site = make_site();
  ok("affiliate_save_credentials",
     {{"siteId", site},
      {"provider", "bolcom"},
      {"creds", {{"client_id", "public-id"}, {"client_secret", "bol-secret-1234"}}}});
  // Read from the row itself, since the answers of the commands show the mask instead of the
  // stored form.
  json stored = json::parse(settings_text(site))["affiliate_apis"]["bolcom"];
  EXPECT_EQ(stored["client_id"], "public-id");
  // Kept for the comparison after the second save, which needs this exact sealed text.
  const std::string sealed = stored["client_secret"];
  EXPECT_TRUE(sealed.starts_with("enc:v1:"));
  EXPECT_EQ(secrets::open(sealed), "bol-secret-1234");

  const std::string mask = secrets::mask("bol-secret-1234");
  json state = ok("affiliate_site_state", {{"siteId", site}});
  EXPECT_EQ(state["credentials"]["bolcom"],
            json({{"client_id", "public-id"}, {"client_secret", mask}}));
  EXPECT_EQ(state["providers"], json({"bolcom"}));

  json listed;
  // In this answer the settings are a JSON text inside the site object, so they need a parse of
  // their own. If the site were missing, listed would stay null and the comparisons below would
  // fail.
  for (const json& s : ok("list_sites"))
    if (s["id"] == site) listed = json::parse(s["settings"].get<std::string>());
  EXPECT_EQ(listed["affiliate_apis"]["bolcom"]["client_secret"], mask);
  EXPECT_EQ(listed["affiliate_apis"]["bolcom"]["client_id"], "public-id");

  // The form sends back what it was shown: the stored value stays as it is.
  ok("affiliate_save_credentials", {{"siteId", site},
                                    {"provider", "bolcom"},
                                    {"creds", {{"client_id", "id-2"}, {"client_secret", mask}}}});
  stored = json::parse(settings_text(site))["affiliate_apis"]["bolcom"];
  // Compares the sealed text rather than the opened secret, so sealing the same value anew into a
  // different text would fail. The changed client_id next to it shows that the save did take
  // place.
  EXPECT_EQ(stored["client_secret"], sealed);
  EXPECT_EQ(stored["client_id"], "id-2");

  ok("affiliate_save_credentials",
     {{"siteId", site},
      {"provider", "bolcom"},
      {"creds", {{"client_id", "id-2"}, {"client_secret", "new-secret"}}}});
  // A value other than the mask counts as a new secret and replaces the old one.
  EXPECT_EQ(plain(site)["affiliate_apis"]["bolcom"]["client_secret"], "new-secret");

  // A value stored in the clear by an older version still reads.
  exec("UPDATE sites SET settings=?1 WHERE id=?2",
       {json{{"affiliate_apis", {{"awin", {{"api_key", "plain-key"}, {"publisher_id", "1"}}}}}}
            .dump(),
        site});
  // "plain-key" has no "enc:v1:" prefix, yet it must be masked like a sealed value and must count
  // towards a configured network.
  state = ok("affiliate_site_state", {{"siteId", site}});
  EXPECT_EQ(state["credentials"]["awin"]["api_key"], secrets::mask("plain-key"));
  EXPECT_EQ(state["providers"], json({"awin"}));
}

// Every secret of every scope, saved through its own command: sealed in the raw row, masked in
// every answer that shows it; every other field as it was given.
TEST_F(SiteSettingsTest, EverySecretOfEveryScopeIsSealedAtRestAndMaskedInAnswers) {
  // All scopes share this one site, so each later save also shows whether it left the earlier
  // secrets intact.
  const auto site = make_site();
  // The prefix proves that the value is not stored in the clear, and opening it proves that it is
  // the right secret. The type check comes first because get<std::string>() throws on anything but
  // a string.
  auto sealed_as = [](const json& raw, const std::string& plain) {
    return raw.is_string() && raw.get<std::string>().starts_with("enc:v1:") &&
           secrets::open(raw.get<std::string>()) == plain;
  };
  // Asks for the list anew on each call, so it shows the site as it is at that moment; the result
  // is null if the site is not listed.
  auto listed_site = [&] {
    for (const json& s : ok("list_sites"))
      if (s["id"] == site) return s;
    return json();
  };

  // Affiliate networks: each network's form, every field filled.
  std::map<std::string, json> given;
  // Driven by the descriptors rather than a fixed list, so a new network or field is covered
  // without a change here.
  for (const json& network : ok("affiliate_providers")) {
    const std::string key = network["id"];
    json creds = json::object();
    bool has_secret = false;
    for (const json& f : network["fields"]) {
      const std::string field = f["key"];
      // Selects take their first option. Other fields get a value naming network and field, such
      // as "bolcom-client_id-value", so a value that lands in the wrong place cannot pass.
      creds[field] =
          f["type"] == "select" ? f["options"].begin().key() : key + "-" + field + "-value";
      has_secret = has_secret || f["type"] == "password";
    }
    EXPECT_TRUE(has_secret) << key << " has no secret field";
    ok("affiliate_save_credentials", {{"siteId", site}, {"provider", key}, {"creds", creds}});
    given[key] = creds;
  }
  // Read after the last network is saved, so a save that damaged another network's entry would
  // show. It is used again below as the reference for the site editor.
  const json raw = json::parse(settings_text(site))["affiliate_apis"];
  const json state = ok("affiliate_site_state", {{"siteId", site}})["credentials"];
  const json listed = json::parse(listed_site()["settings"].get<std::string>())["affiliate_apis"];
  for (const json& network : ok("affiliate_providers")) {
    const std::string key = network["id"];
    for (const json& f : network["fields"]) {
      const std::string field = f["key"];
      const std::string plain = given[key][field];
      SCOPED_TRACE(key + "." + field);
      // Each field is checked in three places: the stored row, the state answer and the site list.
      // Secrets must be sealed in the first and masked in the other two; the rest must be equal
      // everywhere.
      if (f["type"] == "password") {
        EXPECT_TRUE(sealed_as(raw[key][field], plain)) << raw[key][field];
        EXPECT_EQ(state[key][field], secrets::mask(plain));
        EXPECT_EQ(listed[key][field], secrets::mask(plain));
      } else {
        EXPECT_EQ(raw[key][field], plain);
        EXPECT_EQ(state[key][field], plain);
        EXPECT_EQ(listed[key][field], plain);
      }
    }
  }

  // The site's own columns and the other secrets of its settings document.
  const json versions = json::array({{{"language", "de"}, {"token", "de-token-0001"}}});
  // This secret is itself a JSON text, but it is sealed and masked as one string.
  const std::string key_file = R"({"key":"ga4-key-file"})";
  const json ga4 = {{"credentials", key_file}, {"property_id", "9"}};
  // The analytics key file as the analytics connection stores it.
  json with_ga4 = json::parse(settings_text(site));
  // Sealed in a document of its own and then merged in, so the affiliate entries already sealed in
  // the row are carried over unchanged.
  with_ga4["ga4"] = json::parse(lib::seal_settings_secrets(json{{"ga4", ga4}}.dump(), "{}"))["ga4"];
  exec("UPDATE sites SET settings=?1 WHERE id=?2", {with_ga4.dump(), site});
  // Starts from the listed site, as an editor would, so the affiliate and analytics secrets in it
  // are masks. Saving it must bring back the stored values and not store the masks.
  json edited = listed_site();
  edited["api_key"] = "site-api-key-1";
  edited["serper_api_key"] = "site-serper-key-2";
  json doc = json::parse(edited["settings"].get<std::string>());
  doc["language_versions"] = versions;
  edited["settings"] = doc.dump();
  ok("save_site", {{"site", edited}});
  const json row = query("SELECT * FROM sites WHERE id=?1", {site})[0];
  const json stored = json::parse(row["settings"].get<std::string>());
  EXPECT_TRUE(sealed_as(row["api_key"], "site-api-key-1"));
  EXPECT_TRUE(sealed_as(row["serper_api_key"], "site-serper-key-2"));
  EXPECT_TRUE(sealed_as(stored["language_versions"][0]["token"], "de-token-0001"));
  // The save received the mask of the key file, so opening to the full text here proves that the
  // stored value was kept.
  EXPECT_TRUE(sealed_as(stored["ga4"]["credentials"], key_file));
  EXPECT_EQ(stored["affiliate_apis"], raw);  // the editor's masks kept every stored credential
  // Listed again after the save, because the earlier copy holds the values as they were sent, not
  // as the program shows them.
  const json shown = listed_site();
  const json shown_doc = json::parse(shown["settings"].get<std::string>());
  EXPECT_EQ(shown["api_key"], secrets::mask("site-api-key-1"));
  EXPECT_EQ(shown["serper_api_key"], secrets::mask("site-serper-key-2"));
  EXPECT_EQ(shown_doc["language_versions"][0]["token"], secrets::mask("de-token-0001"));
  EXPECT_EQ(shown_doc["ga4"]["credentials"], secrets::mask(key_file));

  // Global settings: every key the program reads a key from, and one that is no secret.
  const std::vector<std::string> keys = {"openai_api_key",  "anthropic_api_key",
                                         "image_api_key",   "image_text_api_key",
                                         "pixabay_api_key", "serper_api_key"};
  // The theme is the counterexample: it must pass through unsealed and unmasked, which a rule that
  // sealed every setting would break.
  json values = {{"theme", "dark"}};
  for (const std::string& k : keys) values[k] = k + "-value";
  ok("save_settings", {{"values", values}});
  const json answer = ok("get_settings");
  for (const std::string& k : keys) {
    SCOPED_TRACE(k);
    // Global settings have one row per key, so the sealed text is the row's whole value instead of
    // a field inside a document.
    EXPECT_TRUE(
        sealed_as(query("SELECT value FROM settings WHERE key=?1", {k})[0]["value"], k + "-value"));
    EXPECT_EQ(answer[k], secrets::mask(k + "-value"));
  }
  EXPECT_EQ(query("SELECT value FROM settings WHERE key='theme'")[0]["value"], "dark");
  EXPECT_EQ(answer["theme"], "dark");
}

}  // namespace site_settings_test
