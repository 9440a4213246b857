#pragma once
// The user's own API as a receiver: the body formats and template renderer, the create or
// update request with its authentication, and the remote id found in the reply.
#include <nlohmann/json.hpp>
#include <string>

#include "platform/http.h"

namespace publish {

// The object under `custom` of the site settings; an empty object when there is none.
nlohmann::json custom_settings(const nlohmann::json& site);

// The 24 template variables of one send.
nlohmann::json custom_vars(const nlohmann::json& article, const nlohmann::json& site,
                           bool published, const std::string& sent_status);

// Whole-value placeholders keep their variable's JSON type; placeholders inside a longer text
// are filled with the text form, variables taken in ascending order of name.
nlohmann::json render_template(const nlohmann::json& tpl, const nlohmann::json& vars);

// The body in the site's format. Throws Error for an empty or invalid template.
nlohmann::json build_custom_payload(const nlohmann::json& article, const nlohmann::json& site,
                                    bool published, const std::string& sent_status);

// Adds the key as the custom settings ask; nothing for an empty key. Throws Error for a header
// name that is not an HTTP token or a key holding CR, LF or NUL.
void apply_custom_auth(platform::http::Request& req, const nlohmann::json& settings,
                       const std::string& key, const std::string& body);

struct CustomReply {
  long status = 0;
  nlohmann::json reply;
};

// Creates, or updates when the article has a remote id and the site an `update_url`. Throws
// Error with the reason; PostGone when the API answers an update 404 or 410.
CustomReply custom_send(const nlohmann::json& site, const nlohmann::json& article,
                        const std::string& sent_status, bool published);

// The text at `id_path` in the reply, else at the usual id paths; "" when none.
std::string extract_remote_id(const nlohmann::json& reply, const std::string& id_path);

// Sends a fixed draft test article; "HTTP {status} — {reply, cut to 160 characters}".
std::string test_custom(const nlohmann::json& site);

}  // namespace publish
