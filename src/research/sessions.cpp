/*
 * Supports a keyword research run: it records the session's status, reads ids and limits out of
 * loosely typed JSON, and discovers keywords breadth first. Bad input is mostly absorbed here: an
 * unusable id is dropped, an unusable limit takes its default, and a failed status write is
 * ignored. bfs_discover gets its suggestions through the caller's fetch function and touches no
 * database. It shares one normal form for seeds and suggestions, on which its duplicate check
 * rests.
 */
#include <algorithm>
#include <charconv>
#include <deque>
#include <limits>
#include <unordered_set>

#include "platform/json.h"
#include "platform/runtime.h"
#include "platform/unicode.h"
#include "research/keyword_research.h"

namespace keyword_research {

// "pending" is not among these; session_view tests for it separately when it reports progress.
bool is_running(const std::string& status) {
  return status == "discovering" || status == "analyzing" || status == "scoring" ||
         status == "clustering";
}

void set_status(db::Db& db, std::int64_t session_id, const std::string& status) {
  try {
    auto lk = db.lock();
    // Each move to "discovering" restarts started_at, while the other statuses leave it alone.
    lk->run(std::string("UPDATE kr_sessions SET status=?1") +
                (status == "discovering" ? ", started_at=datetime('now')" : "") + " WHERE id=?2",
            {status, session_id});
  } catch (const std::exception&) {
    // A status the screen cannot show is no reason to stop the run.
  }
}

// Accepts JSON integers and whole decimal strings: " +42 " gives 42 and "-7" gives -7. Floats,
// booleans, null and "12a" give nothing.
std::optional<std::int64_t> id_of(const json& value) {
  // is_number_integer() is also true for unsigned values, so they are excluded here and get the
  // range check below; otherwise 2^63 would turn negative.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (!value.is_string()) return std::nullopt;
  std::string s = platform::unicode::trim(value.get<std::string>());
  // A view into s, which therefore has to outlive the parse.
  std::string_view digits = s;
  // from_chars takes "-" but not "+"; a sign followed by another sign stays refused.
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits[0] == '-') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  // Both tests are needed: ec reports no digits or overflow, while the end pointer catches
  // trailing text, as in "12a" or "4.0".
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return out;
}

// Unusable elements vanish without notice; order and duplicates are kept.
std::vector<std::int64_t> ids_of(const json& value) {
  std::vector<std::int64_t> out;
  if (!value.is_array()) return out;
  for (const auto& v : value)
    if (auto id = id_of(v)) out.push_back(*id);
  return out;
}

std::string err(const std::exception& e) {
  return e.what();
}

namespace {

// A non-negative whole number of the object, clamped; anything else gives the default.
std::uint64_t clamped(const json& obj, const char* key, std::uint64_t lo, std::uint64_t hi,
                      std::uint64_t fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  std::uint64_t v = 0;
  // For max_depth, 0 is raised to 1 and 9 lowered to 3, but -1, 2.5 and "3" are not accepted as
  // numbers here and give the default 2.
  if (it->is_number_unsigned())
    v = it->get<std::uint64_t>();
  else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    v = static_cast<std::uint64_t>(it->get<std::int64_t>());
  else
    return fallback;
  return std::clamp(v, lo, hi);
}

std::string normalized(const std::string& keyword) {
  return platform::unicode::to_lower(platform::unicode::trim(keyword));
}

}  // namespace

RunLimits run_limits(const std::string& settings_text) {
  const json s = platform::read_json(settings_text);
  RunLimits l;
  l.max_depth = static_cast<std::uint32_t>(clamped(s, "max_depth", 1, 3, 2));
  l.max_keywords = clamped(s, "max_keywords", 10, 300, 150);
  l.max_serp_analysis = clamped(s, "max_serp_analysis", 10, 150, 75);
  return l;
}

// The first-in, first-out queue finishes one depth before the next, so a keyword is recorded at
// the shallowest depth it was found. Seeds are exempt from max_keywords and can exceed it. An
// exception from fetch passes through and the finds so far are lost.
std::vector<Disc> bfs_discover(const std::vector<std::string>& seeds, const Fetch& fetch,
                               std::size_t max_keywords, std::uint64_t pause_ms,
                               std::uint32_t max_depth) {
  std::deque<std::pair<std::string, std::uint32_t>> queue;
  std::unordered_set<std::string> seen;
  std::vector<Disc> out;
  for (const auto& raw : seeds) {
    std::string seed = normalized(raw);
    if (seed.empty()) continue;
    // A repeated seed is expanded again but recorded once.
    queue.emplace_back(seed, 0);
    if (seen.insert(seed).second) out.push_back({seed, "seed", 0});
  }
  while (!queue.empty()) {
    // Moved into local copies before pop_front destroys the element.
    auto [keyword, depth] = std::move(queue.front());
    queue.pop_front();
    // Checked before fetching, so a full list costs no further request.
    if (out.size() >= max_keywords) break;
    if (depth >= max_depth) continue;
    const auto suggestions = fetch(keyword);
    if (pause_ms != 0) platform::runtime::sleep(std::chrono::milliseconds(pause_ms));
    for (const auto& raw : suggestions) {
      std::string s = normalized(raw);
      if (s.empty() || seen.contains(s) || out.size() >= max_keywords) continue;
      seen.insert(s);
      out.push_back({s, "autosuggest", depth + 1});
      // With max_depth 2, seeds and depth 1 finds are fetched, while depth 2 finds are recorded
      // but never queued.
      if (depth + 1 < max_depth) queue.emplace_back(s, depth + 1);
    }
  }
  return out;
}

}  // namespace keyword_research
