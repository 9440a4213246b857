#!/usr/bin/env bash
# Opens the real window on a virtual display with a window manager: checks its title, size and
# minimum size, keeps a screenshot in the build folder and closes it as a user would.
#   window_smoke.sh <quillory binary> <folder for the screenshot>
# Exit 77 (skipped) when the display tools are not installed.
set -uo pipefail
bin=$1
out=$2
for tool in Xvfb openbox xdotool xwininfo xprop import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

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
openbox >/dev/null 2>&1 &
pids+=($!)
poll 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "openbox did not start"

mkdir -p "$tmp/config"
XDG_CONFIG_HOME="$tmp/config" HOME="$tmp" ASAN_OPTIONS=detect_leaks=0 \
  "$bin" >"$tmp/quillory.log" 2>&1 &
app=$!
pids+=($app)

wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quillory$' | head -n1)
[ -n "$wid" ] || fail "no window named Quillory appeared"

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

# The page has drawn once the window is no longer a single colour.
drawn() {
  import -window "$wid" "$tmp/window.png" 2>/dev/null &&
    [ "$(convert "$tmp/window.png" -format '%[fx:standard_deviation>0.02]' info:)" = 1 ]
}
poll 60 drawn || fail "the page did not draw"
import -window root "$out/window_smoke.png" || fail "screenshot failed"
echo "screenshot: $out/window_smoke.png"

# Close it the way a user does; the program then ends by itself.
xdotool windowactivate --sync "$wid" key alt+F4
poll 20 sh -c "! kill -0 $app 2>/dev/null" || fail "the program did not end after closing"
wait "$app"
code=$?
[ "$code" -eq 0 ] || fail "the program ended with $code"
echo "window smoke test passed"
