#include "store/site_secrets.h"

#include <gtest/gtest.h>

#include "platform/secrets.h"
#include "support/fixture.h"

namespace {

using json = nlohmann::json;

class SiteSecretsTest : public testsupport::StoreTest {
 protected:
  json stored_settings() {
    return json::parse(query("SELECT settings FROM sites")[0]["settings"].get<std::string>());
  }
};

// The language versions' tokens go through save_site sealed, come back from list_sites masked,
// and a mask sent back keeps the token of the version with the same language.
TEST_F(SiteSecretsTest, LanguageVersionTokensAreSealedMaskedAndKept) {
  json versions =
      json::array({{{"language", "de"}, {"url", "https://de.test/x"}, {"token", "de-token-0001"}},
                   {{"language", "fr"}, {"url", "https://fr.test/x"}, {"token", "fr-token-0002"}},
                   {{"language", "es"}, {"url", "https://es.test/x"}}});
  auto id =
      ok("save_site", {{"site", {{"name", "A"}, {"settings", {{"language_versions", versions}}}}}})
          .get<std::int64_t>();
  json raw = stored_settings()["language_versions"];
  for (int i : {0, 1}) EXPECT_EQ(raw[i]["token"].get<std::string>().rfind("enc:v1:", 0), 0u);
  EXPECT_FALSE(raw[2].contains("token"));
  EXPECT_EQ(secrets::open(raw[1]["token"].get<std::string>()), "fr-token-0002");

  json listed = ok("list_sites")[0];
  json shown = json::parse(listed["settings"].get<std::string>())["language_versions"];
  EXPECT_EQ(shown[0]["token"], "\u2022\u2022\u2022\u20220001");
  EXPECT_EQ(shown[1]["token"], "\u2022\u2022\u2022\u20220002");
  EXPECT_EQ(shown[0]["url"], "https://de.test/x");

  // The editor reorders the rows, leaves the masks, changes one token and empties another.
  json edited = json::array({shown[1], shown[0], shown[2]});
  edited[2]["token"] = "es-token-0003";
  listed["settings"] = {{"language_versions", edited}};
  listed["id"] = id;
  ok("save_site", {{"site", listed}});
  json after = stored_settings()["language_versions"];
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0]["language"], "fr");
  EXPECT_EQ(secrets::open(after[0]["token"].get<std::string>()), "fr-token-0002");
  EXPECT_EQ(secrets::open(after[1]["token"].get<std::string>()), "de-token-0001");
  EXPECT_EQ(secrets::open(after[2]["token"].get<std::string>()), "es-token-0003");

  // A mask for a language that had no stored token matches by position; an empty token clears.
  after = lib::open_settings_secrets(stored_settings())["language_versions"];
  EXPECT_EQ(after[2]["token"], "es-token-0003");
  edited[0]["token"] = "";
  listed["settings"] = {{"language_versions", edited}};
  ok("save_site", {{"site", listed}});
  EXPECT_EQ(stored_settings()["language_versions"][0]["token"], "");
}

TEST(SiteSecretsHelpers, LeaveOtherShapesAlone) {
  for (const char* text : {"", "{not json", "[1,2]", R"({"language_versions":"x"})",
                           R"({"language_versions":[1,{"token":5}]})"})
    EXPECT_EQ(lib::seal_settings_secrets(text, ""), text) << text;
  EXPECT_EQ(lib::mask_settings_secrets(json::array({1})), json::array({1}));
}

TEST_F(SiteSecretsTest, Ga4KeySealedAtRestMaskedWhenListed) {
  const std::string key = R"({"private_key":"-----BEGIN PRIVATE KEY-----abcd"})";
  // A new site brings a plain key: it is stored sealed.
  auto id =
      ok("save_site",
         {{"site",
           {{"name", "S"},
            {"settings", {{"ga4", {{"credentials", key}, {"property_id", "1"}}}, {"x", 1}}}}}});
  json stored = json::parse(query("SELECT settings FROM sites")[0]["settings"].get<std::string>());
  const std::string sealed = stored["ga4"]["credentials"];
  EXPECT_EQ(sealed.rfind("enc:v1:", 0), 0u);
  EXPECT_EQ(secrets::open(sealed), key);

  json listed = json::parse(ok("list_sites")[0]["settings"].get<std::string>());
  EXPECT_EQ(listed["ga4"]["credentials"], secrets::mask(key));
  EXPECT_EQ(listed["x"], 1);

  // Saving the listed settings back keeps the stored key as it was.
  ok("save_site", {{"site", {{"id", id}, {"name", "S"}, {"settings", listed}}}});
  EXPECT_EQ(json::parse(query("SELECT settings FROM sites")[0]["settings"]
                            .get<std::string>())["ga4"]["credentials"],
            sealed);
}

TEST_F(SiteSecretsTest, Ga4KeySealingRules) {
  const std::string sealed = secrets::seal("the key");
  const json stored = {{"ga4", {{"credentials", sealed}}}};
  auto credentials_of = [](const std::string& text) {
    return json::parse(text)["ga4"]["credentials"].get<std::string>();
  };
  auto in = [](const std::string& v) { return json{{"ga4", {{"credentials", v}}}}.dump(); };
  EXPECT_EQ(credentials_of(lib::seal_settings_secrets(in(secrets::mask("the key")), stored.dump())),
            sealed);
  EXPECT_EQ(credentials_of(lib::seal_settings_secrets(in(sealed), stored.dump())), sealed);
  EXPECT_EQ(secrets::open(credentials_of(lib::seal_settings_secrets(in("new key"), stored.dump()))),
            "new key");
  EXPECT_EQ(credentials_of(lib::seal_settings_secrets(in(""), stored.dump())), "");
  // A mask of something else is not the stored key's mask: it is taken as a new value.
  EXPECT_EQ(secrets::open(credentials_of(
                lib::seal_settings_secrets(in(secrets::mask("other value")), stored.dump()))),
            secrets::mask("other value"));
  for (const std::string text : {"[]", "{not json", R"({"ga4":{"credentials":5}})", R"({"ga4":7})"})
    EXPECT_EQ(lib::seal_settings_secrets(text, stored.dump()), text);
  EXPECT_EQ(
      lib::mask_settings_secrets(json{{"ga4", {{"credentials", sealed}, {"property_id", "p"}}}}),
      json({{"ga4", {{"credentials", secrets::mask("the key")}, {"property_id", "p"}}}}));
  EXPECT_EQ(lib::mask_settings_secrets(json{{"ga4", 1}}), json({{"ga4", 1}}));
}

}  // namespace
