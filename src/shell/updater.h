#pragma once
// The updater: asks the update service for a newer version, downloads the package with progress,
// verifies its minisign signature against the configured public key and installs it by
// replacing the executable.
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/semver.h"

namespace shell::updater {

// What this build sends for {{target}}, {{arch}} and {{bundle_type}}.
struct Target {
  std::string os;           // "linux"
  std::string arch;         // "x86_64", "aarch64", ...
  std::string bundle_type;  // "bin": the package is the executable itself
};
Target this_target();

// The endpoint with its placeholders, plain or percent-encoded, filled in.
std::string endpoint_url(std::string url, const Target& target, std::string_view version);

struct Update {
  std::string current_version;
  std::string version;
  nlohmann::json date = nullptr;  // the service's pub_date, as given
  nlohmann::json body = nullptr;  // the release notes
  nlohmann::json raw;             // the whole answer
  std::string url;                // of the package
  std::string signature;
  std::string platform;  // "{os}-{arch}" the offer was read for
};

// Reads one answer of the update service; throws Error "failed to deserialize update
// response: ..." when it is not a valid release for this target.
Update parse_release(std::string_view body, const Target& target);

// Asks each endpoint in turn; the first that answers decides. nullopt when there is no newer
// version (204, or a version not above the running one). Throws Error with the last failure.
std::optional<Update> check(const UpdaterConfig& config, const std::string& current_version);

// Downloads the package. Progress goes to on_message as {"event":"Started","data":
// {"contentLength":n}}, {"event":"Progress","data":{"chunkLength":n}}, {"event":"Finished"}.
using Progress = std::function<void(const nlohmann::json& message)>;
std::string download(const Update& update, const Progress& on_message);

// Verifies a minisign signature ("Ed" legacy or "ED" prehashed with BLAKE2b-512, and the
// trusted comment's global signature) of data. The signature and the key are each either the
// file's text or that text in Base64. Returns the verified trusted comment; throws Error when
// anything does not verify.
std::string verify(std::string_view data, std::string_view signature, std::string_view pubkey);

// verify(), and the signed trusted comment must name the offered release: among its
// whitespace-separated fields "version:{version}" and "platform:{os}-{arch}". Otherwise an
// older signed package offered as a newer version would install.
void verify_package(const Update& update, std::string_view data, std::string_view pubkey);

// Replaces target with bytes atomically: a new file beside it, synced, then renamed over it,
// keeping the target's permission bits. Throws Error and leaves target untouched on failure.
void install_to(std::string_view bytes, const std::filesystem::path& target);

}  // namespace shell::updater
