// The updater against an update service stub on loopback, with packages signed by Debian's
// minisign using a key pair made for the test.
#include "shell/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/crypto.h"
#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/process.h"
#include "support/build_paths.h"
#include "support/endpoints_env.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/stub_server.h"

namespace fs = std::filesystem;
namespace updater = shell::updater;
using nlohmann::json;
using shell::Semver;
using testsupport::read_file;
using testsupport::StubReply;
using testsupport::StubServer;
using testsupport::TempDir;

namespace {

// The stream closes on return, so the data is on disk before minisign or the installer opens the
// file.
void write(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// Turns the outcome into text so that tables can compare it: the message of an Error, or "no
// error" when nothing is thrown. Other exception types pass through and fail the test.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// A minisign key pair in a temporary folder.
class Signer {
 public:
  explicit Signer(const TempDir& dir, const std::string& name = "key")
      : pub_(dir.path() / (name + ".pub")), sec_(dir.path() / (name + ".key")), dir_(dir.path()) {
    // -W creates a key without a password, so neither this call nor a later signing stops to ask
    // for one. The single quotes keep paths with spaces together.
    std::string cmd =
        "minisign -G -W -p '" + pub_.string() + "' -s '" + sec_.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign -G failed");
  }

  // Made from an existing key pair (the one the program trusts in test builds).
  Signer(const TempDir& dir, fs::path pub, fs::path sec)
      : pub_(std::move(pub)), sec_(std::move(sec)), dir_(dir.path()) {}
  // Tests that need real signatures ask this first and skip themselves when the tool is absent.
  static bool available() { return std::system("command -v minisign >/dev/null 2>&1") == 0; }

  // The .minisig file's text for data; legacy signs the data itself instead of its hash.
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted_comment = "quillory test") {
    // Each call overwrites the same package and signature files, which is fine because the
    // signature text is read back before returning.
    fs::path file = dir_ / "package";
    write(file, data);
    std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + sec_.string() +
                      "' -m '" + file.string() + "' -x '" + file.string() + ".minisig' -t '" +
                      trusted_comment + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign -S failed");
    return read_file(file.string() + ".minisig");
  }
  std::string pubkey_file() const { return read_file(pub_); }
  // As the configuration carries it: Base64 of the public-key file.
  std::string pubkey() const { return platform::crypto::base64_encode(pubkey_file()); }

 private:
  fs::path pub_, sec_, dir_;
};

const std::string kEndpointPath = "/api/updates/{{target}}/{{arch}}/{{current_version}}";

// The key field stays empty: a check does not verify anything, and verify and verify_package
// receive their key as an argument.
shell::UpdaterConfig config_for(const StubServer& s) {
  return shell::UpdaterConfig{{s.url() + kEndpointPath}, ""};
}

// By default the address and signature are mere fillers, because a check reads them without
// fetching or verifying. Tests that download replace them.
json release(const std::string& version, const std::string& url = "http://127.0.0.1:1/p") {
  return {{"version", version},
          {"notes", "Fixes"},
          {"pub_date", "2026-01-02T03:04:05Z"},
          {"url", url},
          {"signature", "sig"}};
}

}  // namespace

// Neighbours in the list differ by one rule each: a pre-release ranks below its release, numeric
// parts compare as numbers (beta.2 before beta.11, 0.1.2 before 0.1.10), a number ranks below a
// word, and a longer pre-release above its own prefix.
TEST(SemverTest, PrecedenceTable) {
  // Each version ranks below the next.
  const char* ordered[] = {
      "0.0.9",        "0.1.0",         "0.1.1-alpha", "0.1.1-alpha.1", "0.1.1-alpha.beta",
      "0.1.1-beta.2", "0.1.1-beta.11", "0.1.1-rc.1",  "0.1.1",         "0.1.2",
      "0.1.10",       "0.2.0",         "1.0.0",       "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = Semver::parse(ordered[i]), b = Semver::parse(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(*a, *b) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(*b, *a);
  }
  // Build data is ignored when comparing but kept by str(), and a leading "v" is accepted.
  EXPECT_EQ(*Semver::parse("0.1.1+build.5"), *Semver::parse("0.1.1"));
  EXPECT_EQ(*Semver::parse("v1.2.3"), *Semver::parse("1.2.3"));
  EXPECT_EQ(Semver::parse("1.2.3-rc.1+b")->str(), "1.2.3-rc.1+b");
  // Refused are missing or extra parts, leading zeros in a number, empty pre-release or build
  // parts and surrounding space.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01",
                          "1.2.3+", "1..3", " 1.2.3", "1.2.3-a..b"})
    EXPECT_FALSE(Semver::parse(bad)) << bad;
}

TEST(UpdaterTest, EndpointPlaceholders) {
  updater::Target t{"linux", "x86_64", "bin"};
  EXPECT_EQ(updater::endpoint_url(
                "https://u.test/api/updates/{{target}}/{{arch}}/{{current_version}}", t, "0.1.1"),
            "https://u.test/api/updates/linux/x86_64/0.1.1");
  // The braces may arrive percent-encoded, in upper or lower case hex, and must still be
  // recognised as placeholders.
  EXPECT_EQ(
      updater::endpoint_url(
          "https://u.test/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d?v=%7B%7Bcurrent_version%7D%7D&k="
          "{{bundle_type}}",
          t, "0.1.1"),
      "https://u.test/linux/x86_64?v=0.1.1&k=bin");
  EXPECT_EQ(updater::this_target().os, "linux");
}

TEST(UpdaterTest, CheckAnswers) {
  StubServer s;
  const std::string path = "/api/updates/linux/" + updater::this_target().arch + "/0.1.1";
  struct Case {
    StubReply reply;
    std::optional<std::string> offered;  // the version offered, or none
    std::string error;                   // when the check fails
  };
  auto ok = [](const json& body) { return StubReply{200, body.dump()}; };
  // Only a strictly newer version is offered, so the same version, an older one and a pre-release
  // of the running one all give nothing, just like status 204. A release carries either its own
  // url and signature or a platforms object keyed by system and architecture. A missing field, a
  // bad version and an absent platform each have their own message.
  const Case cases[] = {
      {StubReply{204, ""}, {}, ""},
      {ok(release("0.1.1")), {}, ""},  // the running version is no update
      {ok(release("0.1.0")), {}, ""},
      {ok(release("0.1.1-rc.1")), {}, ""},
      {ok(release("0.1.2")), "0.1.2", ""},
      {ok(release("0.2.0")), "0.2.0", ""},
      {ok(release("v1.0.0")), "1.0.0", ""},
      {StubReply{404, "nope"}, {}, "update endpoint did not respond with a successful status code"},
      {StubReply{500, "boom"}, {}, "update endpoint did not respond with a successful status code"},
      {StubReply{200, "{}"}, {}, "failed to deserialize update response: missing field `version`"},
      {ok({{"version", "soon"}, {"url", "u"}, {"signature", "s"}}),
       {},
       "failed to deserialize update response: invalid semantic version `soon`"},
      {ok({{"version", "0.2.0"}, {"signature", "s"}}),
       {},
       "failed to deserialize update response: missing field `url`"},
      {ok({{"version", "0.2.0"},
           {"platforms",
            {{"linux-" + updater::this_target().arch,
              {{"url", "http://x/p"}, {"signature", "s"}}}}}}),
       "0.2.0", ""},
      {ok({{"version", "0.2.0"},
           {"platforms", {{"darwin-aarch64", {{"url", "u"}, {"signature", "s"}}}}}}),
       {},
       "the platform `linux-" + updater::this_target().arch +
           "` was not found in the response `platforms` object"},
  };
  for (const auto& c : cases) {
    s.reply("GET", path, c.reply);
    std::optional<updater::Update> got;
    std::string error = error_of([&] { got = updater::check(config_for(s), "0.1.1"); });
    // A failing case has no offer to inspect, so it ends after the message comparison.
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error) << c.reply.body;
      continue;
    }
    EXPECT_EQ(error, "no error") << c.reply.body;
    EXPECT_EQ(got.has_value(), c.offered.has_value()) << c.reply.body;
    if (got && c.offered) {
      // The offered version is the normalised form: "v1.0.0" in the answer comes out as "1.0.0".
      EXPECT_EQ(got->version, *c.offered);
      EXPECT_EQ(got->current_version, "0.1.1");
    }
  }
  // Not JSON at all: the parser's own words follow the fixed text.
  s.reply("GET", path, StubReply{200, "<html>"});
  EXPECT_TRUE(error_of([&] {
                updater::check(config_for(s), "0.1.1");
              }).starts_with("failed to deserialize update response: "));

  auto r = s.requests().back();
  EXPECT_EQ(r.path, path);
  EXPECT_EQ(r.header("Accept"), "application/json");
  EXPECT_TRUE(r.header("User-Agent").starts_with("quillory-updater/0.1.1"))
      << r.header("User-Agent");
}

TEST(UpdaterTest, LaterEndpointsAreTriedWhenOneFails) {
  StubServer s;
  // The first address fails with 500, so the offer has to come from the second.
  s.reply("GET", "/a/*", StubReply{500, ""});
  s.reply("GET", "/b/*", StubReply{200, release("0.3.0").dump()});
  shell::UpdaterConfig config{
      {s.url() + "/a/{{current_version}}", s.url() + "/b/{{current_version}}"}, ""};
  auto u = updater::check(config, "0.1.1");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->version, "0.3.0");
  EXPECT_EQ(u->body, "Fixes");
  EXPECT_EQ(u->date, "2026-01-02T03:04:05Z");
  // With the order reversed and 0.3.0 running, the first address answers properly but has nothing
  // newer. That counts as a final answer: the failing second address does not turn it into an
  // error.
  config.endpoints = {s.url() + "/b/{{current_version}}", s.url() + "/a/{{current_version}}"};
  EXPECT_EQ(updater::check(config, "0.3.0"), std::nullopt);  // the first answer decides
}

// Answers Range requests as a file server does; given status 206, the stub's HTTP server cuts
// the requested range out of the body and writes Content-Range. An empty file has no range.
StubReply ranged(const std::string& file, const testsupport::RecordedRequest& r) {
  // Without a Range header the whole file is sent with status 200.
  if (!r.has_header("Range")) return StubReply{200, file, "application/octet-stream"};
  if (file.empty()) return StubReply{416, "", "text/plain", {{"Content-Range", "bytes */0"}}};
  return StubReply{206, file, "application/octet-stream"};
}

TEST(UpdaterTest, DownloadReportsProgressInOrder) {
  StubServer s;
  // Two full pieces of 1 MiB and a rest of 12345 bytes, so the last piece is a short one.
  std::string package(2 * 1024 * 1024 + 12345, '\0');
  // The pattern repeats every 251 bytes, which does not divide 1 MiB, so swapped or repeated
  // pieces would change the content.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 31 % 251);
  s.on("GET", "/ranged", [&](const testsupport::RecordedRequest& r) { return ranged(package, r); });
  s.on("GET", "/ranged-empty", [](const testsupport::RecordedRequest& r) { return ranged("", r); });
  s.reply("GET", "/gone", StubReply{404, "", "text/plain"});

  updater::Update u;
  u.current_version = "0.1.1";
  // Points the shared update at a path and appends the messages to the caller's list, which is why
  // the list is cleared between runs.
  auto run = [&](const std::string& path, std::vector<json>& messages) {
    u.url = s.url() + path;
    return updater::download(u, [&](const json& m) { messages.push_back(m); });
  };
  auto started = [](std::size_t n) {
    return json({{"event", "Started"}, {"data", {{"contentLength", n}}}});
  };
  auto progress = [](std::size_t n) {
    return json({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
  };
  const json finished = {{"event", "Finished"}};

  std::vector<json> messages;
  // Compared inside EXPECT_TRUE so that a failure does not print two megabytes.
  EXPECT_TRUE(run("/ranged", messages) == package);
  EXPECT_EQ(messages, (std::vector<json>{started(package.size()), progress(1 << 20),
                                         progress(1 << 20), progress(12345), finished}));
  auto requests = s.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Range"), "bytes=0-1048575");
  // The last range runs past the end of the 2109497 bytes. The client asks for fixed 1 MiB steps
  // and the server shortens the final answer to 12345 bytes.
  EXPECT_EQ(requests[2].header("Range"), "bytes=2097152-3145727");
  // Asking for no compression keeps the ranges and sizes in terms of the package bytes themselves.
  EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");

  messages.clear();
  // Status 416 with a total of 0 means an empty package, not a failure: it starts with length 0
  // and finishes without a progress message.
  EXPECT_EQ(run("/ranged-empty", messages), "");
  EXPECT_EQ(messages, (std::vector<json>{started(0), finished}));

  messages.clear();
  EXPECT_EQ(error_of([&] { run("/gone", messages); }), "Download request failed with status: 404");
  // The failure is known before "Started" would be sent, so the listener hears nothing of it.
  EXPECT_TRUE(messages.empty());
}

TEST(UpdaterTest, MinisignSignatures) {
  if (!Signer::available()) GTEST_SKIP() << "minisign is not installed";
  TempDir dir;
  Signer key(dir, "release");
  Signer other(dir, "other");
  const std::string data = "new program bytes";
  // One signature of each kind over the same data; both must pass the same verification.
  std::string hashed = key.sign(data);
  std::string legacy = key.sign(data, true);
  ASSERT_NE(hashed.find("\n"), std::string::npos);

  // Both signature algorithms, each as file text and as the Base64 the update service sends;
  // the key as the configured Base64, as file text and as the bare key line.
  std::string key_line = key.pubkey_file().substr(key.pubkey_file().find('\n') + 1);
  // Four signature forms against three key forms, so 12 combinations must all pass.
  for (const auto& sig : {hashed, legacy, platform::crypto::base64_encode(hashed),
                          platform::crypto::base64_encode(legacy)})
    for (const auto& pub : {key.pubkey(), key.pubkey_file(), key_line})
      EXPECT_EQ(error_of([&] { updater::verify(data, sig, pub); }), "no error");

  // The trusted comment is covered by the global signature.
  std::string forged = hashed;
  // The searched text is 18 characters long, so this replaces the first letter of the comment and
  // "quillory test" becomes "Xuillory test". The signature over the data still fits; only the one
  // covering the comment breaks.
  forged.replace(forged.find("\ntrusted comment: ") + 18, 1, "X");

  struct Case {
    std::string data, sig, pub, error;
  };
  // The messages tell three problems apart: altered data or comment, a signature from another key
  // pair, and text that cannot be read as a signature or as a key.
  const Case cases[] = {
      {data + "!", hashed, key.pubkey(), "The update's signature is not valid"},
      {data + "!", legacy, key.pubkey(), "The update's signature is not valid"},
      {data, forged, key.pubkey(), "The update's signature is not valid"},
      {data, hashed, other.pubkey(), "The update was signed with a different key"},
      {data, "sig", key.pubkey(), "The update's signature could not be read"},
      {data, "", key.pubkey(), "The update's signature could not be read"},
      {data, hashed, "", "The update public key could not be read"},
      {data, hashed, "bm90IGEga2V5", "The update public key could not be read"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { updater::verify(c.data, c.sig, c.pub); }), c.error) << c.sig;
}

// A genuine signature is not enough: its trusted comment must name the release on offer, so an
// older signed package offered as a newer version, or another platform's, is refused.
TEST(UpdaterTest, PackageMustBeSignedForTheOfferedRelease) {
  if (!Signer::available()) GTEST_SKIP() << "minisign is not installed";
  TempDir dir;
  Signer key(dir);
  StubServer s;
  const std::string target = "linux-" + updater::this_target().arch;
  const std::string package = "program 0.1.2";
  // This handler ignores ranges and sends everything with status 200, which download() accepts as
  // the whole package.
  s.reply("GET", "/pkg", StubReply{200, package, "application/octet-stream"});
  const std::string refused = "The update's signature does not name version 0.1.2 for " + target;
  struct Case {
    std::string comment, error;
  };
  // The comment is read as fields separated by spaces or tabs, in any position and with an
  // optional "v" before the version. Version and platform must both be there and match in full, so
  // 0.1.25 does not pass for 0.1.2. A second, contradicting version is refused, and so are bare
  // words without their field names.
  const Case cases[] = {
      {"version:0.1.2 platform:" + target, ""},
      {"timestamp:1767225600\tfile:quillory\tversion:v0.1.2\tplatform:" + target, ""},
      {"version:0.1.0 platform:" + target, refused},
      {"version:0.1.2 platform:darwin-aarch64", refused},
      {"version:0.1.2", refused},
      {"platform:" + target, refused},
      {"version:0.1.25 platform:" + target, refused},
      {"version:0.1.2 version:0.1.0 platform:" + target, refused},
      {"quillory 0.1.2 " + target, refused},
  };
  for (const auto& c : cases) {
    json offer = release("0.1.2", s.url() + "/pkg");
    // The signature is genuine in each case, so only the comment can make the outcome differ.
    offer["signature"] = platform::crypto::base64_encode(key.sign(package, false, c.comment));
    s.reply("GET", "/api/updates/*", StubReply{200, offer.dump()});
    auto u = updater::check(config_for(s), "0.1.1");
    ASSERT_TRUE(u);
    std::string bytes = updater::download(*u, [](const json&) {});
    // An empty error in the table stands for a package that is accepted.
    EXPECT_EQ(error_of([&] { updater::verify_package(*u, bytes, key.pubkey()); }),
              c.error.empty() ? "no error" : c.error)
        << c.comment;
  }
}

TEST(UpdaterTest, InstallReplacesTheTargetAtomically) {
  TempDir dir;
  fs::path target = dir.path() / "quillory";
  // The old file gets the uncommon mode 0750 next, so finding that mode afterwards shows it was
  // taken over from the replaced file rather than from a default.
  write(target, "old program");
  ::chmod(target.c_str(), 0750);
  updater::install_to("new program", target);
  EXPECT_EQ(read_file(target), "new program");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // The new file is first created beside the target, so a missing folder fails at that step and
  // nothing is created.
  fs::path nowhere = dir.path() / "missing" / "quillory";
  EXPECT_TRUE(error_of([&] {
                updater::install_to("x", nowhere);
              }).starts_with("The update could not be installed: cannot create a file beside"));
  EXPECT_FALSE(fs::exists(nowhere));
}

// The whole flow as the front-end drives it through the plug-in commands. The program's own
// public key is compiled in and the test's key differs, so installation must be refused and the
// running executable stay as it is.
class UpdaterCommandsTest : public ::testing::Test {
 protected:
  // Points the update address at the stub and keeps the payload of channel events, which is how
  // download progress reaches the front-end. The lock covers events delivered from another thread.
  void SetUp() override {
    endpoints_.emplace(json{{"base", {{"updates", stub_.url()}}}}.dump());
    app_.listen([this](const std::string& event, const json& payload) {
      std::lock_guard lk(mu_);
      if (event == "channel") channel_.push_back(payload);
    });
  }
  void TearDown() override { endpoints_.reset(); }
  // Runs one command to its end and returns the answer. The table of the program's own commands is
  // empty, so only the built-in plug-in commands can respond.
  command::Answer call(const std::string& name, json args = json::object()) {
    static const command::CommandTable no_own_commands;
    return shell::invoke_wait(command::Ctx{app_, nullptr}, shell::acl::Caller{}, name,
                              std::move(args), no_own_commands);
  }

  StubServer stub_;
  // Optional because the override is built in SetUp and ended in TearDown, while the stub it
  // points to still exists.
  std::optional<testsupport::EndpointsEnv> endpoints_;
  command::App app_;
  std::mutex mu_;
  std::vector<json> channel_;
};

TEST_F(UpdaterCommandsTest, CheckDownloadAndRefuseAForeignSignature) {
  const auto& ctx = shell::app_context();
  std::string path = "/api/updates/linux/" + updater::this_target().arch + "/" + ctx.version;
  // No update is a successful answer with a null value, not an error.
  stub_.reply("GET", path, StubReply{204, ""});
  auto none = call("plugin:updater|check");
  ASSERT_TRUE(none.ok) << none.value;
  EXPECT_EQ(none.value, nullptr);

  std::string package = "#!/bin/sh\necho new\n";
  stub_.reply("GET", "/pkg", StubReply{200, package, "application/octet-stream"});
  // Builds a version just above the running one: the patch number goes up by one and any
  // pre-release part is dropped, so 0.1.1-rc.1 would become 0.1.2.
  auto next = *Semver::parse(ctx.version);
  next.patch += 1;
  next.pre.clear();
  json rel = release(next.str(), stub_.url() + "/pkg");
  // Has the line layout of a signature file but no usable signature. Check and download pass it on
  // without looking, and the refusal comes at installation.
  rel["signature"] =
      platform::crypto::base64_encode("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n");
  stub_.reply("GET", path, StubReply{200, rel.dump()});
  auto offered = call("plugin:updater|check");
  ASSERT_TRUE(offered.ok) << offered.value;
  EXPECT_EQ(offered.value["version"], next.str());
  EXPECT_EQ(offered.value["currentVersion"], ctx.version);
  EXPECT_EQ(offered.value["body"], "Fixes");
  EXPECT_EQ(offered.value["date"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(offered.value["rawJson"], rel);
  // The update stays on the program's side, and the front-end holds only this number to refer to
  // it in later commands.
  json rid = offered.value["rid"];
  ASSERT_TRUE(rid.is_number_unsigned());

  // No download has been made yet, so there are no bytes to install.
  EXPECT_EQ(call("plugin:updater|install", {{"updateRid", rid}}).value,
            "Update.install called before Update.download");
  EXPECT_EQ(call("plugin:updater|download", {{"rid", rid}}).value,
            "invalid args `onEvent` for command `plugin:updater|download`: expected a channel "
            "{\"__channel\": id}");

  // The answer is the id of the downloaded bytes, which install takes as bytesRid; progress
  // travels separately over channel "c1".
  auto bytes = call("plugin:updater|download", {{"rid", rid}, {"onEvent", {{"__channel", "c1"}}}});
  ASSERT_TRUE(bytes.ok) << bytes.value;
  {
    std::lock_guard lk(mu_);
    ASSERT_EQ(channel_.size(), 3u);
    EXPECT_EQ(
        channel_[0],
        json({{"id", "c1"},
              {"message", {{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}}}));
    // The package is far below 1 MiB, so a single progress message carries its whole length.
    EXPECT_EQ(channel_[1]["message"]["data"]["chunkLength"], package.size());
    EXPECT_EQ(channel_[2], json({{"id", "c1"}, {"message", {{"event", "Finished"}}}}));
  }

  // This is the file an accepted update would replace, so its size and time are noted before the
  // two attempts and compared after them.
  auto exe = shell::process::executable_path();
  auto size = fs::file_size(exe);
  auto mtime = fs::last_write_time(exe);
  auto installed = call("plugin:updater|install", {{"updateRid", rid}, {"bytesRid", bytes.value}});
  EXPECT_FALSE(installed.ok);
  auto both = call("plugin:updater|download_and_install",
                   {{"rid", rid}, {"onEvent", {{"__channel", "c2"}}}});
  EXPECT_FALSE(both.ok);
  // The combined command must refuse for the same reason as the separate steps.
  EXPECT_EQ(both.value, installed.value);
  EXPECT_EQ(fs::file_size(exe), size);
  EXPECT_EQ(fs::last_write_time(exe), mtime);

  EXPECT_TRUE(call("plugin:resources|close", {{"rid", bytes.value}}).ok);
  EXPECT_TRUE(call("plugin:resources|close", {{"rid", rid}}).ok);
  // Closing removes the id, so a second close and a later download with it fail in the same way.
  EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}).value,
            "resource id " + rid.dump() + " is invalid");
  EXPECT_EQ(
      call("plugin:updater|download", {{"rid", rid}, {"onEvent", {{"__channel", "c3"}}}}).value,
      "resource id " + rid.dump() + " is invalid");

  stub_.reply("GET", path, StubReply{500, ""});
  EXPECT_EQ(call("plugin:updater|check").value,
            "update endpoint did not respond with a successful status code");
}

// Signed with the key this build trusts, but for the running version: offered as the next one,
// the commands refuse to install it and the executable stays as it is.
TEST_F(UpdaterCommandsTest, RefusesAnOlderSignedPackageOfferedAsNewer) {
  if (!Signer::available()) GTEST_SKIP() << "minisign is not installed";
  const char* key_dir = testsupport::update_test_key_dir();
  // The private half of the trusted key exists only in builds configured for it, so other builds
  // skip this test.
  if (key_dir == nullptr) GTEST_SKIP() << "configure with -DQUILLORY_UPDATE_TEST_KEY=ON";
  const auto& ctx = shell::app_context();
  const std::string target = "linux-" + updater::this_target().arch;
  TempDir dir;
  Signer trusted(dir, fs::path(key_dir) / "minisign.pub", fs::path(key_dir) / "minisign.key");
  std::string package = "#!/bin/sh\necho old\n";
  // The comment truthfully names the running version; only the offer below claims that the package
  // is the next one.
  std::string signature =
      trusted.sign(package, false, "version:" + ctx.version + " platform:" + target);
  // The signature itself is sound.
  EXPECT_EQ(error_of([&] { updater::verify(package, signature, ctx.updater.pubkey); }), "no error");

  auto next = *Semver::parse(ctx.version);
  next.patch += 1;
  next.pre.clear();
  json rel = release(next.str(), stub_.url() + "/pkg");
  rel["signature"] = platform::crypto::base64_encode(signature);
  stub_.reply("GET", "/api/updates/*", StubReply{200, rel.dump()});
  stub_.reply("GET", "/pkg", StubReply{200, package, "application/octet-stream"});
  auto offered = call("plugin:updater|check");
  ASSERT_TRUE(offered.ok) << offered.value;

  auto exe = shell::process::executable_path();
  auto size = fs::file_size(exe);
  auto both = call("plugin:updater|download_and_install",
                   {{"rid", offered.value["rid"]}, {"onEvent", {{"__channel", "c"}}}});
  EXPECT_FALSE(both.ok);
  // The message is about the named version, which shows that the signature check passed and the
  // comparison with the offer stopped the installation.
  EXPECT_EQ(both.value,
            "The update's signature does not name version " + next.str() + " for " + target);
  EXPECT_EQ(fs::file_size(exe), size);
}

TEST_F(UpdaterCommandsTest, EventAndProcessCommands) {
  // Listening returns a number, and unlisten needs it together with the event name.
  auto id = call("plugin:event|listen",
                 {{"event", "data-changed"}, {"target", {{"kind", "Any"}}}, {"handler", 3}});
  ASSERT_TRUE(id.ok);
  EXPECT_TRUE(id.value.is_number());
  EXPECT_TRUE(call("plugin:event|unlisten", {{"event", "data-changed"}, {"eventId", id.value}}).ok);
  // The space and the exclamation mark are outside the permitted characters.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "bad name!"}}).value,
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  int seen = 0;
  app_.listen([&](const std::string& e, const json& p) {
    if (e == "ping" && p == json{{"a", 1}}) ++seen;
  });
  EXPECT_TRUE(call("plugin:event|emit", {{"event", "ping"}, {"payload", {{"a", 1}}}}).ok);
  // Checked straight after the call, so the listener must have run before emit answered.
  EXPECT_EQ(seen, 1);

  // Restart is only requested here; the front door performs it after answering.
  EXPECT_FALSE(shell::process::take_restart_request());
  auto r = call("plugin:process|restart");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, nullptr);
  // Taking the request also clears it, so the second call gives false. That leaves nothing behind
  // in this process-wide flag for later tests.
  EXPECT_TRUE(shell::process::take_restart_request());
  EXPECT_FALSE(shell::process::take_restart_request());
}
