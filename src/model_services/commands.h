#pragma once
// The commands of the model services: the model lists and the reference library.
#include <optional>
#include <string>
#include <string_view>

#include "command/table.h"

namespace model_services {

void register_commands(command::CommandTable& table);

inline constexpr std::size_t kMaxPdfBytes = 10 * 1024 * 1024;

// Standard Base64 with canonical padding, white space at both ends ignored. Throws on anything
// else.
std::string decode_base64_strict(std::string_view text);

}  // namespace model_services
