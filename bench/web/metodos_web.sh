#!/usr/bin/env bash
# lerPeso latency against the scale simulator at 9600 baud, and listarImpressoras with 50 queues.
# Usage: metodos_web.sh PATH/TO/NerraWebDevices PATH/TO/nerra-scale-sim CUPS_DIR [reads=200] [lists=200]
set -euo pipefail
program=$(readlink -f "$1"); sim=$(readlink -f "$2"); cupsdir=$(readlink -f -m "$3")
reads=${4:-200}; lists=${5:-200}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

work=$(mktemp -d)
simpid=; pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$simpid" ] && kill "$simpid" 2>/dev/null
  "$root/tests/fixtures/cups-testbed" stop "$cupsdir" || true
  rm -rf "$work"
}
trap cleanup EXIT

queues=(); for i in $(seq -w 1 50); do queues+=("Fila$i"); done
"$root/tests/fixtures/cups-testbed" start "$cupsdir" "${queues[@]}" >/dev/null
export CUPS_SERVER=$cupsdir/run/cups.sock

"$sim" --modelo balToledo --peso 1.234 > "$work/sim.out" &
simpid=$!
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.02; done
porta=$(head -1 "$work/sim.out")

mkdir -p "$work/bin/Relatorios" "$work/run"; chmod 700 "$work/run"
cp "$program" "$work/bin/NerraWebDevices"
printf '[PATH]\r\nBalanca=2\r\nPortaSerial=%s\r\nBaudRate=9600\r\nDataBits=8\r\nTimeOut=2000\r\n' "$porta" \
  > "$work/bin/NerraWebDevices_bal.ini"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
XDG_RUNTIME_DIR=$work/run NERRA_HTTP_PORT=$port env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$work/bin/NerraWebDevices" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 500); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.01; done

node "$here/metodos_web.mjs" "http://127.0.0.1:$port" "$reads" "$lists"
