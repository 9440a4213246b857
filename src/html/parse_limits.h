#pragma once
// What the sanitiser lets one parse use, decided by counts that are the same on every machine
// and in every build: the input's size, the work the tree builder will do (bounded from above
// by one linear scan of the tags, before parsing) and the memory the parser holds (counted by
// the parse's arena). The thread's user time is only a last guard that nothing within these
// counts reaches.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sanitize {

// The tree builder's work, in steps through its stack of open elements or its list of active
// formatting elements (a few instructions each), with weights for what it spends besides: on
// every input byte, node, attribute and end tag. Walks: for every tag the depth of both (its
// scope checks walk them), for every character of text a quarter of the depth of the stack when
// formatting elements are active (each character looks the last one up in the stack, a bare
// compare an element where a scope check tests a set of tags), for every re-created
// formatting element one walk of the stack, for every formatting element the attributes of the
// entries of its name it is compared with, and for every repeated <body> or <html> the attributes
// merged into it so far, and for every tag and end tag the whole list, markers included. An upper
// bound: the scan models the end tags the tree builder implies (p, li, dt/dd, cells and rows,
// options, headings), the adoption agency algorithm (its eight rounds, the three formatting
// elements it keeps between), the list's last three identical entries and its markers, foreign
// content and the tags that leave it, and the formatting elements it re-creates; where it cannot
// tell, it assumes the deeper tree. Tags in what the tokenizer may read as text (raw text, RCDATA,
// CDATA) count as markup that closes nothing. tests/html/work_bound.cpp and
// bench/sanitize_shapes_search.cpp measure the parser's instructions against it.
struct Work {
  uint64_t steps = 0;
  size_t deepest = 0;  // the most open elements, formatting elements included, at any point
  size_t held = 0;     // the most bytes the scan's own tables held
};

// The scan stops counting once the steps pass `stop_past`; its cost is linear in what it counted,
// and its memory grows with the open elements and active entries only (each costs steps at every
// later tag), so it stays small within any limit.
//
// With `moves`, the scan reads what stands between blocks just after the next block's start tag
// (p, li, div, a heading, a list …) where before it the tree builder would re-create formatting
// elements closed with the block before, and lists each such run: "<p><b>…</p>" and a line break,
// a comment, a <br>, a no-break space or an opening <font>, unit after unit, would otherwise nest
// the units one level deeper each around the next, and the walks of the stack grow with the depth.
// Read inside, the run re-creates them within the block, as its own first text would. A run holds
// only white space, no-break spaces, comments, <br> (and </br>, which the tree builder reads as
// one) and formatting start tags other than <a>: none changes how the tokenizer reads what
// follows, and the block's start tag closes the same elements either way. Never in pre or
// listing, in tables or selects, or in svg and math.
struct SpaceMove {
  size_t begin, end;  // the run
  size_t to;          // the end of the start tag it moves behind
};
Work tree_builder_work(std::string_view html, uint64_t stop_past = UINT64_MAX,
                       std::vector<SpaceMove>* moves = nullptr);

// The input as the parser is given it, runs moved as above (none when nothing moves, or when the
// steps pass `stop_past`), and the tree builder's work on it. The Cleaner reads every piece of the
// parser's tree at its place in the input: what is stored keeps the input's order and bytes.
struct Reading {
  Work work;
  std::vector<SpaceMove> moves;
  std::optional<std::string> input;
};
Reading reading_for_parser(std::string_view html, uint64_t stop_past = UINT64_MAX);

// What a parse of `input_bytes` may use. Articles take up to ~21 steps and ~80 bytes of held
// memory per byte (megabytes of "<p>a", "<li>a" or "<td>1"), 2,000 nested elements a few million
// steps; input that makes the tree builder rescan deep nesting needs thousands of steps per byte.
struct Limits {
  uint64_t steps;      // of the tree builder, counted before parsing
  size_t memory;       // that the parser may hold at once
  size_t reservation;  // of the shared ceiling: that memory, the input's copies and the output
};
Limits limits_for(size_t input_bytes);

// The thread's user time a parse counted at `steps` may take: only a last guard, that a parse the
// count describes does not reach, and that bounds what one it misjudged costs.
int64_t guard_ns(uint64_t steps);

// Whether a parse of `html`, as the parser is given it, stays within its steps, decided before
// parsing.
bool within_steps(std::string_view html);

}  // namespace sanitize
