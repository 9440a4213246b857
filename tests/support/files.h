#pragma once
// Reading test files: whole files, and the case files data-driven tests keep beside their sources.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A folder below tests/ in the source tree, e.g. case_dir("quality/cases").
std::filesystem::path case_dir(std::string_view below_tests);

// The file's bytes as they are; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Sorted names, without `ending`, of the files in `dir` whose names end in `ending`, leaving out
// those that end in `except` (so "x.out.html" is no case of its own beside "x.html").
std::vector<std::string> case_names(const std::filesystem::path& dir, std::string_view ending,
                                    std::string_view except = {});

}  // namespace testsupport
