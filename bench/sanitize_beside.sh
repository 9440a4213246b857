#!/usr/bin/env bash
# A short article saved beside large ones, through update_article in serve mode: LARGE saves of
# valid HTML that needs a parse (5.9 MB of "<p>a", end tags left out) start at once, more than the
# memory ceiling holds together; DELAY seconds later, while some of them still wait for their
# turn, a 40-byte article is saved. Prints, for each binary in turn, the short save's answer and
# time, the large saves' answers and the slowest one's time, and the load average. Reports only;
# it never fails on a figure.
#   ROUNDS=3 LARGE=8 DELAY=10 sanitize_beside.sh <quillory binary> [<another binary> ...]
# December 2026, Release builds, 8 cores at load 12-23 (builds running beside), three rounds side
# by side with 9331ab4, whose waiters made every later save leave them room once they had waited
# 5 s: the 40-byte save took 13.7 s, 7.8 s and 0.003 s before (the last in a round whose large
# saves had all ended within the delay), and 0.011 s, 0.009 s and 0.060 s now; all eight large
# saves were stored each time, the slowest after 8.6-25.5 s before and 10.1-26.0 s now.
set -euo pipefail
bins=()
for b in "$@"; do bins+=("$(realpath "$b")"); done
[ ${#bins[@]} -gt 0 ] || { echo "usage: sanitize_beside.sh <quillory binary> ..."; exit 2; }
rounds=${ROUNDS:-3} large=${LARGE:-8} delay=${DELAY:-10}
for tool in curl sqlite3 python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export DISPLAY= WAYLAND_DISPLAY=

for i in $(seq "$large"); do
  python3 -c 'import json, sys
print(json.dumps({"article": {"id": int(sys.argv[1]), "content": "<p>a" * (5_900_000 // 4)}}))' \
    "$((i + 1))" >"$tmp/large$i"
done
echo '{"article": {"id": 1, "content": "<p>Een kort artikel, <b>nu</b>.</p>"}}' >"$tmp/short"

post() {  # body file -> "status seconds"
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' -X POST \
    -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    --data-binary @"$1" "$base/invoke/update_article" || echo "- no-answer"
}

printf '%-5s %-28s %6s %8s %-28s %8s %s\n' round binary short short_s large large_s load
for round in $(seq "$rounds"); do
  for bin in "${bins[@]}"; do
    rm -rf "$tmp/home" && mkdir -p "$tmp/home/config"
    export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/config
    coproc SERVE { exec "$bin" --serve 2>"$tmp/stderr"; }
    pid=$SERVE_PID
    read -r address <&"${SERVE[0]}"
    base=${address%%/\?token=*}
    token=${address##*token=}
    db=$(find "$tmp/home/config" -name quillory.db)
    sqlite3 "$db" "INSERT INTO sites (name, domain) VALUES ('S', 'example.com');"
    for i in $(seq 0 "$large"); do
      sqlite3 "$db" "INSERT INTO articles (site_id, title, content) VALUES (1, 'A$i', '');"
    done
    saves=()
    for i in $(seq "$large"); do
      post "$tmp/large$i" >"$tmp/answer$i" &
      saves+=($!)
    done
    sleep "$delay"
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    read -r status seconds < <(post "$tmp/short")
    wait "${saves[@]}" || true
    read -r answers slowest < <(cat "$tmp"/answer* |
      awk '{ s = s (NR > 1 ? "/" : "") $1; if ($2 > t) t = $2 } END { print s, t }')
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    rm -f "$tmp"/answer*
    printf '%-5s %-28s %6s %8s %-28s %8s %s\n' "$round" \
      "$(basename "$(dirname "$(dirname "$bin")")")" "$status" "$seconds" "$answers" "$slowest" \
      "$load"
  done
done
