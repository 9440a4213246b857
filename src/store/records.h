#pragma once
// The plain record commands: sites, settings, briefs, articles, quality results and logs.
#include <cstdint>
#include <optional>
#include <string>

#include "command/table.h"
#include "store/db.h"

namespace lib {

void register_commands(command::CommandTable& table);

// One brief line typed by the user: "keyword | title" or just a keyword.
struct BriefLine {
  std::string focus_keyword;
  std::string title;
};
std::vector<BriefLine> parse_brief_lines(std::string_view text);

// Replaces sealed secrets in a sites row by their plain values.
void open_site_secrets(nlohmann::json& site);

}  // namespace lib
