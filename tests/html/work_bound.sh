#!/usr/bin/env bash
# Whether the steps the sanitiser counts bound the parser's work: gumbo's instruction count under
# callgrind, for each input of tests/html/work_bound.cpp's corpus, against its steps. Valgrind
# cannot run a sanitizer build: the program is built without one in the Release tree the
# sanitiser's other Release check fills from the compiler cache.
#   work_bound.sh <source dir> <build dir>
set -euo pipefail
src=$1 build=$2
export CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_SANITIZE=OFF \
    -DQUILLORY_TESTS=ON -DQUILLORY_BENCH=OFF -DQUILLORY_RELEASE_CHECK=OFF >/dev/null
fi
cmake --build "$build" -j "${JOBS:-2}" --target html_work_bound >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --toggle-collect=gumbo_parse_with_options \
  --callgrind-out-file="$out/parse" -q "$build/html_work_bound" measure >"$out/steps"
exec "$build/html_work_bound" check "$out"
