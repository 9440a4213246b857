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

}  // namespace
