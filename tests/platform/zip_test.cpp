#include "platform/zip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <random>

#include "platform/error.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> entries_of(const fs::path& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr) << path;
  std::vector<std::pair<std::string, std::string>> out;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, i, 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    out.emplace_back(st.name, bytes);
  }
  zip_close(za);
  return out;
}

// Made entries come into being while the archive is written, one after another in entry
// order, and give the same archive as entries added whole.
TEST(ZipWriter, MadeEntriesAreMadeInOrderWhileWriting) {
  testsupport::TempDir dir;
  std::vector<std::string> made;
  const fs::path lazy = dir.path() / "made.zip", whole = dir.path() / "whole.zip";
  {
    platform::zip::Writer zip(lazy);
    for (std::string name : {"b.html", "a.html", "empty", "c.csv"})
      zip.add(name, [&made, name] {
        made.push_back(name);
        return name == "empty" ? std::string() : std::string(70000, name[0]);
      });
    EXPECT_TRUE(made.empty());
    zip.finish();
  }
  EXPECT_EQ(made, (std::vector<std::string>{"b.html", "a.html", "empty", "c.csv"}));
  {
    platform::zip::Writer zip(whole);
    for (const std::string& name : made)
      zip.add(name, name == "empty" ? std::string() : std::string(70000, name[0]));
    zip.finish();
  }
  EXPECT_EQ(testsupport::read_file(lazy), testsupport::read_file(whole));
  auto entries = entries_of(lazy);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"a.html", std::string(70000, 'a')}));
  EXPECT_EQ(entries[2].second, "");
}

// The archive is the one libzip writes when it deflates the entries itself at its default level:
// the same bytes, whatever the entry (empty, tiny, repetitive past the window, incompressible).
TEST(ZipWriter, SameBytesAsLibzipsOwnDeflate) {
  testsupport::TempDir dir;
  std::mt19937 rng(7);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string page;
  while (page.size() < 200000)
    page += "<h2>Section " + std::to_string(page.size()) + "</h2><p>Tents keep campers dry.</p>\n";
  std::vector<std::pair<std::string, std::string>> entries = {
      {"empty", ""}, {"one", "1"}, {"articles/page.html", page}, {"noise.bin", noise}};
  // Enough entries that several are deflated at once, and must still come out in order.
  for (int i = 0; i < 60; ++i)
    entries.emplace_back("articles/p-" + std::to_string(i) + ".html",
                         page.substr(static_cast<std::size_t>(i) * 997, 20000 + i * 31));
  entries.emplace_back("articles.csv", "\xEF\xBB\xBFid,file\n1,\"articles/a-1.html\"\n");
  const fs::path ours = dir.path() / "ours.zip", theirs = dir.path() / "theirs.zip";
  {
    platform::zip::Writer zip(ours);
    for (const auto& [name, bytes] : entries) zip.add(name, bytes);
    zip.finish();
  }
  {
    int err = 0;
    zip_t* za = zip_open(theirs.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, bytes] : entries) {
      zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
      const zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
      ASSERT_GE(i, 0);
      const auto at = static_cast<zip_uint64_t>(i);
      zip_set_file_compression(za, at, ZIP_CM_DEFLATE, 0);
      zip_file_set_dostime(za, at, 0, (1 << 5) | 1, 0);
      zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
  }
  EXPECT_EQ(testsupport::read_file(ours), testsupport::read_file(theirs));
  EXPECT_EQ(entries_of(ours), entries);
}

// A maker that fails ends the archive with its own error, and the file at the path stays as it
// was: an archive appears whole or not at all.
TEST(ZipWriter, FailingMakerLeavesTheEarlierFile) {
  testsupport::TempDir dir;
  const fs::path path = dir.path() / "out.zip";
  std::ofstream(path) << "earlier";
  platform::zip::Writer zip(path);
  int later = 0;
  zip.add("one", std::string("1"));
  zip.add("two", []() -> std::string { throw Error("disk I/O error"); });
  zip.add("three", [&later] { return std::to_string(++later); });
  try {
    zip.finish();
    FAIL() << "finish() succeeded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "disk I/O error");
  }
  EXPECT_EQ(later, 0);
  EXPECT_EQ(testsupport::read_file(path), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
