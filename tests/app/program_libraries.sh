#!/usr/bin/env bash
# Serve mode never maps the toolkit: the program links no GTK, GDK, WebKit or JavaScriptCore
# library; its window module does.
#   program_libraries.sh <quillory binary> <window module>
set -uo pipefail
command -v ldd >/dev/null || { echo "SKIP: ldd is not installed"; exit 77; }
toolkit='lib(gtk|gdk|webkit|javascriptcore)'
program=$(ldd "$1") || { echo "FAIL: ldd $1"; exit 1; }
if grep -E "$toolkit" <<<"$program"; then
  echo "FAIL: $1 links the libraries above"
  exit 1
fi
grep -qE 'libwebkit2gtk-4\.1' <<<"$(ldd "$2")" || { echo "FAIL: $2 does not link WebKitGTK"; exit 1; }
echo "the program links $(wc -l <<<"$program") libraries, none of the toolkit's"
