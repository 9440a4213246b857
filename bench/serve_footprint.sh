#!/usr/bin/env bash
# Serve mode's footprint: the time from start to the printed address (median of the runs, on a
# data folder made by a first run), and the resident memory after serving the page and 10,000
# commands. Reports only; it never fails on a figure.
#   serve_footprint.sh <quillory binary> [runs]
set -euo pipefail
bin=$(realpath "$1")
runs=${2:-15}
for tool in curl ldd; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$tmp/config HOME=$tmp DISPLAY= WAYLAND_DISPLAY=
mkdir -p "$tmp/config"

# Starts serve mode; sets pid, address and elapsed (microseconds to the address line).
start() {
  local t0=$EPOCHREALTIME
  coproc SERVE { exec "$bin" --serve 2>"$tmp/stderr"; }
  pid=$SERVE_PID
  read -r address <&"${SERVE[0]}"
  local t1=$EPOCHREALTIME
  elapsed=$(( (${t1/./} - ${t0/./}) ))
}
stop() {
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

start # creates the database
stop
times=()
for ((i = 0; i < runs; i++)); do
  start
  times+=("$elapsed")
  stop
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')

start
base=${address%%/\?token=*}
token=${address##*token=}
# The page and every asset it names.
curl -sf "$address" -o "$tmp/index.html"
for asset in $(grep -oE '(src|href)="/[^"]+"' "$tmp/index.html" | sed -E 's/^[a-z]+="//; s/"$//'); do
  curl -sf "$base$asset" -o /dev/null
done
# One connection, 10,000 calls of the commands the first screen makes.
for cmd in list_sites get_settings list_briefs list_articles; do
  curl -sf -X POST -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d '{}' -o /dev/null "$base/invoke/$cmd?[1-2500]"
done
rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
libs=$(ldd "$bin" | wc -l)

printf 'start to address: %d.%d ms (median of %d)\n' $((median / 1000)) $((median % 1000 / 100)) "$runs"
printf 'resident after the page and 10,000 commands: %d.%d MB (peak %d.%d MB)\n' \
  $((rss / 1024)) $((rss % 1024 * 10 / 1024)) $((hwm / 1024)) $((hwm % 1024 * 10 / 1024))
echo "shared libraries: $libs"
