#!/usr/bin/env bash
# Side-by-side load run: wrk against EchoString on the REST host and against nginx serving a
# small static body, both closing the connection after each reply. Needs wrk and nginx
# (Debian packages "wrk" and "nginx-light"); it installs nothing itself.
#   bench/rest_wrk.sh <build folder> [connections=32] [duration=10s]
set -euo pipefail
build=${1:?build folder}
connections=${2:-32}
duration=${3:-10s}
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
chmod 755 "$work"  # nginx's workers drop root and must read the body
printf '{"result":["abc"]}' > "$work/html/echo"
cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  server { listen 127.0.0.1:18082; root $work/html; }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
sleep 1

echo "== REST host, EchoString"
wrk -t2 -c"$connections" -d"$duration" --latency -H 'Connection: close' \
    http://127.0.0.1:18081/datasnap/rest/TServerMethods1/EchoString/abc
echo "== nginx, static body"
wrk -t2 -c"$connections" -d"$duration" --latency -H 'Connection: close' http://127.0.0.1:18082/echo
