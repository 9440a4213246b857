#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build parts) in precedence order.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Semver {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
  std::string build;             // ignored when comparing

  // A leading "v" is accepted; nullopt for anything that is not a version.
  static std::optional<Semver> parse(std::string_view text);
  std::string str() const;
};

// Precedence: numbers, then a pre-release ranks below the release; build metadata is ignored.
std::strong_ordering operator<=>(const Semver& a, const Semver& b);
inline bool operator==(const Semver& a, const Semver& b) {
  return (a <=> b) == std::strong_ordering::equal;
}

}  // namespace shell
