#!/usr/bin/env bash
# TLS side by side, in one run: the real server program's HTTPS listener and nginx serving TLS
# with the same certificate and key, measured with openssl s_time (one client, one connection at
# a time, each closed after its reply):
#   full handshakes per second (no request), EchoString with a full handshake each time, and
#   EchoString resuming the session.
# Needs nginx (Debian "nginx-light") and openssl; it installs nothing itself.
#   bench/rest_tls.sh <build folder> [seconds=10]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-10}
. "$(dirname "$0")/nginx-reference.sh"
command -v nginx >/dev/null || { echo "missing nginx: apt-get install nginx-light" >&2; exit 2; }

work=$(mktemp -d)
server_pid=""; nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Portable layout: settings and tls/ beside the program, nothing written to HOME.
mkdir -p "$work/bin/Relatorios" "$work/run" "$work/html/datasnap/rest/TServerMethods1/EchoString"
chmod 700 "$work/run"
cp "$build/bin/NerraWebDevices" "$work/bin/"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_RUNTIME_DIR="$work/run" NERRA_HTTP_PORT=18091 \
  NERRA_HTTPS_PORT=18443 "$work/bin/NerraWebDevices" 2> "$work/server.log" &
server_pid=$!
for _ in $(seq 100); do [ -f "$work/bin/tls/servidor.crt" ] && curl -s -o /dev/null http://127.0.0.1:18091/ && break; sleep 0.1; done

printf '{"result":["abc"]}' > "$work/html/datasnap/rest/TServerMethods1/EchoString/abc"
start_nginx "$work" "ssl_protocols TLSv1.2 TLSv1.3;
  ssl_session_cache shared:SSL:1m;
  server {
    listen 127.0.0.1:18444 ssl;
    ssl_certificate $work/bin/tls/servidor.crt;
    ssl_certificate_key $work/bin/tls/servidor.key;
    root $work/html;
  }"

echo_path=/datasnap/rest/TServerMethods1/EchoString/abc
rate() {  # rate PORT ARGS...: connections per second from s_time's summary
  openssl s_time -connect "127.0.0.1:$1" -CAfile "$work/bin/tls/ca.crt" -time "$seconds" "${@:2}" 2>/dev/null |
    awk '/real seconds/ { printf "%7.0f/s", $1 / $4 }'
}
printf '%-36s %9s | %9s\n' "" "Nerra" "nginx"
for mode in "full handshakes (no request)|-new" "EchoString, full handshake each|-new -www $echo_path" \
            "EchoString, session resumed|-reuse -www $echo_path"; do
  name=${mode%%|*}; args=${mode#*|}
  # shellcheck disable=SC2086
  printf '%-36s %9s | %9s\n' "$name" "$(rate 18443 $args)" "$(rate 18444 $args)"
done
