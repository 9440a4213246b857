#pragma once
// The data directory and the database in it, brought up to date.
#include <filesystem>
#include <functional>

#include "store/db.h"

namespace db {

inline constexpr const char* kAppIdentifier = "nl.quillory.desktop";

// $XDG_CONFIG_HOME (default ~/.config) joined with the application identifier.
std::filesystem::path data_dir();

// The user's Downloads folder: $XDG_DOWNLOAD_DIR when set, else $HOME joined with "Downloads";
// created when missing. Throws Error("unknown path") without either, or the system's text when
// the folder cannot be created.
std::filesystem::path downloads_dir();

// Opens or creates quillory.db in the directory (made private to the user) and brings it up to
// date. `seed` fills the built-in rows that the later migrations expect (the article
// templates). Throws Error with the failing step's message.
DbPtr open_database(const std::filesystem::path& dir, const std::function<void(Conn&)>& seed = {});

// Puts briefs and topics whose work was interrupted by a stop back in their waiting states.
void recover_interrupted(Db& db);

// The store's part of start-up: the database in the data directory (open_database with
// `seed`), the key of the secrets at rest, then recovery of interrupted work.
DbPtr open_store(const std::function<void(Conn&)>& seed = {});

}  // namespace db
