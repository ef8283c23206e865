#!/usr/bin/env bash
# Side-by-side load run: wrk against EchoString on the REST host and against nginx serving a
# small static body, both closing the connection after each reply. Needs wrk and nginx
# (Debian packages "wrk" and "nginx-light"); it installs nothing itself.
#   bench/rest_wrk.sh <build folder> [connections=32] [duration=10s]
set -euo pipefail
build=${1:?build folder}
connections=${2:-32}
duration=${3:-10s}
. "$(dirname "$0")/nginx-reference.sh"
for tool in wrk nginx; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install wrk nginx-light" >&2; exit 2; }
done

work=$(mktemp -d)
rest_pid=""; nginx_pid=""
cleanup() {
  [ -n "$rest_pid" ] && kill "$rest_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bin/rest_load" serve 18081 > "$work/rest.log" &
rest_pid=$!

mkdir -p "$work/html"
printf '{"result":["abc"]}' > "$work/html/echo"
start_nginx "$work" "server { listen 127.0.0.1:18082; root $work/html; }"

echo "== REST host, EchoString"
wrk -t2 -c"$connections" -d"$duration" --latency -H 'Connection: close' \
    http://127.0.0.1:18081/datasnap/rest/TServerMethods1/EchoString/abc
echo "== nginx, static body"
wrk -t2 -c"$connections" -d"$duration" --latency -H 'Connection: close' http://127.0.0.1:18082/echo
