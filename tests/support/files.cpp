/*
 * Locates and reads test data below the source tree, and lists case files by their shared ending.
 */
#include "support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace testsupport {

fs::path case_dir(std::string_view below_tests) {
  return fs::path(QUILLORY_SOURCE_DIR) / "tests" / below_tests;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> case_names(const fs::path& dir, std::string_view ending,
                                    std::string_view except) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    // A file named exactly like the ending is skipped too, as its case name would be empty.
    if (file.size() <= ending.size() || !file.ends_with(ending)) continue;
    // Every name ends with an empty string, so without the first check no case would remain.
    if (!except.empty() && file.ends_with(except)) continue;
    names.push_back(file.substr(0, file.size() - ending.size()));
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
