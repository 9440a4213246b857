#include "store/site_secrets.h"

#include "platform/secrets.h"
#include "support/fixture.h"

using nlohmann::json;
using testsupport::StoreTest;

class SiteSecrets : public StoreTest {};

TEST_F(SiteSecrets, SealedAtRestMaskedWhenListed) {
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

TEST_F(SiteSecrets, SealingRules) {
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
