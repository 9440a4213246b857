#!/usr/bin/env bash
# Searches generated compositions for input the sanitiser's count lets through but the parser
# spends more on than counted (bench/sanitize_shapes_search.cpp), against the count of one source
# tree: gumbo's instructions a counted step under callgrind, the worst and the least, then the
# parse's CPU seconds for the worst compositions at the largest size the count passes. Reports
# only; it never fails on a figure.
#   COUNT=1500 PARTS=2 sanitize_shapes_search.sh <source dir> [<out dir>]
set -euo pipefail
src=$(cd "$1" && pwd) out=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
count=${COUNT:-1500} parts=${PARTS:-2}
mkdir -p "$out"
g++ -std=c++20 -O2 -DNDEBUG -I"$src/src" "$here/sanitize_shapes_search.cpp" \
  "$src/src/html/parse_limits.cpp" -lgumbo -o "$out/search"
for part in $(seq 0 $((parts - 1))); do
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=gumbo_parse_with_options \
    --callgrind-out-file="$out/parse.$part" -q "$out/search" measure "$part" "$count" \
    >"$out/steps.$part" &
done
wait
"$out/search" check "$out" | tee "$out/report"
# The worst five, and the real shapes, at the largest size the count passes.
worst=$(sed -n '/^most instructions/,/^least/p' "$out/report" | awk '/^  / {print $1}' |
  sed 's/@.*//' | awk '!seen[$0]++' | head -5)
echo "CPU seconds at the largest size the count passes:"
"$out/search" grow $worst font_p mso_runs strong_p short_lists long_list unclosed_links \
  open_cells headings misnested end_br end_form foreign_names nested_paragraphs kind_text \
  kind_nodes kind_end_tags kind_attributes kind_full_walks kind_lookup_low kind_lookup_high \
  kind_recreate_deep kind_recreate kind_list_walks kind_list_end_tags kind_foreign_deep \
  kind_adoption | tee -a "$out/report"
# Real documents: the machine's own HTML documentation, concatenated, in windows of 5.6 MB.
find /usr/share/doc -name '*.html' -type f -print0 2>/dev/null | sort -z | xargs -0 -r cat \
  >"$out/documents.html"
if [ -s "$out/documents.html" ]; then
  echo "Real documents, 5.6 MB at a time:" | tee -a "$out/report"
  "$out/search" windows "$out/documents.html" 5600000 | tee -a "$out/report"
fi
