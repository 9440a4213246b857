#pragma once
// The receiving packages, zipped from integrations/ at build time and compiled in.
#include <cstddef>
#include <string_view>

namespace extras {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

extern const EmbeddedFile kEmbeddedPackages[];
extern const std::size_t kEmbeddedPackageCount;

}  // namespace extras
