/*
 * Seals short texts with a secret key, opens them again and hides them in texts shown to others.
 * One process-wide key, guarded by a mutex, is set by init() or init_with_key_file(); until then
 * seal() and open() throw. The key comes from the desktop keyring or, failing that, from a file in
 * the data folder. Texts that seal() and open() handle go through remember() into a second guarded
 * list, which redact() reads to put masks in their place. mask(), is_mask() and keep_or_seal() let
 * a masked value come back without overwriting the stored one.
 */
#include "platform/secrets.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/crypto.h"
#include "platform/error.h"
#include "platform/unicode.h"

namespace secrets {
namespace {

namespace fs = std::filesystem;
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;
// These sizes are part of the stored format and of the key file, so a library with other sizes
// must fail the build.
static_assert(crypto_secretbox_KEYBYTES == 32 && crypto_secretbox_NONCEBYTES == 24);

constexpr std::string_view kPrefix = "enc:v1:";
constexpr std::string_view kBullets = "\u2022\u2022\u2022\u2022";
constexpr const char* kKeyFile = "secret.key";

std::mutex key_mu;
std::optional<Key> current_key;

// Must run before any other libsodium call. The result is kept, so after a failed start each later
// call throws again.
void sodium_ready() {
  static const int rc = sodium_init();  // thread-safe once; 1 means already done
  if (rc < 0) throw Error("The encryption library could not start");
}

Key random_key() {
  Key k;
  randombytes_buf(k.data(), k.size());
  return k;
}

// Only an exact length is accepted; a shorter or longer text is never padded or cut into a key.
std::optional<Key> key_from_bytes(std::string_view bytes) {
  if (bytes.size() != Key().size()) return std::nullopt;
  Key k;
  std::memcpy(k.data(), bytes.data(), k.size());
  return k;
}

std::string errno_text() {
  return std::strerror(errno);
}

// Closes the descriptor on every way out, exceptions included. A copy would close the same
// descriptor twice, so keep it in one place.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads an existing key file; nullopt when there is none.
std::optional<Key> read_key_file(const fs::path& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (f.fd < 0) {
    // Only a missing file counts as no key. If a permission error did too, key_from_keyring()
    // would store a fresh key and values sealed under the old one would no longer open.
    if (errno == ENOENT) return std::nullopt;
    throw Error("The secrets key file cannot be read: " + errno_text());
  }
  std::string bytes;
  char buf[64];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error("The secrets key file cannot be read: " + errno_text());
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // One byte too many is enough to reject the file, so a huge file is not read to its end. A
    // good file gives 32 bytes, then a read of 0 ends the loop.
    if (bytes.size() > Key().size()) break;
  }
  auto key = key_from_bytes(bytes);
  sodium_memzero(bytes.data(), bytes.size());
  if (!key) throw Error("The secrets key file is damaged: " + path.string());
  return key;
}

// Writes a new key to a private temporary file and links it into place, so the key file is
// either absent or complete, and a key file another process created first wins.
Key create_key_file(const fs::path& dir, const Key& key) {
  fs::path path = dir / kKeyFile;
  fs::path tmp = dir / (std::string(kKeyFile) + ".tmp-" +
                        platform::crypto::hex(platform::crypto::random_bytes(8)));
  {
    // O_EXCL refuses a name that already exists, and mode 0600 keeps other users out from the
    // moment the file appears.
    Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (f.fd < 0) throw Error("The secrets key file cannot be created: " + errno_text());
    std::size_t done = 0;
    // A write may take only part of the key: after 20 bytes, the next round writes the remaining
    // 12. The sync comes before the link below, so the final name never points at unsynced data.
    while (done < key.size()) {
      ssize_t n = ::write(f.fd, key.data() + done, key.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || ::fsync(f.fd) != 0) {
        // The text is taken before unlink, which may change errno.
        std::string why = errno_text();
        ::unlink(tmp.c_str());
        throw Error("The secrets key file cannot be written: " + why);
      }
      done += static_cast<std::size_t>(n);
    }
  }
  // Unlike rename, link fails when the target exists, so it cannot replace a key that another
  // process has already put there.
  int rc = ::link(tmp.c_str(), path.c_str());
  int link_errno = errno;
  ::unlink(tmp.c_str());
  if (rc == 0) return key;
  if (link_errno == EEXIST) {
    // The loser of the race takes the winner's key, so both processes seal under the same one.
    if (auto existing = read_key_file(path)) return *existing;
  }
  errno = link_errno;
  throw Error("The secrets key file cannot be created: " + errno_text());
}

Key key_from_file(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    fs::create_directories(dir, ec);
    // Only a folder created here is narrowed to its owner; an existing one keeps its permissions.
    if (!ec) fs::permissions(dir, fs::perms::owner_all, ec);
    if (ec) throw Error("The data folder cannot be created: " + ec.message());
  }
  if (auto key = read_key_file(dir / kKeyFile)) return *key;
  return create_key_file(dir, random_key());
}

const SecretSchema* keyring_schema() {
  // The zeroed struct matters: libsecret reads attributes up to the first one without a name.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "nl.quillory.desktop";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "purpose";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// The key from the Secret Service, or nullopt when none is reachable (no session bus, no
// service, any error). A key missing from the keyring is created there; when a key file
// already holds the key of earlier sealed values, that key is moved into the keyring rather
// than replaced, so those values stay readable.
std::optional<Key> key_from_keyring(const fs::path& dir) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return std::nullopt;  // without a session bus libsecret could block

  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(keyring_schema(), nullptr, &error, "purpose",
                                             "secrets-key", nullptr);
  // A lookup that finds nothing returns null without an error. Only that case may go on to create
  // an entry; a real error leaves the keyring alone.
  if (error) {
    g_error_free(error);
    if (found) secret_password_free(found);
    return std::nullopt;
  }
  if (found) {
    auto bytes = platform::crypto::base64_decode(found);
    secret_password_free(found);
    std::optional<Key> key = bytes ? key_from_bytes(*bytes) : std::nullopt;
    if (bytes) sodium_memzero(bytes->data(), bytes->size());
    return key;  // an unusable keyring entry: fall back to the file
  }

  std::optional<Key> key;
  try {
    key = read_key_file(dir / kKeyFile);
  } catch (const Error&) {
    return std::nullopt;  // let the file path report the problem
  }
  if (!key) key = random_key();
  std::string text = platform::crypto::base64_encode(
      std::string_view(reinterpret_cast<const char*>(key->data()), key->size()));
  gboolean stored = secret_password_store_sync(keyring_schema(), SECRET_COLLECTION_DEFAULT,
                                               "Quillory secrets key", text.c_str(), nullptr,
                                               &error, "purpose", "secrets-key", nullptr);
  sodium_memzero(text.data(), text.size());
  if (error) g_error_free(error);
  // The key is used only once the keyring holds it. Otherwise a new random key is dropped here and
  // the caller turns to the key file.
  if (!stored || error) return std::nullopt;
  return key;
}

// Replaces the key for later calls; values sealed under a different earlier key then fail to open.
void install(const Key& key) {
  std::lock_guard lk(key_mu);
  current_key = key;
}

// Returns a copy, so the lock is not held while encrypting and a switch of keys cannot disturb a
// call in progress.
Key key_or_throw() {
  std::lock_guard lk(key_mu);
  if (!current_key) throw Error("secrets not initialised");
  return *current_key;
}

}  // namespace

void init(const std::filesystem::path& data_dir) {
  sodium_ready();
  if (auto key = key_from_keyring(data_dir)) {
    install(*key);
    return;
  }
  install(key_from_file(data_dir));
}

void init_with_key_file(const std::filesystem::path& data_dir) {
  sodium_ready();
  install(key_from_file(data_dir));
}

namespace {

// Secrets seen by seal() and open(); longest first, so a key holding another is masked whole.
struct Known {
  std::mutex mu;
  std::vector<std::string> plain;
};

Known& known() {
  static Known k;
  return k;
}

}  // namespace

// Very short texts are left out because they would match inside ordinary words, and masks because
// they are not secrets themselves.
void remember(std::string_view plain) {
  if (platform::unicode::length(plain) < 4 || is_mask(plain)) return;
  Known& k = known();
  std::lock_guard lk(k.mu);
  if (std::find(k.plain.begin(), k.plain.end(), plain) != k.plain.end()) return;
  k.plain.emplace_back(plain);
  std::stable_sort(k.plain.begin(), k.plain.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string redact(std::string_view text) {
  Known& k = known();
  std::lock_guard lk(k.mu);
  std::string out(text);
  // Each secret gets its own pass over the result so far. Remembered texts are never empty, so the
  // search moves forward after every hit.
  for (const std::string& secret : k.plain) {
    std::size_t at = out.find(secret);
    if (at == std::string::npos) continue;
    const std::string masked = mask(secret);
    std::string next;
    std::size_t from = 0;
    for (; at != std::string::npos; at = out.find(secret, from)) {
      next.append(out, from, at - from);
      next += masked;
      from = at + secret.size();
    }
    next.append(out, from);
    out = std::move(next);
  }
  return out;
}

std::string seal(std::string_view plain) {
  // The key is fetched before the test for empty text, so even an empty value throws before init.
  Key key = key_or_throw();
  if (plain.empty()) return "";
  remember(plain);
  // Layout: 24 bytes of nonce, 16 of authentication tag, then the ciphertext. A 5-byte text gives
  // 45 bytes, which is 60 Base64 characters after the prefix.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  // A fresh nonce for every call: reusing one under the same key would break the encryption.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key.data());
  sodium_memzero(key.data(), key.size());
  return std::string(kPrefix) + platform::crypto::base64_encode(box);
}

std::string open(std::string_view stored) {
  Key key = key_or_throw();
  // A value without the prefix is not known to be a secret (most settings are plain words);
  // callers that read a secret stored before sealing existed remember it themselves.
  if (stored.substr(0, kPrefix.size()) != kPrefix) return std::string(stored);
  auto box = platform::crypto::base64_decode(stored.substr(kPrefix.size()));
  constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Anything under 40 bytes must stop here, or the subtraction below would wrap around to a huge
  // size.
  if (!box || box->size() < overhead) throw Error("Stored secret cannot be read");
  const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
  std::string plain(box->size() - overhead, '\0');
  int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                      nonce + crypto_secretbox_NONCEBYTES,
                                      box->size() - crypto_secretbox_NONCEBYTES, nonce, key.data());
  sodium_memzero(key.data(), key.size());
  // The tag does not match when the key is another one or the data was altered; both end in the
  // same error.
  if (rc != 0) throw Error("Stored secret cannot be read");
  remember(plain);
  return plain;
}

std::string mask(std::string_view plain) {
  if (plain.empty()) return "";
  std::size_t n = platform::unicode::length(plain);
  // Showing four characters of eight or fewer would give away half or more. With 12 characters,
  // "abcdefghijkl" shows "ijkl" after the bullets.
  if (n <= 8) return std::string(kBullets);
  return std::string(kBullets) + platform::unicode::substr(plain, n - 4);
}

bool is_mask(std::string_view value) {
  return value.substr(0, kBullets.size()) == kBullets;
}

std::string keep_or_seal(std::string_view incoming, std::string_view stored_sealed) {
  // Tested first, since sealing a mask would replace the real secret with its bullets.
  if (is_mask(incoming)) return std::string(stored_sealed);
  if (incoming.empty()) return "";
  return seal(incoming);
}

}  // namespace secrets
