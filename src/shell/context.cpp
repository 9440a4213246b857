/*
 * Builds the application context from the compiled-in JSON texts and keeps one copy for the
 * process. app_context runs build_app_context on first use and returns the same object from then
 * on; a required key that is missing, or a value that fails its check, throws instead of leaving a
 * half-filled context.
 */
#include "shell/context.h"

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "platform/http.h"
#include "shell/config.h"

using json = nlohmann::json;

namespace shell {

const WindowConfig& AppContext::window(const std::string& label) const {
  for (const auto& w : windows)
    if (w.label == label) return w;
  throw Error("No window " + label + " is configured");
}

const AppContext& app_context() {
  // Initialised once even when threads race for it; if building throws, the next call tries again.
  static const AppContext ctx = shell::build_app_context(assets::embedded());
  return ctx;
}

}  // namespace shell

namespace shell {

AppContext build_app_context(const assets::Table& assets) {
  const json app = json::parse(shell::config::app_json);
  shell::AppContext c;
  c.product_name = app.at("productName").get<std::string>();
  c.version = app.at("version").get<std::string>();
  auto v = shell::Semver::parse(c.version);
  if (!v) throw Error("The configured version is not a semantic version: " + c.version);
  c.semver = *v;
  c.identifier = app.at("identifier").get<std::string>();
  c.package_name = app.at("package").at("name").get<std::string>();
  c.dev_url = app.at("build").at("devUrl").get<std::string>();
  // Parsed only as a check; the text itself is what is kept.
  if (!platform::http::parse_url(c.dev_url))
    throw Error("The configured development address is not a URL: " + c.dev_url);
  for (const auto& w : app.at("app").at("windows")) {
    shell::WindowConfig wc;
    wc.label = w.at("label").get<std::string>();
    wc.url = w.value("url", std::string("index.html"));
    // Falls back to the product name, which must therefore be read before the windows.
    wc.title = w.value("title", c.product_name);
    wc.width = w.value("width", 800.0);
    wc.height = w.value("height", 600.0);
    wc.min_width = w.value("minWidth", 0.0);
    wc.min_height = w.value("minHeight", 0.0);
    c.windows.push_back(std::move(wc));
  }
  const json& updater = app.at("plugins").at("updater");
  c.updater.endpoints = updater.at("endpoints").get<std::vector<std::string>>();
  c.updater.pubkey = updater.at("pubkey").get<std::string>();
  c.permissions = shell::acl::resolve(json::parse(shell::config::permissions_json));
  // Only the address is kept, so the table must outlive the context.
  c.assets = &assets;
  c.icon = shell::Icon{32, 32, shell::config::window_icon_rgba};
  return c;
}

}  // namespace shell
