/*
 * Carries an update from offer to installed file. check() fills the endpoint placeholders, sends
 * the request and has parse_release() turn the answer into an Update; that object then supplies
 * the address for download() and the signature, version and platform for verify_package(). The
 * caller runs the steps in order and has to pass the downloaded bytes through verify_package()
 * before install_to(), which checks no signature itself. The steps share no state beyond what is
 * passed in.
 */
#include "shell/updater.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/crypto.h"
#include "platform/error.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/strings.h"

using json = nlohmann::json;
namespace http = platform::http;

namespace shell::updater {

namespace {

constexpr auto kCheckTimeout = std::chrono::seconds(30);
constexpr auto kChunkTimeout = std::chrono::seconds(120);
// Pieces fetched with Range requests, so progress is reported while the package arrives.
constexpr std::size_t kChunk = 1 << 20;
// Caps the package at 1 GiB: as the limit on a response body, against the announced total, and
// against the bytes gathered so far.
constexpr std::size_t kMaxPackage = std::size_t(1) << 30;

[[noreturn]] void deserialize_error(const std::string& what) {
  throw Error("failed to deserialize update response: " + what);
}

std::string required_text(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null())
    deserialize_error(std::string("missing field `") + key + "`");
  if (!it->is_string())
    deserialize_error(std::string("invalid type for field `") + key + "`, expected a string");
  return it->get<std::string>();
}

json optional_text(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  if (!it->is_string())
    deserialize_error(std::string("invalid type for field `") + key + "`, expected a string");
  return *it;
}

std::string user_agent(std::string_view version) {
  return "quillory-updater/" + std::string(version);
}

// The text of a minisign file given as itself or in Base64.
std::string file_text(std::string_view given) {
  std::string_view trimmed = given;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
    trimmed.remove_suffix(1);
  // Minisign text carries a "comment:" line and Base64 has no colon, so the word tells the two
  // forms apart. Input that decodes to something else, such as a bare key line, is returned
  // without its trailing whitespace.
  if (trimmed.find("comment:") == std::string_view::npos) {
    if (auto decoded = platform::crypto::base64_decode(trimmed))
      if (decoded->find("comment:") != std::string::npos) return *decoded;
  }
  return std::string(trimmed);
}

// Drops blank lines and a trailing carriage return, so the fixed line positions used by verify()
// hold for files with CRLF endings or extra blank lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

struct PublicKey {
  unsigned char key_id[8];
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
};

PublicKey read_pubkey(std::string_view given) {
  std::string text = file_text(given);
  std::string key_line;
  // A public-key file is a comment line and the key line; a bare key line is taken too.
  for (const auto& l : lines(text))
    if (!l.starts_with("untrusted comment:")) key_line = l;
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of Ed25519 key, hence the offsets 2 and 10
  // below. With several non-comment lines the last one is used.
  auto raw = platform::crypto::base64_decode(key_line);
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    throw Error("The update public key could not be read");
  PublicKey k;
  std::memcpy(k.key_id, raw->data() + 2, 8);
  std::memcpy(k.key, raw->data() + 10, crypto_sign_PUBLICKEYBYTES);
  return k;
}

// sodium_init() returns 1 when the library is already initialised, so this can run before each
// verification; only a negative result is a failure.
void ensure_sodium() {
  if (sodium_init() < 0) throw Error("The signature library could not be started");
}

}  // namespace

Target this_target() {
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#elif defined(__i386__)
  const char* arch = "i686";
#elif defined(__arm__)
  const char* arch = "armv7";
#else
  const char* arch = "unknown";
#endif
  return Target{"linux", arch, "bin"};
}

std::string endpoint_url(std::string url, const Target& target, std::string_view version) {
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", version},
      {"target", target.os},
      {"arch", target.arch},
      {"bundle_type", target.bundle_type},
  };
  // The braces may arrive percent-encoded, in either case.
  constexpr platform::strings::Braces kBraces[] = {
      {"{{", "}}"}, {"%7B%7B", "%7D%7D"}, {"%7b%7b", "%7d%7d"}};
  for (const auto& [name, value] : values)
    for (const auto& braces : kBraces)
      url = platform::strings::fill_each(url, {{std::string(name), std::string(value)}}, braces);
  return url;
}

Update parse_release(std::string_view body, const Target& target) {
  json doc;
  try {
    doc = platform::read_json_or_throw(body);
  } catch (const json::exception& e) {
    deserialize_error(e.what());
  }
  if (!doc.is_object())
    deserialize_error("expected a JSON object, found " + std::string(doc.type_name()));
  Update u;
  u.raw = doc;
  u.version = required_text(doc, "version");
  auto v = Semver::parse(u.version);
  if (!v) deserialize_error("invalid semantic version `" + u.version + "`");
  // Stores the normalised form, so "v1.4.0" becomes "1.4.0". verify_package() compares against
  // this spelling, and check() parses it again without testing the result.
  u.version = v->str();
  u.platform = target.os + "-" + target.arch;
  u.body = optional_text(doc, "notes");
  u.date = optional_text(doc, "pub_date");
  auto platforms = doc.find("platforms");
  if (platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      deserialize_error("invalid type for field `platforms`, expected a map");
    const std::string& key = u.platform;
    // The more specific key wins: "linux-x86_64-bin" is tried before "linux-x86_64".
    auto entry = platforms->find(key + "-" + target.bundle_type);
    if (entry == platforms->end()) entry = platforms->find(key);
    if (entry == platforms->end())
      throw Error("the platform `" + key + "` was not found in the response `platforms` object");
    if (!entry->is_object())
      deserialize_error("invalid type for platform `" + key + "`, expected a map");
    u.url = required_text(*entry, "url");
    u.signature = required_text(*entry, "signature");
  } else {
    // Without a platforms map the answer describes a single package, with its url and signature at
    // the top level.
    u.url = required_text(doc, "url");
    u.signature = required_text(doc, "signature");
  }
  return u;
}

std::optional<Update> check(const UpdaterConfig& config, const std::string& current_version) {
  auto current = Semver::parse(current_version);
  if (!current) throw Error("The running version is not a semantic version: " + current_version);
  // An empty list has to stop here: the loop would not run, and the throw at the end would
  // dereference an empty last.
  if (config.endpoints.empty()) throw Error("Updater does not have any endpoints set.");
  Target target = this_target();
  std::optional<Error> last;
  for (const auto& endpoint : config.endpoints) {
    // An Error from the request, the status or parse_release() moves on to the next endpoint. A
    // 204 or a readable release ends the search, even if a later endpoint would offer something
    // newer.
    try {
      http::Request req;
      req.url = http::rebase(endpoint_url(endpoint, target, current_version), "updates");
      req.header("Accept", "application/json");
      req.user_agent = user_agent(current_version);
      req.timeout = kCheckTimeout;
      req.reach = http::Reach::service;
      req.max_body = 16 << 20;
      auto res = http::send(req);
      if (res.status == 204) return std::nullopt;
      if (!res.ok()) throw Error("update endpoint did not respond with a successful status code");
      Update u = parse_release(res.body, target);
      u.current_version = current_version;
      // An equal version gives no update, and neither does one that differs only in build
      // metadata, since the comparison ignores it.
      if (*Semver::parse(u.version) > *current) return u;
      return std::nullopt;
    } catch (const Error& e) {
      last = e;
    }
  }
  throw *last;
}

// Appends each part to data, whose size is also the offset of the next request, so with a known
// total a short part is continued from where it ended. A failure throws without a Finished
// message.
std::string download(const Update& update, const Progress& on_message) {
  std::string data;
  bool started = false;
  auto start = [&](std::optional<std::uint64_t> length) {
    json d = json::object();
    if (length) d["contentLength"] = *length;
    on_message({{"event", "Started"}, {"data", d}});
    started = true;
  };
  auto progress = [&](std::size_t n) {
    on_message({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
  };
  std::optional<std::uint64_t> total;
  for (;;) {
    http::Request req;
    req.url = update.url;
    req.user_agent = user_agent(update.current_version);
    req.timeout = kChunkTimeout;
    req.reach = http::Reach::service;  // the address the update service named
    req.max_body = kMaxPackage;
    req.header("Accept", "application/octet-stream");
    // Ranges count bytes of the file as stored: no transfer compression.
    req.header("Accept-Encoding", "identity");
    // The range is inclusive, hence the minus one: the first request asks for 0-1048575, the
    // second, after a full part, for 1048576-2097151.
    req.header("Range", "bytes=" + std::to_string(data.size()) + "-" +
                            std::to_string(data.size() + kChunk - 1));
    auto res = http::send(req);
    if (res.status == 200) {
      // The server sent the whole file: only acceptable as the first answer.
      if (!data.empty()) throw Error("The update server restarted the download");
      std::optional<std::uint64_t> length = res.body.size();
      start(length);
      data = std::move(res.body);
      if (!data.empty()) progress(data.size());
      break;
    }
    if (res.status == 416) {
      // An empty file has no byte range to give; past the end of one of unknown size, it is done.
      if (data.empty()) start(std::uint64_t(0));
      break;
    }
    if (res.status != 206)
      throw Error("Download request failed with status: " + std::to_string(res.status));
    // Content-Range: bytes first-last/total (total may be "*"). Some servers echo the requested
    // end past the end of the file; the body is what counts.
    std::string range = res.header("Content-Range");
    std::uint64_t first = 0, last = 0;
    std::optional<std::uint64_t> size;
    auto slash = range.find('/');
    auto dash = range.find('-');
    auto space = range.find(' ');
    if (space == std::string::npos || dash == std::string::npos || slash == std::string::npos ||
        std::from_chars(range.data() + space + 1, range.data() + dash, first).ec != std::errc() ||
        std::from_chars(range.data() + dash + 1, range.data() + slash, last).ec != std::errc())
      throw Error("The update server sent an invalid part of the package");
    std::uint64_t t = 0;
    // With "*" the parse fails and size stays empty, so the end has to be recognised from a short
    // part or a 416.
    if (std::from_chars(range.data() + slash + 1, range.data() + range.size(), t).ec == std::errc())
      size = t;
    if (!started) {
      total = size;
      if (total && *total > kMaxPackage) throw Error("The update package is too large");
      start(total);
    }
    if (res.body.empty() && size == 0) break;  // an empty file
    // The part must begin exactly where data ends, or bytes would be lost or doubled. It may be
    // shorter than its stated range: a 1000-byte file answered as 0-1048575/1000 passes.
    if (first != data.size() || last < first || res.body.empty() ||
        res.body.size() > last - first + 1)
      throw Error("The update server sent an invalid part of the package");
    data += res.body;
    progress(res.body.size());
    if (data.size() > kMaxPackage) throw Error("The update package is too large");
    // With a total of 2500000 bytes, full parts of 1048576 twice and then 402848 end the loop.
    // Without a total, a part shorter than kChunk does.
    if (total ? data.size() >= *total : res.body.size() < kChunk) break;
  }
  on_message({{"event", "Finished"}});
  return data;
}

// Checks two signatures with the same key: one over the package or its hash, one over the first
// signature plus the trusted comment. The comment is returned only after both hold.
std::string verify(std::string_view data, std::string_view signature, std::string_view pubkey) {
  ensure_sodium();
  PublicKey key = read_pubkey(pubkey);
  auto sig_lines = lines(file_text(signature));
  const std::string unreadable = "The update's signature could not be read";
  if (sig_lines.size() < 4 || !sig_lines[0].starts_with("untrusted comment:") ||
      !sig_lines[2].starts_with("trusted comment: "))
    throw Error(unreadable);
  // After lines() the signature is at index 1 and the global signature at index 3, each below its
  // comment.
  auto sig = platform::crypto::base64_decode(sig_lines[1]);
  auto global = platform::crypto::base64_decode(sig_lines[3]);
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES)
    throw Error(unreadable);
  std::string alg = sig->substr(0, 2);
  if (alg != "Ed" && alg != "ED") throw Error("The update's signature uses an unknown algorithm");
  // Comparing key ids gives a clearer message for a wrong key; the proof is the signature check
  // below.
  if (std::memcmp(sig->data() + 2, key.key_id, 8) != 0)
    throw Error("The update was signed with a different key");
  const auto* raw_sig = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int rc;
  if (alg == "ED") {
    // In this form the signature covers the 64-byte unkeyed BLAKE2b hash, not the data, so the
    // hash length must stay at the maximum.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(raw_sig, hash, sizeof hash, key.key);
  } else {
    rc = crypto_sign_verify_detached(raw_sig, reinterpret_cast<const unsigned char*>(data.data()),
                                     data.size(), key.key);
  }
  const std::string invalid = "The update's signature is not valid";
  if (rc != 0) throw Error(invalid);
  // The trusted comment is signed together with the signature.
  std::string trusted = sig_lines[2].substr(std::strlen("trusted comment: "));
  // Offset 10 skips the algorithm and key id, leaving the 64 raw signature bytes, and the comment
  // is joined without its "trusted comment: " prefix. Binding the two stops a comment from being
  // paired with another package's signature.
  std::string signed_text = sig->substr(10) + trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_text.data()),
                                  signed_text.size(), key.key) != 0)
    throw Error(invalid);
  return trusted;
}

void verify_package(const Update& update, std::string_view data, std::string_view pubkey) {
  std::string trusted = verify(data, update.signature, pubkey);
  // Each field must be there, and a repeated one must agree.
  bool names_version = false, names_platform = false, disagrees = false;
  std::size_t at = 0;
  while (at < trusted.size()) {
    auto end = std::min(trusted.find_first_of(" \t", at), trusted.size());
    std::string_view field(trusted.data() + at, end - at);
    at = end + 1;
    bool agrees;
    if (field.starts_with("version:")) {
      auto v = Semver::parse(field.substr(std::strlen("version:")));
      agrees = names_version = v && v->str() == update.version;
    } else if (field.starts_with("platform:")) {
      agrees = names_platform = field.substr(std::strlen("platform:")) == update.platform;
    } else {
      continue;
    }
    // The names_ flags hold only the latest field's result, so an earlier mismatch is remembered
    // here: "version:1.3.0 version:1.4.0" fails for an offer of 1.4.0.
    if (!agrees) disagrees = true;
  }
  if (!names_version || !names_platform || disagrees)
    throw Error("The update's signature does not name version " + update.version + " for " +
                update.platform);
}

void install_to(std::string_view bytes, const std::filesystem::path& target) {
  auto fail = [&](const std::string& what) {
    throw Error("The update could not be installed: " + what + ": " + std::strerror(errno));
  };
  struct stat st {};
  mode_t mode = 0755;
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  // The temporary file sits in the target's own directory because rename() cannot cross file
  // systems. mkstemp() replaces the X's in tmpl, which then holds the real name for the rename and
  // unlink.
  std::string tmpl = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) fail("cannot create a file beside " + target.string());
  auto cleanup = [&] {
    ::close(fd);
    ::unlink(tmpl.c_str());
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write() may take only part of the bytes, so done advances by what was taken; an interrupted
    // call is repeated.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close() and unlink() can change errno, which fail() reads for its message, so it is saved
      // across the cleanup.
      int e = errno;
      cleanup();
      errno = e;
      fail("cannot write the new program");
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp() creates the file with mode 0600, so the wanted mode is set explicitly. Syncing
  // before the rename keeps a crash from leaving the target's name on incomplete contents.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    int e = errno;
    cleanup();
    errno = e;
    fail("cannot write the new program");
  }
  ::close(fd);
  // Swaps the name in one step: others open either the old program or the new one, and a process
  // running the old file keeps it.
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    errno = e;
    fail("cannot replace " + target.string());
  }
  // The rename itself must reach the disk too.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported, because the new program is already in place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace shell::updater
