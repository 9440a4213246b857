#pragma once
// The one sanitiser that article HTML from language models passes before it is stored, shown,
// published or exported.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sanitize {

// The error article_html throws for input whose parse would take far more steps or memory than
// HTML of its size needs (deep nesting, formatting re-created in every later paragraph).
inline constexpr const char* kTooComplex =
    "This HTML is too complex to check safely: it would take far more time or memory than HTML "
    "of its length needs. Simplify deeply nested or repeated formatting and try again.";

// The most article HTML may hold, plain or parsed, on every path that stores or sends it, and
// the error for more.
inline constexpr size_t kMaxArticleBytes = size_t{6} << 20;
inline constexpr const char* kTooLarge =
    "This HTML is larger than 6 MB, the most that can be checked safely at once. Shorten the "
    "article and try again.";
// The error for input within that size whose checked HTML would be larger: text characters such
// as & and < are written out as entities.
inline constexpr const char* kEscapedTooLarge =
    "This HTML would be larger than 6 MB once checked, the most that can be stored: characters "
    "such as & and < in its text are stored written out (as &amp; and &lt;), which makes it "
    "longer. "
    "Shorten the article or that text and try again.";

// The error when nothing could be started to hold the parse to its time (no thread to spare).
inline constexpr const char* kNoWatcher =
    "This HTML could not be checked now: no thread could be started to limit how long the check "
    "takes. Try again in a moment.";

// The error article_html_now throws where the check would wait for its turn under the ceiling.
inline constexpr const char* kNoRoomNow =
    "This HTML could not be checked now: other checks hold the memory it needs. Try again in a "
    "moment.";

// Removes script, style, iframe, frame, object, embed, link, meta and base elements with their
// content, every on* attribute, srcdoc, and URL attributes (href, src, srcset, action,
// formaction, xlink:href, poster, background, cite) with a URL whose scheme is not http, https or
// mailto (relative URLs stay; data: only as an image's source). Before parsing, the pre-pass
// (html/prepass.h) takes out what would switch the tokenizer out of its data state, and drops the
// attributes dropped whatever their value. Every byte that needs no change is copied as it was:
// clean input comes back identical. The parse may take steps and
// memory in proportion to the input, counted the same on every machine (html/parse_limits.h), so
// the answer depends on the input alone; past that it throws Error(kTooComplex), and nothing of
// the input is kept as text instead of markup.
// Input larger than kMaxArticleBytes throws Error(kTooLarge) at once, before the quick test, and
// so does input whose output would be larger (text that is escaped grows).
// Every check running at once, plain or parsed, holds what it uses within one ceiling on memory,
// and waits for its turn there however long that takes (html/memory_ceiling.h).
std::string article_html(std::string_view html);

// article_html for a check that must not wait: where it would wait for its turn under the
// ceiling, it throws Error(kNoRoomNow) instead.
std::string article_html_now(std::string_view html);

// The quick test article_html makes first: true only for input in a plain subset of HTML (known
// elements closed in order where they may stand, nothing to remove), which comes back as it is.
// False says nothing either way.
bool plainly_clean(std::string_view html);

// article_html without the quick test: every input goes through the parser. For tests.
std::string parsed_article_html(std::string_view html);

// The same with the bytes the parser may have in use at once given, for tests that stop a parse
// at any allocation; nullopt takes the limit from the input's size.
std::string parsed_article_html(std::string_view html, std::optional<size_t> in_use);

// parsed_article_html with the pre-pass keeping the attributes it drops by their name, for
// the test that dropping them first changes nothing the Cleaner keeps.
std::string parsed_keeping_attributes(std::string_view html);

// parsed_article_html with the parser reading white space before a block where it stands, for
// the test that reading it within the block changes nothing the Cleaner keeps.
std::string parsed_reading_space_as_given(std::string_view html);

// What parsed_article_html gives, and the most the parser held at once for it; for tests and
// benchmarks.
struct Parsed {
  std::string html;
  size_t held;
};
Parsed parse_with_memory(std::string_view html);

// Which count refused this thread's last input with Error(kTooLarge) or Error(kTooComplex): its
// size, the tree builder's steps, the memory the parser held, or the CPU guard (which nothing
// within the counts reaches); none after one stored. For tests.
enum class Refusal { none, size, steps, memory, guard };
Refusal last_refusal();

// What the parser reads for `html` (after the fix-ups, with the start tag that parses it as the
// content of a body) and the steps counted for it; for the check that the steps bound the
// parser's work.
struct ParserInput {
  std::string bytes;
  uint64_t steps;
};
ParserInput parser_input(std::string_view html);

// Test seam: the next `failed_watcher_starts` starts of the thread that watches parses without a
// CPU timer fail.
struct TestSeams {
  int failed_watcher_starts = 0;
};
void set_test_seams(const TestSeams& seams);

// Test seams on the ceiling every check shares: the bytes held and the checks waiting for their
// turn now, a wait until `count` checks wait, and a hold on all of it but `left` bytes for as long
// as the returned handle lives.
struct CeilingCount {
  size_t held = 0;
  size_t waiting = 0;
};
CeilingCount ceiling_count();
void await_ceiling_waiters(size_t count);
std::shared_ptr<void> hold_ceiling_but(size_t left);

}  // namespace sanitize
