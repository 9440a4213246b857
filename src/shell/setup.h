#pragma once
// Start-up: the data directory, the database and its schema, recovery of interrupted work.
#include <filesystem>

#include "shell/app.h"
#include "store/db.h"

namespace shell {

inline constexpr const char* kAppIdentifier = "nl.quillory.desktop";

// $XDG_CONFIG_HOME (default ~/.config) joined with the application identifier.
std::filesystem::path data_dir();

// Opens or creates quillory.db in the directory and brings it up to date. Throws Error with
// the failing step's message.
db::DbPtr open_database(const std::filesystem::path& dir);

// The setup hook: data directory, database, recovery, then the scheduler.
db::DbPtr setup(App& app);

}  // namespace shell
