/*
 * Declares the functions behind the commands on sites, settings, briefs, articles, quality and
 * logs. They share one signature, so one function pointer type fits them all: the call's context
 * comes in by a reference that can be changed, its arguments by one that cannot, and the outcome
 * goes back as a JSON value.
 */
#pragma once
// The record commands' handlers; store/commands.cpp lists them.
#include <nlohmann/json.hpp>

#include "command/table.h"

namespace lib {

// A definition must repeat these parameter types exactly: with others it becomes a separate
// overload, and the function declared here is left undefined at link time.
nlohmann::json list_sites(command::Ctx& ctx, const command::Args& a);
nlohmann::json save_site(command::Ctx& ctx, const command::Args& a);
nlohmann::json delete_site(command::Ctx& ctx, const command::Args& a);
nlohmann::json get_settings(command::Ctx& ctx, const command::Args& a);
nlohmann::json save_settings(command::Ctx& ctx, const command::Args& a);
nlohmann::json content_languages(command::Ctx& ctx, const command::Args& a);
nlohmann::json add_briefs(command::Ctx& ctx, const command::Args& a);
nlohmann::json list_briefs(command::Ctx& ctx, const command::Args& a);
nlohmann::json get_brief(command::Ctx& ctx, const command::Args& a);
nlohmann::json update_brief(command::Ctx& ctx, const command::Args& a);
nlohmann::json delete_brief(command::Ctx& ctx, const command::Args& a);
nlohmann::json list_articles(command::Ctx& ctx, const command::Args& a);
nlohmann::json get_article(command::Ctx& ctx, const command::Args& a);
nlohmann::json update_article(command::Ctx& ctx, const command::Args& a);
nlohmann::json delete_article(command::Ctx& ctx, const command::Args& a);
nlohmann::json get_quality(command::Ctx& ctx, const command::Args& a);
nlohmann::json list_logs(command::Ctx& ctx, const command::Args& a);

}  // namespace lib
