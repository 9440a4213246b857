/*
 * Exercises sealing and opening of stored secrets, the key file behind them, and the masks shown
 * in place of a secret. The fixture gives each of its tests a fresh folder and key. The chosen key
 * is state shared by the whole process, so calling an init function again changes what later seal
 * and open calls use. Tests that switch keys keep earlier sealed values to show which key is
 * active.
 */
#include "platform/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/error.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using testsupport::read_file;

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, so it needs a writable string, and templ holds the real
    // path afterwards.
    std::string templ = (fs::temp_directory_path() / "quillory-secrets-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    secrets::init_with_key_file(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the error text, or a marker that differs from the expected messages if opening
  // succeeds.
  std::string error_of(std::string_view stored) {
    try {
      secrets::open(stored);
    } catch (const Error& e) {
      return e.what();
    }
    return "(opened)";
  }

  fs::path dir_;
};

TEST_F(Secrets, SealOpenRoundTrip) {
  // The length is given for "a\0b" because the constructor would otherwise stop at the zero byte.
  const std::string values[] = {"sk-abc123", "x", "pässwörd €", std::string("a\0b", 3),
                                std::string(10000, 'k')};
  for (const auto& v : values) {
    std::string sealed = secrets::seal(v);
    EXPECT_EQ(sealed.rfind("enc:v1:", 0), 0u);
    // A value of one to three characters could turn up in the sealed text by chance.
    if (v.size() > 3) {
      EXPECT_EQ(sealed.find(v), std::string::npos);
    }
    EXPECT_NE(secrets::seal(v), sealed);  // a fresh nonce every time
    EXPECT_EQ(secrets::open(sealed), v);
  }
  EXPECT_EQ(secrets::seal(""), "");
}

TEST_F(Secrets, PlainValuesPassThrough) {
  EXPECT_EQ(secrets::open("sk-plain"), "sk-plain");
  EXPECT_EQ(secrets::open(""), "");
  // Just the enc:v1: prefix marks a sealed value; another version is returned as plain text.
  EXPECT_EQ(secrets::open("enc:v2:abc"), "enc:v2:abc");
}

TEST_F(Secrets, DamagedOrForeignValuesDoNotOpen) {
  std::string sealed = secrets::seal("top-secret-value");
  std::string tampered = sealed;
  // Choosing between A and B guarantees that the character really changes.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  for (const std::string& bad :
       {tampered, std::string("enc:v1:"), std::string("enc:v1:!!!!"), sealed.substr(0, 20)}) {
    EXPECT_EQ(error_of(bad), "Stored secret cannot be read") << bad;
  }

  // The same value under another key.
  std::string other = dir_.string() + "-other";
  secrets::init_with_key_file(other);
  std::string msg = error_of(sealed);
  // This folder lies beside dir_, so TearDown would not remove it.
  fs::remove_all(other);
  EXPECT_EQ(msg, "Stored secret cannot be read");
}

TEST_F(Secrets, KeyFileIsPrivateAndReused) {
  fs::path key = dir_ / "secret.key";
  struct stat st {};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string bytes = read_file(key);
  EXPECT_EQ(bytes.size(), 32u);

  std::string sealed = secrets::seal("keep me");
  // A second init must load the existing key; a new one would make sealed values unreadable.
  secrets::init_with_key_file(dir_);
  EXPECT_EQ(read_file(key), bytes);
  EXPECT_EQ(secrets::open(sealed), "keep me");
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename(), "secret.key");  // no temporary file left behind
}

TEST_F(Secrets, DamagedKeyFileIsNotReplaced) {
  fs::path damaged = dir_ / "short";
  fs::create_directories(damaged);
  { std::ofstream(damaged / "secret.key") << "12345"; }
  // A key of the wrong length is refused and left on disk, since replacing it would lose what it
  // sealed.
  EXPECT_THROW(secrets::init_with_key_file(damaged), Error);
  EXPECT_EQ(read_file(damaged / "secret.key"), "12345");
}

TEST_F(Secrets, InitWithoutKeyringUsesKeyFile) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::optional<std::string> saved;
  // Copied because changing the environment may invalidate the pointer from getenv.
  if (bus) saved = bus;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::string sealed = secrets::seal("from file");
  fs::path fresh = dir_ / "fresh";
  secrets::init(dir_);
  EXPECT_EQ(secrets::open(sealed), "from file");
  secrets::init(fresh);  // a missing data folder is created with a new key file
  EXPECT_EQ(read_file(fresh / "secret.key").size(), 32u);

  // A session bus that cannot be reached counts as no keyring.
  std::string nowhere = "unix:path=" + (dir_ / "no-bus").string();
  setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1);
  // The key of fresh is active at this point, so opening the old value proves that init went back
  // to the key in dir_.
  secrets::init(dir_);
  EXPECT_EQ(secrets::open(sealed), "from file");

  if (saved) {
    setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

TEST(SecretsMask, Table) {
  struct Case {
    std::string plain, mask;
  };
  // The last four characters are shown from nine characters up; at eight or fewer the mask gives
  // nothing away, not even the length.
  const Case cases[] = {
      {"", ""},
      {"abcd", "••••"},
      {"abcdefgh", "••••"},
      {"abcdefghi", "••••fghi"},
      {"sk-proj-1234567890WXYZ", "••••WXYZ"},
      {"éééééééé", "••••"},       // 8 characters, 16 bytes
      {"ééééé€€😀ü", "••••€€😀ü"},  // counted in code points, not bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(secrets::mask(c.plain), c.mask) << c.plain;
    EXPECT_EQ(secrets::is_mask(c.mask), !c.plain.empty()) << c.mask;
  }
  // A mask has to start with the four dots, so dots at the end or just three do not count.
  EXPECT_FALSE(secrets::is_mask("abc••••"));
  EXPECT_FALSE(secrets::is_mask("•••"));
}

// A form sends the mask back when the secret was not edited, so a mask keeps the stored value,
// empty text clears it and other text is sealed anew.
TEST_F(Secrets, KeepOrSealTable) {
  std::string stored = secrets::seal("old-key-123456");
  EXPECT_EQ(secrets::keep_or_seal(secrets::mask("old-key-123456"), stored), stored);
  EXPECT_EQ(secrets::keep_or_seal("••••", stored), stored);
  EXPECT_EQ(secrets::keep_or_seal("••••", ""), "");
  EXPECT_EQ(secrets::keep_or_seal("", stored), "");
  std::string fresh = secrets::keep_or_seal("new-key-987654", stored);
  EXPECT_NE(fresh, stored);
  EXPECT_EQ(secrets::open(fresh), "new-key-987654");
}

TEST(SecretsInit, SealAndOpenNeedInit) {
  // A fresh process, so no key has been picked yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in the child process of a death test and turns the outcome into an exit code: 0 for the
  // expected message, 1 for another Error, 2 if nothing was thrown.
  auto attempt = [](auto fn) {
    try {
      fn();
    } catch (const Error& e) {
      std::_Exit(std::string(e.what()) == "secrets not initialised" ? 0 : 1);
    }
    std::_Exit(2);
  };
  EXPECT_EXIT(attempt([] { secrets::seal("x"); }), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(attempt([] { secrets::open("enc:v1:AAAA"); }), ::testing::ExitedWithCode(0), "");
}

}  // namespace
