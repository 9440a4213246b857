#!/usr/bin/env bash
# The window's first paint against a bare WebKitGTK page: one window with one web view on a page
# of the same background colour. Both are started by the same watcher on one virtual display, in
# alternating pairs (the order swaps every pair), from the launch to the first frame that shows
# more than the background. Prints each pair, then the medians and the ratio, with the load. For
# the window it also gives the time until its frame (the sidebar) has replaced the loading logo.
# Reports only; it never fails on a figure.
#   first_paint.sh <quillory binary> [pairs]
set -euo pipefail
bin=$(realpath "$1")
pairs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
for tool in xvfb-run dbus-run-session cc pkg-config; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# One display and one session bus for both, made once.
if [ -z "${FIRST_PAINT_INNER:-}" ]; then
  FIRST_PAINT_INNER=1 exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" "$@"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/first_paint" "$here/first_paint.c" \
  $(pkg-config --cflags --libs webkit2gtk-4.1 x11)

# The colour the page sets on its root, which the window shows before the page draws.
colour=$(grep -oE '<html[^>]*background: *#[0-9a-fA-F]{6}' "$here/../ui/index.html" |
  grep -oE '#[0-9a-fA-F]{6}$')
export XDG_CONFIG_HOME=$tmp/config HOME=$tmp ASAN_OPTIONS=detect_leaks=0
mkdir -p "$tmp/config"

# The sidebar's colour, the first thing of the frame at the window's left edge.
card=$(grep -oE -- '--card: *#[0-9a-fA-F]{6}' "$here/../ui/src/styles.css" | grep -oE '#[0-9a-fA-F]{6}$')
app() { "$tmp/first_paint" watch Quillory "$colour" 60 --frame "$card" "$bin"; }
bare() { "$tmp/first_paint" watch Quillory "$colour" 60 "$tmp/first_paint" bare Quillory "$colour"; }

# The first start of each makes the data folder and warms the disk cache; it is not counted.
app >/dev/null
bare >/dev/null

declare -a a b r am bm af
for ((i = 0; i < pairs; i++)); do
  if ((i % 2 == 0)); then
    read -r x xm xf < <(app); sleep 0.5; read -r y ym < <(bare)
  else
    read -r y ym < <(bare); sleep 0.5; read -r x xm xf < <(app)
  fi
  sleep 0.5
  if [ "$x" = timeout ] || [ "$y" = timeout ]; then
    echo "pair $((i + 1)): window $x, bare $y (left out)"
    continue
  fi
  a+=("$x"); b+=("$y"); am+=("$xm"); bm+=("$ym"); r+=("$(echo "scale=3; $x / $y" | bc)")
  [ "$xf" = - ] || af+=("$xf")
  echo "pair $((i + 1)): window $x ms (mapped at $xm, frame at $xf), bare $y ms (mapped at $ym), ratio ${r[-1]}"
done
[ "${#a[@]}" -gt 0 ] || { echo "no pair finished"; exit 1; }

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
range() { printf '%s\n' "$@" | sort -n | awk 'NR==1 {lo=$1} {hi=$1} END {print lo "–" hi}'; }
echo "window first paint: median $(median "${a[@]}") ms ($(range "${a[@]}")), mapped at $(median "${am[@]}") ms"
[ "${#af[@]}" -eq 0 ] || echo "window frame:       median $(median "${af[@]}") ms ($(range "${af[@]}")), ${#af[@]} runs"
echo "bare page:          median $(median "${b[@]}") ms ($(range "${b[@]}")), mapped at $(median "${bm[@]}") ms"
echo "ratio:              median $(median "${r[@]}")× ($(range "${r[@]}")), ${#r[@]} pairs"
echo "load: $(uptime | sed 's/.*load average: //')"
