#!/usr/bin/env bash
# Start to listening (median of N headless starts) and resident memory of an idle server.
# Usage: start-and-memory.sh PATH/TO/NerraWebDevices [starts=10]
set -euo pipefail
program=$(readlink -f "$1")
starts=${2:-10}

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=
mkdir -p "$work/bin/Relatorios" "$work/run"
chmod 700 "$work/run"
cp "$program" "$work/bin/NerraWebDevices"
export XDG_RUNTIME_DIR=$work/run
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export NERRA_HTTP_PORT=$port

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }

times=()
for _ in $(seq "$starts"); do
  rm -f "$work/bin/NerraWebDevices_bal.ini"  # every start is a first start
  t0=$(now_us)
  "$work/bin/NerraWebDevices" >/dev/null 2>&1 &
  pid=$!
  until listening; do
    kill -0 "$pid" 2>/dev/null || { echo "server exited before listening" >&2; exit 1; }
    sleep 0.002
  done
  times+=($(( $(now_us) - t0 )))
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
n=${#sorted[@]}
median=$(( (sorted[(n-1)/2] + sorted[n/2]) / 2 ))
printf 'start to listening: median %d.%03d ms over %d starts (min %d.%03d, max %d.%03d); target < 400 ms\n' \
  $((median/1000)) $((median%1000)) "$n" $((sorted[0]/1000)) $((sorted[0]%1000)) \
  $((sorted[n-1]/1000)) $((sorted[n-1]%1000))

"$work/bin/NerraWebDevices" >/dev/null 2>&1 &
pid=$!
until listening; do sleep 0.01; done
for _ in $(seq 20); do curl -s "http://127.0.0.1:$port/datasnap/rest/TServerMethods1/EchoString/x" >/dev/null; done
sleep 2
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
printf 'idle resident memory: %d.%d MB after 20 requests; target < 80 MB\n' $((rss_kb/1024)) $(( (rss_kb%1024)*10/1024 ))
