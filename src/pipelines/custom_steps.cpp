// The user-defined steps: a prompt of the user's own, and a web request of the user's own.
#include <fmt/format.h>

#include <cctype>

#include "pipelines/engine.h"
#include "pipelines/step_kit.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/unicode.h"

using json = nlohmann::json;
namespace http = platform::http;
namespace uc = platform::unicode;

namespace flow::steps {
namespace {

// RFC 9110 token characters.
bool is_token(std::string_view name) {
  // The loop below would accept an empty name, as it has no character to reject.
  if (name.empty()) return false;
  // unsigned char matters: std::isalnum is undefined for the negative values a plain char can
  // have.
  for (unsigned char c : name)
    if (!(std::isalnum(c) ||
          std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos))
      return false;
  return true;
}

bool breaks_header(std::string_view value) {
  // The length is given because a view made from the bare literal would end before the NUL and not
  // search for it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Renders both prompts, asks the model, and puts the answer in one of three places. An output
// other than "variable" or "json", the empty one included, replaces the article's content.
std::string custom_llm(const Step& step, const Env& env, State& state, const std::string&) {
  const Vars vars = vars_for(env, state);
  const std::string system = render(text_member(step.config, "system"), vars);
  const std::string user = render(text_member(step.config, "user"), vars);
  // Tested after rendering, so a prompt that is only "{{excerpt}}" counts as missing while the
  // excerpt is empty.
  if (uc::trim(user).empty()) throw Error("This step has no prompt");
  Llm llm = llm_for(env, step.config);
  const double temperature = temperature_of(step.config, 0.5);
  const std::string output = text_member(step.config, "output");

  if (output == "variable") {
    std::string answer = llm.text(system, user, temperature);
    const std::string name = text_member(step.config, "var_name");
    if (name.empty()) throw Error("Give the variable a name");
    // A variable of the same name from an earlier step is replaced.
    state.vars[name] = std::move(answer);
    return "stored as {{" + name + "}}";
  }
  if (output == "json") {
    json answer = llm.json(system, user, temperature);
    // The whole answer is checked before the merge starts, so one unusable member leaves the
    // article as it was.
    check_merge(answer);
    merge_article(state.article, answer);
    return "merged";
  }
  std::string html = strip_code_fences(llm.text(system, user, temperature));
  // Keeps a short reply, such as a refusal, from overwriting the article: 49 words fail, 50 pass.
  if (count_words(html) < 50) throw Error("The answer was too short to replace the article");
  // Throws before the assignment below, so the old content survives an answer that is turned down.
  // The text kept is html as it stands, not a sanitised copy.
  check_sanitisable(html);
  state.article["content"] = std::move(html);
  return "content replaced";
}

std::string http_request(const Step& step, const Env& env, State& state, const std::string&) {
  using namespace std::chrono_literals;
  // A copy for this request: changing its content below does not touch the article in the state.
  Vars vars = vars_for(env, state);
  // What leaves the program as the article is what would be stored.
  vars["content"] = stored_content(vars["content"]);
  // Values are percent-encoded, so they cannot change the scheme, host or path structure.
  const std::string url = render_url(text_member(step.config, "url"), vars);
  if (url.empty()) throw Error("This step has no URL");
  auto parsed = http::parse_url(url);
  // A URL that cannot be parsed gets an empty scheme and so fails the same test as a wrong one.
  std::string scheme = parsed ? uc::to_lower(parsed->scheme) : "";
  if (scheme != "http" && scheme != "https")
    throw Error(
        fmt::format("Only http and https addresses can be called: {}", http::redact_url(url)));

  const std::string method_text = uc::to_upper(text_member(step.config, "method"));
  http::Request req;
  // A missing or unknown method becomes POST.
  req.method = method_text == "GET" ? "GET" : method_text == "PUT" ? "PUT" : "POST";
  req.url = url;
  for (auto& [name, value] : lines_to_headers(text_member(step.config, "headers"), vars)) {
    // Checked here because lines_to_headers passes names on as typed and fills variables into the
    // values, which may hold line breaks.
    if (!is_token(name)) throw Error(fmt::format("Invalid header name: '{}'", name));
    if (breaks_header(value))
      throw Error(fmt::format("The value of header '{}' contains a line break", name));
    req.header(name, value);
  }
  const std::string body = render_json(text_member(step.config, "body"), vars);
  // A GET goes out without a body even when the step has one configured.
  if (!body.empty() && method_text != "GET") req.text(body, "application/json");
  req.timeout = 60s;
  req.max_body = kMaxBody;
  req.reach = http::Reach::service;  // the user's own address; values cannot change its host

  http::Response reply = http::send(req);
  const std::string status = http::status_text(reply.status);
  // An answer that is not ok fails the step, with at most 200 characters of the reply in the
  // message.
  if (!reply.ok())
    throw Error(fmt::format("{} answered {}: {}", http::redact_url(url), status,
                            uc::substr(reply.decoded_text(), 0, 200)));
  // Checked before anything is kept: a failed step changes nothing.
  json merged;
  // Only a real boolean true switches the merge on; the text "true" does not.
  if (step.config.is_object())
    if (auto it = step.config.find("merge_json");
        it != step.config.end() && it->is_boolean() && it->get<bool>()) {
      merged = platform::read_json(reply.body);  // a body that does not parse is no merge
      check_merge(merged);
    }
  const std::string name = text_member(step.config, "var_name");
  // The state is changed only from here on, after the checks on the reply. The variable gets the
  // whole response text, whether or not it is JSON.
  if (!name.empty()) state.vars[name] = reply.decoded_text();
  // Without the merge option merged is still null, and a reply such as a list is not an object, so
  // neither touches the article.
  if (merged.is_object()) merge_article(state.article, merged);
  return "HTTP " + status;
}

}  // namespace

// The field keys must match the names that custom_llm and http_request read from step.config; a
// key renamed only here would no longer reach its step.
std::vector<StepType> custom_types() {
  json custom_llm_fields = json::array({
      field("system", "System prompt", "textarea"),
      with(field("user", "Prompt", "textarea"), "help",
           "e.g. Improve the intro of this article: {{content}}"),
      with(with(field("output", "What to do with the answer", "select"), "help",
                "content = replaces the article HTML \u00b7 json = merges "
                "title/content/excerpt/meta fields \u00b7 variable = stores it for later steps"),
           "options", json::array({"content", "json", "variable"})),
      field("var_name", "Variable name (for 'variable')", "text"),
      with(field("temperature", "Creativity (0-1)", "number"), "default", 0.5),
      provider(),
      model(),
      on_error(),
  });
  json http_fields = json::array({
      with(field("method", "Method", "select"), "options", json::array({"POST", "GET", "PUT"})),
      field("url", "URL", "text"),
      field("headers", "Headers (one 'Name: value' per line)", "textarea"),
      with(field("body", "Body (JSON template)", "textarea"), "help",
           "e.g. {\"title\": \"{{title}}\", \"html\": \"{{content}}\"}"),
      field("var_name", "Store the response in variable", "text"),
      field("merge_json", "Merge a JSON response into the article", "bool"),
      on_error(),
  });

  // Needs::nothing lets exec run both types before an article exists, so an own AI step can also
  // write the first content.
  return {
      built_in("custom_llm", Needs::nothing, custom_llm, "Your own AI step", "Custom", 1,
               "Write your own prompt. Use {{content}}, {{title}}, {{focus_keyword}}, "
               "{{research}}, {{language}} and results of earlier steps as {{your_variable}}.",
               custom_llm_fields),
      built_in("http_request", Needs::nothing, http_request, "Call a web address (webhook / API)",
               "Custom", 0,
               "Send or fetch data from any service, like an n8n HTTP node. Templates work in "
               "every field.",
               http_fields),
  };
}

}  // namespace flow::steps
