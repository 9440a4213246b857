#!/usr/bin/env bash
# Our Laravel package in a minimal Laravel 8 application (Debian's php-laravel-framework, SQLite),
# served on loopback by `php -S` twice: with a secret, and without one. Runs the given command
# with QUILLORY_TEST_LARAVEL={"url":...,"url_without_secret":...,"secret":...,"artisan":...}.
#   run.sh <package zip> <command...>
# Exit 77 (skipped) when PHP or the framework are not installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zip="$1"
shift
command -v php >/dev/null 2>&1 || { echo "skip: php missing"; exit 77; }
[ -f /usr/share/php/Illuminate/autoload.php ] || { echo "skip: php-laravel-framework missing"; exit 77; }
# Not grep -q: it stops reading at the match, and under pipefail php's broken pipe would read as
# a missing module.
php -m | grep -i '^pdo_sqlite$' >/dev/null || { echo "skip: php-sqlite3 missing"; exit 77; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { php -r '$s=stream_socket_server("tcp://127.0.0.1:0");echo explode(":",stream_socket_get_name($s,false))[1];'; }
wait_for() {
  for _ in $(seq 1 300); do eval "$1" && return 0; sleep 0.1; done
  echo "timed out: $1" >&2
  return 1
}

cp -r "$here/app" "$work/app"
php -r '$z=new ZipArchive(); if($z->open($argv[1])!==true||!$z->extractTo($argv[2])) exit(1);' "$zip" "$work/packages"
export QUILLORY_PACKAGE_DIR="$work/packages/article-inbox"
export QUILLORY_APP_STORAGE="$work/storage"
export DB_DATABASE="$work/database.sqlite"
mkdir -p "$work/app/bootstrap/cache" "$work/storage/framework/views" "$work/storage/logs" "$work/storage/app/public" "$work/app/database/migrations"
: >"$DB_DATABASE"
secret="laravel-test-secret-$(date +%s%N)"
port="$(free_port)"
bare_port="$(free_port)"
export APP_URL="http://127.0.0.1:$port"
# Both publish tags as the README has users run them, then the migrations.
(cd "$work/app" && php artisan vendor:publish --tag=quillory-config >/dev/null &&
  php artisan vendor:publish --tag=quillory-migrations >/dev/null && php artisan migrate --force >/dev/null)
[ -f "$work/app/config/quillory.php" ] || { echo "--tag=quillory-config published nothing" >&2; exit 1; }

QUILLORY_INGEST_SECRET="$secret" php -S "127.0.0.1:$port" -t "$work/app/public" >"$work/web.log" 2>&1 &
pids+=($!)
QUILLORY_INGEST_SECRET= php -S "127.0.0.1:$bare_port" -t "$work/app/public" >"$work/bare.log" 2>&1 &
pids+=($!)
wait_for "php -r '\$c=@fsockopen(\"127.0.0.1\", $port); \$d=@fsockopen(\"127.0.0.1\", $bare_port); exit(\$c && \$d ? 0 : 1);'"

status=0
QUILLORY_TEST_LARAVEL="{\"url\":\"http://127.0.0.1:$port\",\"url_without_secret\":\"http://127.0.0.1:$bare_port\",\"secret\":\"$secret\",\"artisan\":\"$work/app/artisan\",\"database\":\"$DB_DATABASE\"}" \
  "$@" || status=$?
[ "$status" -eq 0 ] || tail -30 "$work/web.log" "$work/storage/logs/laravel.log" 2>/dev/null
exit "$status"
