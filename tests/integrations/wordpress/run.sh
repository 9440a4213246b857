#!/usr/bin/env bash
# A real WordPress with our plug-in, on loopback only, for the duration of one test command:
# a private mariadbd on a socket in a temporary folder, a copy of Debian's WordPress served by
# `php -S`, installed by install.php with the built plug-in and a known secret. Then runs the
# given command with QUILLORY_TEST_WORDPRESS={"url":...,"secret":...} and stops everything.
#   run.sh <plug-in zip> <command...>
# Exit 77 (skipped) when PHP, MariaDB or WordPress are not installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zip="$1"
shift
for need in php mariadbd mariadb-install-db; do
  command -v "$need" >/dev/null 2>&1 || [ -x "/usr/sbin/$need" ] || { echo "skip: $need missing"; exit 77; }
done
[ -d /usr/share/wordpress ] || { echo "skip: wordpress missing"; exit 77; }
PATH="$PATH:/usr/sbin"

work="$(mktemp -d)"
db_pid=""
web_pid=""
cleanup() {
  [ -n "$web_pid" ] && kill "$web_pid" 2>/dev/null || true
  [ -n "$db_pid" ] && kill "$db_pid" 2>/dev/null && wait "$db_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { php -r '$s=stream_socket_server("tcp://127.0.0.1:0");echo explode(":",stream_socket_get_name($s,false))[1];'; }
wait_for() {  # polls a condition for up to 30 seconds
  for _ in $(seq 1 300); do eval "$1" && return 0; sleep 0.1; done
  echo "timed out: $1" >&2
  return 1
}

# The database: its own data folder and socket, no TCP.
sock="$work/mysqld.sock"
mariadb-install-db --no-defaults --datadir="$work/db" --user="$(id -un)" --auth-root-authentication-method=normal \
  --skip-test-db >"$work/install-db.log" 2>&1
mariadbd --no-defaults --datadir="$work/db" --socket="$sock" --skip-networking --user="$(id -un)" \
  --pid-file="$work/mysqld.pid" --log-error="$work/mysqld.err" --innodb-buffer-pool-size=16M &
db_pid=$!
wait_for "[ -S '$sock' ]"
mariadb --no-defaults --socket="$sock" -uroot -e "CREATE DATABASE wp"

# WordPress: a dereferenced copy with our own configuration, a bare theme that prints the head
# and the content, and a must-use plug-in that lets tests serve images from loopback.
cp -rL /usr/share/wordpress "$work/wp" 2>/dev/null || true
secret="wp-test-secret-$(date +%s%N)"
port="$(free_port)"
url="http://127.0.0.1:$port"
cat >"$work/wp/wp-config.php" <<PHP
<?php
define('DB_NAME', 'wp');
define('DB_USER', 'root');
define('DB_PASSWORD', '');
define('DB_HOST', 'localhost:$sock');
define('DB_CHARSET', 'utf8mb4');
define('DB_COLLATE', '');
define('WP_HOME', '$url');
define('WP_SITEURL', '$url');
define('WP_CONTENT_DIR', __DIR__ . '/wp-content');
define('WP_CONTENT_URL', '$url/wp-content');
define('AUTOMATIC_UPDATER_DISABLED', true);
define('DISABLE_WP_CRON', true);
define('WP_DEBUG', false);
\$table_prefix = 'wp_';
if (!defined('ABSPATH')) define('ABSPATH', __DIR__ . '/');
require_once ABSPATH . 'wp-settings.php';
PHP
mkdir -p "$work/wp/wp-content/themes/bare" "$work/wp/wp-content/mu-plugins" "$work/wp/wp-content/uploads"
cp "$here/theme/"* "$work/wp/wp-content/themes/bare/"
cp "$here/loopback-images.php" "$here/inspect.php" "$work/wp/wp-content/mu-plugins/"
php "$here/install.php" "$work/wp" "$zip" "$secret" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

php -S "127.0.0.1:$port" -t "$work/wp" "$here/router.php" >"$work/web.log" 2>&1 &
web_pid=$!
wait_for "php -r 'exit(@file_get_contents(\"$url/wp-json/quillory/v1/health\") ? 0 : 1);'"

status=0
QUILLORY_TEST_WORDPRESS="{\"url\":\"$url\",\"secret\":\"$secret\"}" "$@" || status=$?
[ "$status" -eq 0 ] || tail -20 "$work/web.log"
exit "$status"
