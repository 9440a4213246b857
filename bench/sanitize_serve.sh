#!/usr/bin/env bash
# Article HTML of shapes that make a parser re-create formatting elements, saved through
# update_article in serve mode: the time of the save, the time of saving the stored form again,
# and the server's peak resident memory. Reports only; it never fails on a figure.
#   sanitize_serve.sh <quillory binary> [shape:bytes ...]
# Shapes: "b500" is <p> with 500 distinct unclosed <b a0>..<b a499>, then x, then "</p><p>x"
# repeated; "attr64" is one <b> with 64 attributes, then "</p><p>x" repeated; "plain" is ordinary
# paragraphs of the same size ("<P>x" then "</p><p>x"), for comparison.
set -euo pipefail
bin=$(realpath "$1")
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(b500:20000 b500:100000 b500:400000 attr64:1000000 attr64:4000000)
for tool in curl sqlite3 python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$(pgrep -P "$pid")" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export DISPLAY= WAYLAND_DISPLAY=

body() {  # shape bytes -> the update_article request body
  python3 - "$1" "$2" <<'PY'
import json, sys
shape, size = sys.argv[1], int(sys.argv[2])
if shape == "b500":
    html = "<p>" + "".join(f"<b a{i}>" for i in range(500)) + "x"
elif shape == "plain":
    html = "<P>x"
else:
    html = "<p><b" + "".join(f" a{i}" for i in range(64)) + ">x"
html += "</p><p>x" * max(0, (size - len(html)) // 8)
print(json.dumps({"article": {"id": 1, "content": html}}))
PY
}

seconds() {  # url file -> the request's time in seconds, or the failure
  curl -s -o "$tmp/answer" -w '%{http_code} %{time_total}' -X POST \
    -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    --data-binary @"$2" "$1" || echo "no answer"
}

printf '%-16s %12s %14s %12s\n' case save_s save_again_s peak_MB
for c in "${cases[@]}"; do
  shape=${c%%:*} size=${c##*:}
  rm -rf "$tmp/home" && mkdir -p "$tmp/home/config"
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/config
  coproc SERVE { exec /usr/bin/time -v -o "$tmp/time" "$bin" --serve 2>"$tmp/stderr"; }
  pid=$SERVE_PID
  read -r address <&"${SERVE[0]}"
  base=${address%%/\?token=*}
  token=${address##*token=}
  db=$(find "$tmp/home/config" -name quillory.db)
  sqlite3 "$db" "INSERT INTO sites (name, domain) VALUES ('S', 'example.com');
                 INSERT INTO articles (site_id, title) VALUES (1, 'A');"
  body "$shape" "$size" >"$tmp/body"
  first=$(seconds "$base/invoke/update_article" "$tmp/body")
  # The stored form, saved again as an edit would.
  sqlite3 "$db" "SELECT json_object('article', json_object('id', 1, 'content', content))
                 FROM articles WHERE id=1" >"$tmp/again"
  again=$(seconds "$base/invoke/update_article" "$tmp/again")
  kill -TERM "$(pgrep -P "$pid")"  # the server; time then writes its report
  wait "$pid" 2>/dev/null || true
  pid=
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%d", $2 / 1024}' "$tmp/time")
  printf '%-16s %12s %14s %12s\n' "$c" "$first" "$again" "$peak"
done
