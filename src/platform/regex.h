#pragma once
// PCRE2 (UTF + UCP + JIT) behind a small value type. Match and depth limits keep hostile
// input from running away: a match that hits a limit counts as no match, and so does a
// subject that is not valid UTF-8. '$' without multiline matches only at the very end.
// A Regex is immutable and may be used from several threads at once.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::regex {

enum Flags : unsigned {
  none = 0,
  icase = 1u << 0,     // case-insensitive (Unicode case folding)
  dotall = 1u << 1,    // '.' matches line breaks too
  multiline = 1u << 2  // ^ and $ match at line breaks
};

struct Match {
  // groups[0] is the whole match; an unset group is std::nullopt.
  std::vector<std::optional<std::string>> groups;
  std::vector<std::size_t> starts;  // byte offsets, npos for unset groups
  std::vector<std::size_t> ends;
  std::size_t start() const { return starts.at(0); }
  std::size_t end() const { return ends.at(0); }
  const std::string& str(std::size_t i = 0) const;  // empty string for unset groups
};

class Regex {
 public:
  // Throws Error with PCRE2's message when the pattern does not compile.
  explicit Regex(std::string_view pattern, unsigned flags = none);
  ~Regex();
  Regex(const Regex&);
  Regex& operator=(const Regex&);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool search(std::string_view subject) const;
  // offset is a byte offset at the start of a character (elsewhere: no match).
  std::optional<Match> find(std::string_view subject, std::size_t offset = 0) const;
  // Matches walk left to right without overlapping; after an empty match the search moves on
  // by one code point.
  std::vector<Match> find_all(std::string_view subject) const;
  std::size_t count(std::string_view subject) const;
  // Replacement text supports $0..$99 and ${name}; $$ is a dollar sign. A reference to a
  // group the pattern does not have stays as written; an unset group gives "".
  std::string replace_all(std::string_view subject, std::string_view replacement) const;
  std::string replace_first(std::string_view subject, std::string_view replacement) const;
  std::string replace_all(std::string_view subject,
                          const std::function<std::string(const Match&)>& fn) const;
  // The pieces between matches (groups are not included), empty pieces kept: n matches give
  // n + 1 pieces.
  std::vector<std::string> split(std::string_view subject) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

// Escapes every character that has a meaning in a pattern.
std::string escape(std::string_view literal);

}  // namespace platform::regex
