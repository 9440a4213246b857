#pragma once
// The environment of a program a test starts, made before fork(): the child of a process with
// threads (stub servers) may not allocate, since another thread may have held the allocator's
// lock at the fork, so it only calls execve with what this holds.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildEnv {
 public:
  // This process's environment with each named variable set to its value, or removed where it
  // has none.
  explicit ChildEnv(const std::map<std::string, std::optional<std::string>>& changes);
  char* const* envp() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace testsupport
