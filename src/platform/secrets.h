#pragma once
// Secrets at rest and on their way to the front-end. A stored secret is "enc:v1:" followed by
// Base64(nonce ‖ secretbox ciphertext) under a 32-byte key kept outside the database.
#include <filesystem>
#include <string>
#include <string_view>

namespace secrets {

// Picks the key: from the desktop keyring (Secret Service) when one is reachable, looked up
// or else created there; otherwise from "secret.key" (mode 0600) in data_dir, created on
// first use. Throws Error when no key can be had. May be called again to switch keys.
void init(const std::filesystem::path& data_dir);
// As init, but always uses "secret.key" in data_dir (never the keyring).
void init_with_key_file(const std::filesystem::path& data_dir);

// "" stays "" (an unset secret stays unset); anything else becomes "enc:v1:...".
// Throws Error("secrets not initialised") before init.
std::string seal(std::string_view plain);
// A value without the "enc:v1:" prefix is returned as it is (and, not being known as a secret,
// is not remembered for redact()). A sealed value that does not open throws Error("Stored secret
// cannot be read"). Throws Error("secrets not initialised") before init.
std::string open(std::string_view stored);

// What the front-end sees instead of a secret: "" when empty, else "••••" followed by the last
// 4 characters (code points); only "••••" for 8 characters or fewer.
std::string mask(std::string_view plain);
// Makes a secret known to redact() (seal and open do so themselves).
void remember(std::string_view plain);
// Every secret this process sealed or opened (an API key before it is sent) is known; this
// replaces each known one of 4 characters or more in `text` by its mask. Texts that are stored
// or returned as errors pass through it, since providers echo keys in their errors.
std::string redact(std::string_view text);
// True when value starts with the four bullets of a mask.
bool is_mask(std::string_view value);
// The value to store for an incoming secret: a mask keeps stored_sealed as it is, an empty
// value clears it, anything else is sealed.
std::string keep_or_seal(std::string_view incoming, std::string_view stored_sealed);

}  // namespace secrets
