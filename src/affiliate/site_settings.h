#pragma once
// The affiliate keys of a site's settings document: each network's credentials and the default
// network (the masterfeed). Each change reads, changes and writes the document under one hold
// of the lock.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"

namespace affiliate {

// Replaces (or, with nothing that counts, removes) one network's credentials. Secret fields
// are sealed; one that comes back as the mask of the stored value keeps that value. The first
// network saved becomes the masterfeed; removing the masterfeed's credentials clears it.
void save_credentials(db::Db& db, std::int64_t site_id, const std::string& provider,
                      const nlohmann::json& creds);
// Sets the masterfeed to a known key; anything else removes it.
void set_masterfeed(db::Db& db, std::int64_t site_id, const std::optional<std::string>& provider);
// {credentials (secret fields masked), language, masterfeed_provider, providers}.
nlohmann::json site_state(db::Db& db, std::int64_t site_id);

}  // namespace affiliate
