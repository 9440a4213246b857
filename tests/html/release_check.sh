#!/usr/bin/env bash
# The sanitiser's tests against a Release build of the html library (-O2, no sanitizer): the
# build users run, whose speed and memory differ most from the sanitizer build's. A small build
# tree of its own beside the test build, filled from the compiler cache.
#   release_check.sh <source dir> <build dir>
set -euo pipefail
src=$1 build=$2
export CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORY_SANITIZE=OFF \
    -DQUILLORY_TESTS=ON -DQUILLORY_BENCH=OFF -DQUILLORY_RELEASE_CHECK=OFF >/dev/null
fi
cmake --build "$build" -j "${JOBS:-2}" --target test_html >/dev/null
exec "$build/test_html" --gtest_filter='*Sanitize*:*ValidShapeAtSize*' --gtest_brief=1
