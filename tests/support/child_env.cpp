/*
 * Copies the process environment without the changed names, appends the new values and exposes the
 * result as a null-terminated pointer array.
 */
#include "support/child_env.h"

#include <unistd.h>

#include <cstring>

namespace testsupport {

ChildEnv::ChildEnv(const std::map<std::string, std::optional<std::string>>& changes) {
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name = eq ? std::string(*e, static_cast<std::size_t>(eq - *e)) : *e;
    if (!changes.count(name)) entries_.emplace_back(*e);
  }
  for (const auto& [name, value] : changes)
    if (value) entries_.push_back(name + "=" + *value);
  // Taken only once entries_ is complete, because growing the vector could move the strings.
  for (auto& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace testsupport
