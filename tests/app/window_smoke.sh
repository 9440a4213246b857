#!/usr/bin/env bash
# Opens the real window on a virtual display with a window manager and a session bus: checks that
# it shows the page's colour from its first frame, its title, size and minimum size, that a
# second launch on the same data folder brings the first window back and exits 0, keeps a
# screenshot in the build folder, closes it as a user would, that SIGTERM and SIGINT close it
# cleanly too, and that a start that fails is shown in the window before the program ends.
#   window_smoke.sh <quillory binary> <folder for the screenshot>
# Exit 77 (skipped) when the display tools are not installed.
set -uo pipefail
bin=$1
out=$2
for tool in Xvfb openbox xdotool xwininfo xprop import convert dbus-run-session; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

# The application id is claimed on the session bus: give the test a bus of its own.
if [ -z "${QUILLORY_TEST_BUS:-}" ]; then
  QUILLORY_TEST_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
# The colour the page sets on its root, which the window must show before the page draws.
page_colour=$(grep -oE '<html[^>]*background: *#[0-9a-fA-F]{6}' "$(dirname "$0")/../../ui/index.html" |
  grep -oE '#[0-9a-fA-F]{6}$' | tr -d '#' | tr a-f A-F)
[ -n "$page_colour" ] || { echo "FAIL: ui/index.html sets no background colour on <html>"; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$tmp/quillory.log" ] && sed 's/^/  quillory: /' "$tmp/quillory.log" | tail -20
  exit 1
}
# Polls a command every 0.1 s for up to $1 seconds.
poll() {
  local limit=$(($1 * 10))
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
poll 20 test -s "$tmp/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$tmp/display")"
# Without the window manager's restore animation: a key sent while it draws the frame could be
# lost, on a starved machine, though the window counts as shown.
sed 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|' \
  /etc/xdg/openbox/rc.xml >"$tmp/openbox.xml"
grep -q '<animateIconify>no</animateIconify>' "$tmp/openbox.xml" ||
  fail "openbox's configuration has no animateIconify setting to turn off"
openbox --config-file "$tmp/openbox.xml" >/dev/null 2>&1 &
pids+=($!)
poll 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start"

mkdir -p "$tmp/config"
XDG_CONFIG_HOME="$tmp/config" HOME="$tmp" ASAN_OPTIONS=detect_leaks=0 \
  "$bin" >"$tmp/quillory.log" 2>&1 &
app=$!
pids+=($app)

# The id of the visible window named Quillory. A search fails now and then when another window
# vanishes while xdotool walks the tree (BadWindow), so it is asked again.
find_window() {
  local found i
  for ((i = 0; i < 600; i++)); do
    found=$(xdotool search --onlyvisible --name '^Quillory$' 2>/dev/null | head -n1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}
wid=$(find_window)
[ -n "$wid" ] || fail "no window named Quillory appeared"

# From the first frame on, the window is the page's colour (here its bottom-right corner, which
# the page leaves bare), never a grey or white frame before the page paints.
frames=0
frame_colour() {
  import -window "$wid" "$tmp/frame.png" 2>/dev/null || return 1
  read -r fw fh < <(identify -format '%w %h' "$tmp/frame.png")
  convert "$tmp/frame.png" -alpha off -format "%[hex:u.p{$((fw - 8)),$((fh - 8))}]" info:
}
page_drawn() {
  local c
  c=$(frame_colour) || return 1
  frames=$((frames + 1))
  [ "${c:0:6}" = "$page_colour" ] || fail "frame $frames is #${c:0:6}, not the page's #$page_colour"
  [ "$(convert "$tmp/frame.png" -format '%[fx:standard_deviation>0.02]' info:)" = 1 ]
}
poll 60 page_drawn || fail "the page did not draw"
echo "the page's colour showed in all $frames frames up to the first paint"

size() { xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
[ "$(size)" = "1280x820" ] || fail "window is $(size), expected 1280x820"

# Shrinking below the minimum stops at 960 x 640.
xdotool windowsize "$wid" 500 400
poll 5 sh -c "[ \"\$(xwininfo -id $wid | awk '/Width:/ {print \$2}')\" != 1280 ]"
read -r w h < <(size | tr x ' ')
if [ "$w" -lt 960 ] || [ "$h" -lt 640 ]; then fail "window shrank to ${w}x${h}"; fi
# There is no upper limit.
xdotool windowsize "$wid" 1400 900
poll 5 sh -c "[ \"\$(xwininfo -id $wid | awk '/Width:/ {print \$2}')\" = 1400 ]" ||
  fail "window could not grow to 1400 wide: $(size)"

# A second launch on the same data folder: the first window, minimised, comes back, no second
# window opens, and the second launch exits 0 saying so.
xdotool windowminimize --sync "$wid"
# grep reads all of xwininfo's answer: with -q, pipefail could see xwininfo's broken pipe.
viewable() { xwininfo -id "$wid" | grep 'Map State: IsViewable' >/dev/null; }
XDG_CONFIG_HOME="$tmp/config" HOME="$tmp" ASAN_OPTIONS=detect_leaks=0 \
  timeout 60 "$bin" >"$tmp/second.log" 2>&1
code=$?
[ "$code" -eq 0 ] || { cat "$tmp/second.log"; fail "the second launch ended with $code, not 0"; }
grep -q "Quillory is already open; its window was brought to the front." "$tmp/second.log" ||
  { cat "$tmp/second.log"; fail "the second launch did not say what it did"; }
poll 20 viewable || fail "the first window did not come back"
count=$(xdotool search --onlyvisible --name '^Quillory$' 2>/dev/null | wc -l)
[ "$count" -eq 1 ] || fail "$count windows named Quillory"
kill -0 "$app" 2>/dev/null || fail "the first program ended"

import -window root "$out/window_smoke.png" || fail "screenshot failed"
echo "screenshot: $out/window_smoke.png"

# Close it the way a user does; the program then ends by itself.
xdotool windowactivate --sync "$wid" key alt+F4
poll 20 sh -c "! kill -0 $app 2>/dev/null" || fail "the program did not end after closing"
wait "$app"
code=$?
[ "$code" -eq 0 ] || fail "the program ended with $code"

# SIGTERM (a log-out, a service manager) and SIGINT (Ctrl+C) close the window as the user does.
for sig in TERM INT; do
  XDG_CONFIG_HOME="$tmp/config" HOME="$tmp" ASAN_OPTIONS=detect_leaks=0 \
    "$bin" >"$tmp/quillory.log" 2>&1 &
  app=$!
  pids+=($app)
  wid=$(find_window)
  [ -n "$wid" ] || fail "no window appeared before SIG$sig"
  kill -s "$sig" "$app"
  poll 20 sh -c "! kill -0 $app 2>/dev/null" || fail "the program did not end on SIG$sig"
  wait "$app"
  code=$?
  [ "$code" -eq 0 ] || fail "SIG$sig ended the program with $code, not 0"
  count=$(xdotool search --onlyvisible --name '^Quillory$' 2>/dev/null | wc -l)
  [ "$count" -eq 0 ] || fail "$count windows named Quillory are left after SIG$sig"
done

# A start that fails after the window shows (a data file that is not a database) is shown in
# the window; the program ends once the user has closed the message, with the same exit code
# and error output as without a window.
mkdir -p "$tmp/broken/nl.quillory.desktop"
printf 'not a database, just text that is long enough to be read as a header\n%.0s' {1..64} \
  >"$tmp/broken/nl.quillory.desktop/quillory.db"
XDG_CONFIG_HOME="$tmp/broken" HOME="$tmp" ASAN_OPTIONS=detect_leaks=0 \
  "$bin" >"$tmp/quillory.log" 2>&1 &
app=$!
pids+=($app)
failure_shown() {
  local found
  found=$(xdotool search --onlyvisible --name '^Quillory could not start$' 2>/dev/null | head -n1)
  [ -n "$found" ] && echo "$found"
}
dialog=""
for ((i = 0; i < 600; i++)); do
  dialog=$(failure_shown) && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "a failed start was not shown in the window"
kill -0 "$app" 2>/dev/null || fail "the program ended before the failure was read"
import -window "$dialog" "$out/window_smoke_failure.png" 2>/dev/null
xdotool windowactivate --sync "$dialog" key Escape
poll 20 sh -c "! kill -0 $app 2>/dev/null" || fail "the program did not end after the message closed"
wait "$app"
code=$?
[ "$code" -eq 1 ] || fail "a failed start ended the program with $code, not 1"
grep -q "^Failed to setup app: error encountered during setup hook: file is not a database$" \
  "$tmp/quillory.log" || fail "a failed start did not say why on standard error"
echo "window smoke test passed"
