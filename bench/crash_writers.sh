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
# One curl process per writer sends its adds one after another on one connection (starting a
# process per call would measure curl); the keyword rides in the query string so the answer
# line names it. Once the server is gone the rest fail at once and curl ends by itself.
write_config() {
  local w=$1 round=$2 cfg=$tmp/writer$1
  : >"$cfg"
  for ((i = 0; i < 1500; i++)); do
    local kw="r$round-w$w-$i"
    printf '%s\n' 'silent' 'output = "/dev/null"' 'write-out = "%{http_code} %{url_effective}\n"' \
      "header = \"Authorization: Bearer $token\"" 'header = "Content-Type: application/json"' \
      "data = \"{\\\"siteId\\\":1,\\\"lines\\\":\\\"$kw\\\",\\\"articleType\\\":\\\"general\\\",\\\"contentIntent\\\":\\\"informational\\\",\\\"schedule\\\":false}\"" \
      "url = \"$base/invoke/add_briefs?kw=$kw\"" 'next' >>"$cfg"
  done
}
writer() {
  curl --config "$tmp/writer$1" 2>/dev/null | awk '$1 == 200 { sub(/.*kw=/, "", $2); print $2 }' >"$tmp/acked$1"
}

start
[ "$(call save_site '{"site":{"name":"Crash"}}')" = 200 ] || { echo "FAIL: save_site"; exit 1; }
lost=0 bad=0 acked_total=0
for ((r = 0; r < rounds; r++)); do
  [ -n "$pid" ] || start
  for w in 1 2 3 4 5 6 7 8; do write_config "$w" "$r"; done
  writers=()
  for w in 1 2 3 4 5 6 7 8; do
    writer "$w" &
    writers+=($!)
  done
  sleep "3.$((RANDOM % 10))"  # 3 to 4 s of writes, then the crash
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  pid=
  wait "${writers[@]}" 2>/dev/null
  cat "$tmp"/acked[1-8] >"$tmp/acked"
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
