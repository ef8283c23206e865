#!/usr/bin/env bash
# Load or soak of the server program, started headless on a free loopback port with a private
# CUPS daemon (raw queues that capture every job), in a folder of its own.
#   load_soak.sh load PROGRAM LOAD_SOAK [requests=200000] [connections=64]
#   load_soak.sh soak PROGRAM LOAD_SOAK [minutes=10]
#   load_soak.sh latency PROGRAM LOAD_SOAK [count=200]   print latency beside lp -o raw
set -euo pipefail
mode=${1:?load|soak}
program=$(readlink -f "${2:?path to NerraWebDevices}")
client=$(readlink -f "${3:?path to load_soak}")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
testbed=$here/../../tests/fixtures/cups-testbed

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  "$testbed" stop "$work/cups" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$testbed" start "$work/cups" >/dev/null
export CUPS_SERVER=$work/cups/run/cups.sock
mkdir -p "$work/bin/Relatorios" "$work/run"
chmod 700 "$work/run"
cp "$program" "$work/bin/NerraWebDevices"
export XDG_RUNTIME_DIR=$work/run HOME=$work
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export NERRA_HTTP_PORT=$port
"$work/bin/NerraWebDevices" >"$work/server.log" 2>&1 &
pid=$!
until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || { echo "server exited before listening:" >&2; cat "$work/server.log" >&2; exit 1; }
  sleep 0.01
done

case "$mode" in
  load) "$client" load "$port" "$pid" "${1:-200000}" "${2:-64}" ;;
  soak) "$client" soak "$port" "$pid" "$work/cups/capture/Etiqueta" "${1:-10}" ;;
  latency) "$client" latency "$port" "$work/cups/capture/Etiqueta" Etiqueta "${1:-200}" ;;
  *) echo "usage: $0 load|soak|latency PROGRAM LOAD_SOAK [...]" >&2; exit 2 ;;
esac
