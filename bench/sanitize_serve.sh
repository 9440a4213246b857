#!/usr/bin/env bash
# Article HTML of shapes that make a parser re-create or rescan elements, saved through
# update_article in serve mode, each binary in turn for every case (alternating, ROUNDS rounds):
# the answer (200 stored, 400 refused), the time of the save, the escaped tags in what was stored,
# the time of saving the stored form again, and the server's peak resident memory. Reports only;
# it never fails on a figure.
#   ROUNDS=3 MEM_LIMIT_MB=6000 sanitize_serve.sh <quillory binary> [<another binary> ...]
#     [-- shape:bytes[xN] ...]
# MEM_LIMIT_MB caps each server's address space, for builds that would otherwise take tens of
# gigabytes; a server that dies of it gives no answer. SIGPENDING=0 leaves the server no room for
# queued signals, so it can make no CPU timer. A case ending in xN makes N saves of it at once
# (the answers joined with '/', the time of the slowest).
# Shapes:
#   b500      <p> with 500 distinct unclosed <b a0>..<b a499>, x, then "</p><p>x" repeated
#   attr64    one <b> with 64 attributes, x, then "</p><p>x" repeated
#   longattr  <p><b title="..75 KB..">x, then "</p><p>x" repeated
#   sqrtb     sqrt(bytes) distinct unclosed <b aN>, then "<i></i>" repeated
#   divs      nested <div>s
#   deepb     nested <b>s; deepem: nested <em>s
#   deeplt    20,000 nested <em>s, then '<' repeated; deepquote: the same, then "x'>" repeated
#   deeptext  20,000 nested <div>s, <b>, then text
#   cards     linked <div> cards; pictures: <p><a><picture>..</picture></a></p>; items:
#             <li><strong>Name: text</li> (valid or sloppy articles, for what they keep)
#   plain     ordinary paragraphs ("<P>x" then "</p><p>x"), for comparison
#   closed    "<p>A closed paragraph.</p>" lines: HTML the quick test passes without a parse
#   bp        "<b><p>x" repeated
#   pa        "<p>a" repeated; lia: <ul>, then "<li>a" repeated; tda: <table><tr>, then "<td>1"
#             repeated; dtdd: <dl>, then "<dt>a<dd>b" repeated (valid, end tags left out)
set -euo pipefail
bins=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do bins+=("$(realpath "$1")"); shift; done
[ $# -gt 0 ] && shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(cards:49500 pictures:67500 items:14400 plain:100000 b500:100000
  longattr:300000 plain:1000000 longattr:1000000 attr64:1000000 deeptext:1000000 divs:500000
  deepem:1000000 deeplt:1000000 deepquote:1000000 plain:4000000 sqrtb:4000000 pa:4000000
  bp:6000000 b500:4000000x4 plain:7000000)
rounds=${ROUNDS:-3}
limit_kb=$((${MEM_LIMIT_MB:-6000} * 1024))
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
import json, math, sys
shape, size = sys.argv[1], int(sys.argv[2])
def paragraphs(head):
    return head + "</p><p>x" * max(0, (size - len(head)) // 8)
def fill(unit):
    return unit * max(1, size // len(unit))
if shape == "b500":
    html = paragraphs("<p>" + "".join(f"<b a{i}>" for i in range(500)) + "x")
elif shape == "attr64":
    html = paragraphs("<p><b" + "".join(f" a{i}" for i in range(64)) + ">x")
elif shape == "longattr":
    html = paragraphs('<p><b title="' + "a" * 75000 + '">x')
elif shape == "sqrtb":
    html = "<p>" + "".join(f"<b a{i}>" for i in range(int(math.sqrt(size))))
    html += "<i></i>" * max(0, (size - len(html)) // 7)
elif shape == "divs":
    html = fill("<div>")
elif shape == "deepb":
    html = fill("<b>")
elif shape == "deepem":
    html = fill("<em>")
elif shape == "deeplt":
    html = "<em>" * 20000 + "<" * max(0, size - 80000)
elif shape == "deepquote":
    html = "<em>" * 20000 + "x'>" * max(0, (size - 80000) // 3)
elif shape == "deeptext":
    html = "<div>" * 20000 + "<b>" + "x" * max(0, size - 100003)
elif shape == "cards":
    html = "".join(f'<a class="card" href="/c/{i}/"><div class="card"><img src="/i/{i}.jpg" '
                   f'alt="Card {i}"><div class="body"><h3>Card {i}</h3><p>What card {i} holds.'
                   f'</p></div></div></a>\n' for i in range(size // 160))
elif shape == "pictures":
    html = "".join(f'<p><a href="/p/{i}"><picture><source srcset="/i/{i}.webp" type="image/webp">'
                   f'<img src="/i/{i}.jpg" alt="Photo {i}"></picture></a></p>\n'
                   for i in range(size // 130))
elif shape == "items":
    html = "<ul>\n" + "".join(f"<li><strong>Name {i}: what it is</li>\n"
                              for i in range(size // 36)) + "</ul>"
elif shape == "bp":
    html = fill("<b><p>x")
elif shape == "pa":
    html = fill("<p>a")
elif shape == "lia":
    html = "<ul>" + fill("<li>a")
elif shape == "tda":
    html = "<table><tr>" + fill("<td>1")
elif shape == "dtdd":
    html = "<dl>" + fill("<dt>a<dd>b")
elif shape == "closed":
    html = fill("<p>A closed paragraph.</p>\n")
else:
    html = paragraphs("<P>x")
print(json.dumps({"article": {"id": 1, "content": html}}))
PY
}

answer() {  # url file [copies] -> "status seconds", for several at once "s1/s2/.. slowest"
  local n=${3:-1} i
  for i in $(seq "$n"); do
    curl -s -o "$tmp/answer$i" -w '%{http_code} %{time_total}\n' -X POST \
      -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
      --data-binary @"$2" "$1" >"$tmp/status$i" || echo "- no-answer" >"$tmp/status$i" &
  done
  wait
  for i in $(seq "$n"); do cat "$tmp/status$i"; done |
    awk '{ s = s (NR > 1 ? "/" : "") $1; if ($2 > t) t = $2 } END { print s, t }'
}

printf '%-5s %-16s %-28s %6s %9s %8s %9s %8s\n' round case binary answer save_s escaped again_s peak_MB
for round in $(seq "$rounds"); do
  echo "# round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  for c in "${cases[@]}"; do
    shape=${c%%:*} size=${c##*:} copies=1
    [[ $size == *x* ]] && copies=${size##*x} size=${size%%x*}
    body "$shape" "$size" >"$tmp/body"
    for bin in "${bins[@]}"; do
      rm -rf "$tmp/home" && mkdir -p "$tmp/home/config"
      export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/config
      coproc SERVE {
        ulimit -v "$limit_kb"
        [ -z "${SIGPENDING:-}" ] || ulimit -i "$SIGPENDING"
        exec /usr/bin/time -v -o "$tmp/time" "$bin" --serve 2>"$tmp/stderr"
      }
      pid=$SERVE_PID
      read -r address <&"${SERVE[0]}"
      base=${address%%/\?token=*}
      token=${address##*token=}
      db=$(find "$tmp/home/config" -name quillory.db)
      sqlite3 "$db" "INSERT INTO sites (name, domain) VALUES ('S', 'example.com');
                     INSERT INTO articles (site_id, title, content) VALUES (1, 'A', '');"
      read -r status first < <(answer "$base/invoke/update_article" "$tmp/body" "$copies")
      escaped=- again=-
      if [ "$status" = 200 ]; then
        escaped=$(sqlite3 "$db" "SELECT (length(content) - length(replace(content, '&lt;', '')))
                                 / 4 FROM articles WHERE id=1")
        # The stored form, saved again as an edit would.
        sqlite3 "$db" "SELECT json_object('article', json_object('id', 1, 'content', content))
                       FROM articles WHERE id=1" >"$tmp/again"
        read -r _ again < <(answer "$base/invoke/update_article" "$tmp/again")
      fi
      kill -TERM "$(pgrep -P "$pid")" 2>/dev/null || true  # the server; time then reports
      wait "$pid" 2>/dev/null || true
      pid=
      peak=$(awk -F': ' '/Maximum resident set size/ {printf "%d", $2 / 1024}' "$tmp/time")
      printf '%-5s %-16s %-28s %6s %9s %8s %9s %8s\n' "$round" "$c" \
        "$(basename "$(dirname "$(dirname "$bin")")")" "$status" "$first" "$escaped" "$again" "$peak"
    done
  done
done
