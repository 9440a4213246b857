#!/usr/bin/env bash
# kill -9 while 8 clients write through serve mode, repeated: after each crash every write the
# program acknowledged (answered 200) must be in the database, and its integrity check must pass.
# Reports only; it never fails on a figure.
#   crash_writers.sh <quillory binary> [rounds]
set -uo pipefail
bin=$(realpath "$1")
rounds=${2:-20}
for tool in curl sqlite3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$tmp/config HOME=$tmp DISPLAY= WAYLAND_DISPLAY=
mkdir -p "$tmp/config"
db=$tmp/config/nl.quillory.desktop/quillory.db

start() {
  coproc SERVE { exec "$bin" --serve 2>>"$tmp/stderr"; }
  pid=$SERVE_PID
  read -r address <&"${SERVE[0]}"
  base=${address%%/\?token=*}
  token=${address##*token=}
}
call() {
  curl -s -o /dev/null -w '%{http_code}' -X POST -H "Authorization: Bearer $token" \
    -H 'Content-Type: application/json' -d "$2" "$base/invoke/$1"
}
# Adds one brief at a time and notes the keywords whose call was answered 200.
writer() {
  local w=$1 round=$2 i=0
  while :; do
    local kw="r$round-w$w-$i"
    [ "$(call add_briefs "{\"siteId\":1,\"lines\":\"$kw\",\"articleType\":\"general\",\"contentIntent\":\"informational\",\"schedule\":false}")" = 200 ] &&
      echo "$kw" >>"$tmp/acked"
    i=$((i + 1))
  done
}

start
[ "$(call save_site '{"site":{"name":"Crash"}}')" = 200 ] || { echo "FAIL: save_site"; exit 1; }
lost=0 bad=0 acked_total=0
for ((r = 0; r < rounds; r++)); do
  [ -n "$pid" ] || start
  : >"$tmp/acked"
  writers=()
  for w in 1 2 3 4 5 6 7 8; do
    writer "$w" "$r" &
    writers+=($!)
  done
  sleep "0.$((RANDOM % 9 + 1))"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  pid=
  kill "${writers[@]}" 2>/dev/null
  wait "${writers[@]}" 2>/dev/null
  [ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ] || bad=$((bad + 1))
  sqlite3 "$db" "SELECT focus_keyword FROM briefs WHERE focus_keyword LIKE 'r$r-%'" | sort >"$tmp/stored"
  sort "$tmp/acked" >"$tmp/acked.sorted"
  n=$(wc -l <"$tmp/acked.sorted")
  acked_total=$((acked_total + n))
  missing=$(comm -23 "$tmp/acked.sorted" "$tmp/stored" | wc -l)
  lost=$((lost + missing))
  echo "round $((r + 1)): $n acknowledged, $missing lost"
done
echo "rounds: $rounds; acknowledged writes: $acked_total; lost: $lost; failed integrity checks: $bad"
