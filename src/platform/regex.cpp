#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regex.h"

#include <pcre2.h>

#include <string>

#include "platform/error.h"

namespace platform::regex {
namespace {

// Limits per pcre2_match call. A call that reaches one of them reports no match, so a
// pattern with catastrophic backtracking gives up in tens of milliseconds instead of hanging.
// - match limit: backtracking steps (10M, PCRE2's own default). A greedy or lazy ".*" can
//   still walk several MB of text; "(a+)+$" on 100k characters stops after ~20 ms.
// - depth limit: nested backtracking points of the interpreter; 1M covers a repeated group
//   walking across a whole (large) article.
// - heap limit: memory the interpreter may take for those backtracking frames.
// - JIT stack: the JIT ignores the depth and heap limits and is bounded by its stack
//   instead; each thread gets its own stack of up to 8 MiB.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;

struct JitStack {
  pcre2_jit_stack* stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
  ~JitStack() {
    if (stack) pcre2_jit_stack_free(stack);
  }
};

// The match context is shared between threads, a JIT stack cannot be: hand each thread
// its own. Returning null falls back to PCRE2's small built-in stack.
pcre2_jit_stack* thread_jit_stack(void*) {
  thread_local JitStack js;
  return js.stack;
}

struct MatchData {
  pcre2_match_data* md;
  explicit MatchData(const pcre2_code* code)
      : md(pcre2_match_data_create_from_pattern(code, nullptr)) {
    if (!md) throw std::bad_alloc();
  }
  ~MatchData() { pcre2_match_data_free(md); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

std::size_t utf8_len_at(std::string_view s, std::size_t pos) {
  // Only called on text PCRE2 has validated, so the lead byte tells the length.
  auto c = static_cast<unsigned char>(s[pos]);
  std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - pos);
}

const std::string kEmpty;

}  // namespace

struct Regex::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_context* mctx = nullptr;
  uint32_t group_count = 0;

  ~Impl() {
    pcre2_match_context_free(mctx);
    pcre2_code_free(code);
  }

  // Runs one match; >0 on a match, 0 on no match. Errors (limits hit, invalid UTF-8,
  // bad offset) also count as no match.
  bool exec(std::string_view subject, std::size_t offset, uint32_t options,
            pcre2_match_data* md) const {
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                         options, md, mctx);
    return rc > 0;
  }

  Match to_match(std::string_view subject, pcre2_match_data* md) const {
    Match m;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    std::size_t n = group_count + 1;
    m.groups.reserve(n);
    m.starts.reserve(n);
    m.ends.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      PCRE2_SIZE s = ov[2 * i], e = ov[2 * i + 1];
      if (s == PCRE2_UNSET || e < s) {
        m.groups.emplace_back(std::nullopt);
        m.starts.push_back(std::string::npos);
        m.ends.push_back(std::string::npos);
      } else {
        m.groups.emplace_back(std::string(subject.substr(s, e - s)));
        m.starts.push_back(s);
        m.ends.push_back(e);
      }
    }
    return m;
  }

  // Walks the non-overlapping matches from left to right, Perl style: after an empty
  // match the same position is tried once more for a non-empty match, else the search
  // moves on by one code point. fn returns false to stop.
  template <class Fn>
  void each(std::string_view subject, Fn&& fn) const {
    MatchData data(code);
    std::size_t pos = 0;
    uint32_t options = 0;  // the first call validates the UTF-8 of the whole subject
    bool after_empty = false;
    while (pos <= subject.size()) {
      uint32_t opts = options;
      if (after_empty) opts |= PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
      if (!exec(subject, pos, opts, data.md)) {
        if (!after_empty) return;
        // No non-empty match here: step over one character and search normally.
        if (pos >= subject.size()) return;
        pos += utf8_len_at(subject, pos);
        after_empty = false;
        continue;
      }
      options = PCRE2_NO_UTF_CHECK;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.md);
      std::size_t s = ov[0], e = ov[1];
      if (!fn(data.md)) return;
      // \K in a lookahead can end a match before its start; never move backwards.
      pos = std::max(e, s);
      after_empty = e <= s;
    }
  }
};

const std::string& Match::str(std::size_t i) const {
  const auto& g = groups.at(i);
  return g ? *g : kEmpty;
}

Regex::Regex(std::string_view pattern, unsigned flags) {
  auto impl = std::make_shared<Impl>();
  // '$' without multiline matches only at the very end, and only a line feed ends a
  // line for '.', '^' and '$'.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;
  if (flags & icase) options |= PCRE2_CASELESS;
  if (flags & dotall) options |= PCRE2_DOTALL;
  if (flags & multiline) options |= PCRE2_MULTILINE;

  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  if (!cctx) throw std::bad_alloc();
  pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
  int errcode = 0;
  PCRE2_SIZE erroffset = 0;
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                             &errcode, &erroffset, cctx);
  pcre2_compile_context_free(cctx);
  if (!impl->code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(errcode, buf, sizeof buf);
    throw Error("Invalid regular expression at offset " + std::to_string(erroffset) + ": " +
                reinterpret_cast<const char*>(buf));
  }
  // Without JIT (unsupported platform, no executable memory) the interpreter is used.
  pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);
  pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &impl->group_count);

  impl->mctx = pcre2_match_context_create(nullptr);
  if (!impl->mctx) throw std::bad_alloc();
  pcre2_set_match_limit(impl->mctx, kMatchLimit);
  pcre2_set_depth_limit(impl->mctx, kDepthLimit);
  pcre2_set_heap_limit(impl->mctx, kHeapLimitKiB);
  pcre2_jit_stack_assign(impl->mctx, thread_jit_stack, nullptr);
  impl_ = std::move(impl);
}

Regex::~Regex() = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view subject) const {
  MatchData data(impl_->code);
  return impl_->exec(subject, 0, 0, data.md);
}

std::optional<Match> Regex::find(std::string_view subject, std::size_t offset) const {
  if (offset > subject.size()) return std::nullopt;
  MatchData data(impl_->code);
  if (!impl_->exec(subject, offset, 0, data.md)) return std::nullopt;
  return impl_->to_match(subject, data.md);
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
  std::vector<Match> out;
  impl_->each(subject, [&](pcre2_match_data* md) {
    out.push_back(impl_->to_match(subject, md));
    return true;
  });
  return out;
}

std::size_t Regex::count(std::string_view subject) const {
  std::size_t n = 0;
  impl_->each(subject, [&](pcre2_match_data*) {
    ++n;
    return true;
  });
  return n;
}

namespace {

// A replacement template cut into literal text and group references.
struct Piece {
  std::string literal;
  int group = -1;  // -1: literal
};

std::vector<Piece> parse_template(std::string_view r, const pcre2_code* code,
                                  uint32_t group_count) {
  std::vector<Piece> out;
  auto lit = [&](std::string_view t) {
    if (out.empty() || out.back().group >= 0) out.push_back({});
    out.back().literal.append(t);
  };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < r.size()) {
    char c = r[i];
    if (c != '$' || i + 1 >= r.size()) {
      lit(r.substr(i, 1));
      ++i;
      continue;
    }
    char n = r[i + 1];
    if (n == '$') {
      lit("$");
      i += 2;
    } else if (is_digit(n)) {
      // Two digits when that group exists ("$12"), else one ("$1" followed by "2").
      int g = n - '0';
      std::size_t used = 2;
      if (i + 2 < r.size() && is_digit(r[i + 2])) {
        int g2 = g * 10 + (r[i + 2] - '0');
        if (static_cast<uint32_t>(g2) <= group_count) {
          g = g2;
          used = 3;
        }
      }
      if (static_cast<uint32_t>(g) <= group_count) {
        out.push_back({"", g});
      } else {
        lit(r.substr(i, used));
      }
      i += used;
    } else if (n == '{') {
      std::size_t close = r.find('}', i + 2);
      if (close == std::string_view::npos) {
        lit(r.substr(i));
        break;
      }
      std::string name(r.substr(i + 2, close - i - 2));
      int g = -1;
      if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        if (name.size() <= 3 && static_cast<uint32_t>(std::stoi(name)) <= group_count)
          g = std::stoi(name);
      } else if (!name.empty()) {
        int rc = pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
        if (rc >= 0) g = rc;
      }
      // An unknown group stays as written.
      if (g >= 0) {
        out.push_back({"", g});
      } else {
        lit(r.substr(i, close - i + 1));
      }
      i = close + 1;
    } else {
      lit("$");
      ++i;
    }
  }
  return out;
}

void append_expansion(std::string& out, const std::vector<Piece>& pieces, std::string_view subject,
                      pcre2_match_data* md) {
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  for (const auto& p : pieces) {
    if (p.group < 0) {
      out += p.literal;
      continue;
    }
    PCRE2_SIZE s = ov[2 * p.group], e = ov[2 * p.group + 1];
    if (s != PCRE2_UNSET && e >= s) out.append(subject.substr(s, e - s));
  }
}

}  // namespace

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  auto pieces = parse_template(replacement, impl_->code, impl_->group_count);
  std::string out;
  std::size_t last = 0;
  impl_->each(subject, [&](pcre2_match_data* md) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    std::size_t s = std::max<std::size_t>(ov[0], last);
    out.append(subject.substr(last, s - last));
    append_expansion(out, pieces, subject, md);
    last = std::max<std::size_t>(ov[1], s);
    return true;
  });
  out.append(subject.substr(last));
  return out;
}

std::string Regex::replace_first(std::string_view subject, std::string_view replacement) const {
  MatchData data(impl_->code);
  if (!impl_->exec(subject, 0, 0, data.md)) return std::string(subject);
  auto pieces = parse_template(replacement, impl_->code, impl_->group_count);
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.md);
  std::size_t s = ov[0], e = std::max(ov[0], ov[1]);
  std::string out(subject.substr(0, s));
  append_expansion(out, pieces, subject, data.md);
  out.append(subject.substr(e));
  return out;
}

std::string Regex::replace_all(std::string_view subject,
                               const std::function<std::string(const Match&)>& fn) const {
  std::string out;
  std::size_t last = 0;
  impl_->each(subject, [&](pcre2_match_data* md) {
    Match m = impl_->to_match(subject, md);
    std::size_t s = std::max(m.start(), last);
    out.append(subject.substr(last, s - last));
    out += fn(m);
    last = std::max(m.end(), s);
    return true;
  });
  out.append(subject.substr(last));
  return out;
}

std::vector<std::string> Regex::split(std::string_view subject) const {
  std::vector<std::string> out;
  std::size_t last = 0;
  impl_->each(subject, [&](pcre2_match_data* md) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    std::size_t s = std::max<std::size_t>(ov[0], last);
    out.emplace_back(subject.substr(last, s - last));
    last = std::max<std::size_t>(ov[1], s);
    return true;
  });
  out.emplace_back(subject.substr(last));
  return out;
}

std::string escape(std::string_view literal) {
  // A backslash before ASCII punctuation or a space is always a literal in PCRE2, so
  // escaping all of it is safe whatever the surrounding pattern or flags (even (?x)).
  std::string out;
  out.reserve(literal.size() * 2);
  for (char c : literal) {
    auto u = static_cast<unsigned char>(c);
    bool punct = (u >= 0x20 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
                 (u >= 0x7B && u <= 0x7E);
    if (punct) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace platform::regex
