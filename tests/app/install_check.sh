#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: every listed file is in place, the installed program
# answers --version, and the launcher entry and the metainfo pass their validators.
#   install_check.sh <build folder>
# Exit 77 (skipped) when a validator is not installed.
set -uo pipefail
build=$1
for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

id=nl.quillory.desktop
expected=(
  bin/quillory
  bin/libquillory-window.so
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
)
for size in 16 24 32 48 64 128 256 512; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/quillory" ] || fail "bin/quillory is not executable"

# Each PNG is drawn at its folder's size.
for size in 16 24 32 48 64 128 256 512; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" 2>/dev/null)
  if command -v identify >/dev/null && [ "$got" != "${size}x${size}" ]; then
    fail "the ${size}px icon is $got"
  fi
done

# The entry starts what was installed, under the icon that was installed.
grep -qx "Exec=quillory" "$prefix/share/applications/$id.desktop" || fail "Exec is not quillory"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "Icon is not $id"
version=$(HOME="$prefix" XDG_CONFIG_HOME="$prefix/config" DISPLAY= "$prefix/bin/quillory" --version) ||
  fail "the installed program does not answer --version"
grep -q "<release version=\"${version##* }\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not name release ${version##* }"

# Every screenshot the metainfo names is in the tree where the browser tests save it, at the size
# the metainfo gives.
tree=$(cd "$(dirname "$0")/../.." && pwd)
shots=$(grep -oE '<image[^>]*>[^<]+' "$prefix/share/metainfo/$id.metainfo.xml")
[ -n "$shots" ] || fail "the metainfo names no screenshot"
while read -r image; do
  file="$tree/config/desktop/screenshots/${image##*/}"
  [ -f "$file" ] || fail "${image##*/} is not in config/desktop/screenshots"
  size=$(sed -E 's/.*width="([0-9]+)" height="([0-9]+)".*/\1x\2/' <<<"$image")
  if command -v identify >/dev/null && [ "$(identify -format '%wx%h' "$file")" != "$size" ]; then
    fail "${image##*/} is not $size"
  fi
done <<<"$shots"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"
echo "install check passed"
