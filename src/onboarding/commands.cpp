/*
 * Connects the site setup functions to the command table. Each handler reads its arguments by
 * name, calls one of the setup functions and returns the result as JSON. The handlers that need
 * the model first take a client from the settings, then build the prompt and only then send it, so
 * the database lock is already released while the request runs.
 */
#include "model_services/llm.h"
#include "onboarding/site_setup.h"
#include "platform/secrets.h"
#include "store/db.h"

namespace site_setup {

namespace {

using command::Args;
using command::Ctx;

// The model client from the settings; the lock is held only while they are read.
Llm model(Ctx& ctx) {
  // The guard lives until the return, so the client is built under the lock and the caller goes on
  // without it.
  auto lk = ctx.db->lock();
  return Llm::from_settings(lk.conn());
}

json check(Ctx&, const Args& a) {
  return check_domain(a.text("domain"));
}

json detect(Ctx&, const Args& a) {
  return detect_platform(a.text("domain"));
}

json scan(Ctx&, const Args& a) {
  return site_scan_website(a.text("domain"));
}

// A saved site's editor holds only the mask of its key: the test then uses the stored key.
std::string key_to_test(Ctx& ctx, const Args& a) {
  std::string typed = a.text("apiKey");
  auto site_id = a.opt_integer("siteId");
  // Without a site id there is no stored key to compare with, so the typed one is used.
  if (!site_id) return typed;
  json site;
  try {
    site = get_site(*ctx.db, *site_id);
  } catch (const Error&) {
    // A site that cannot be loaded does not stop the test; it runs with the key as typed.
    return typed;
  }
  std::string stored = db::str_member(site, "api_key").value_or("");
  // Only a text equal to the stored key's mask is swapped for that key. A newly typed key differs
  // from the mask and is tested as it is.
  return !stored.empty() && typed == secrets::mask(stored) ? stored : typed;
}

json test_values(Ctx& ctx, const Args& a) {
  const std::string platform = a.text("platform");
  const std::string url = a.text("webhookUrl");
  const std::string key = key_to_test(ctx, a);
  // Returns the custom test's text, or "" for other platforms. A null "custom" becomes an empty
  // object in connection_record.
  return test_connection_values(platform, url, key, a.raw("custom"));
}

json prefill(Ctx& ctx, const Args& a) {
  Llm llm = model(ctx);
  Prompt p = prefill_prompt(a.text("name"), a.text("domain"), a.text("language"), a.text("scan"));
  // The result has one string per setup question, whatever the JSON reply looks like.
  return prefill_answers(llm.json(p.system, p.user, 0.3));
}

json help(Ctx& ctx, const Args& a) {
  Llm llm = model(ctx);
  Prompt p = connect_help_prompt(a.text("platform"), a.text("webhookUrl"), a.text("error"),
                                 a.text("domain"), a.text("language"));
  return llm.text(p.system, p.user, 0.3);
}

json generate(Ctx& ctx, const Args& a) {
  Llm llm = model(ctx);
  // Throws on all-blank answers before the request below is made.
  Prompt p =
      generate_prompt(a.text("name"), a.text("domain"), a.text("language"), a.texts("answers"));
  return normalize_setup(llm.json(p.system, p.user, 0.4));
}

}  // namespace

void register_commands(command::CommandTable& table) {
  using command::Mode;
  // Static storage keeps the entries valid after this function returns.
  static const command::Entry entries[] = {
      {"check_domain", Mode::async, check},
      {"detect_platform", Mode::async, detect},
      {"site_scan_website", Mode::async, scan},
      {"site_setup_prefill", Mode::async, prefill},
      {"connect_help", Mode::async, help},
      {"site_setup_generate", Mode::async, generate},
      {"test_connection_values", Mode::async, test_values},
  };
  table.add(entries);
}

}  // namespace site_setup
