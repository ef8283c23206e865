#!/usr/bin/env bash
# Installs the Debian package on this machine and checks it as a user would meet it: the
# installed server answers and prints through a private CUPS, the tools report the version, the
# manual pages, .desktop files and user unit are valid, lintian is content, and removing the
# package takes the programs and leaves the user's settings.
#   tests/package/package-test.sh [build/nerrawebdevices_<version>_<arch>.deb]
# Without an argument it takes the package scripts/package made of the build tree's version.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then
  deb=$(realpath "$1")
else
  build=$here/../../build
  deb=$build/nerrawebdevices_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")_$(dpkg --print-architecture).deb
fi
[ -f "$deb" ] || { echo "no package $deb: run scripts/package first" >&2; exit 1; }
testbed=$here/../fixtures/cups-testbed
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

version=$(dpkg-deb -f "$deb" Version)
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; fi
  "$testbed" stop "$work/cups" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- install
if dpkg-query -W -f='${Status}' nerrawebdevices 2>/dev/null | grep -q 'install ok installed'; then
  echo "note: nerrawebdevices was installed already; it is replaced and removed at the end"
fi
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y --reinstall --no-install-recommends "$deb" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; echo "FAIL: apt-get install" >&2; exit 1; }
grep -q "sudo usermod -a -G lp,dialout" "$work/install.log" && pass "postinst tells how to join lp and dialout" \
  || fail "postinst says nothing about lp and dialout"
mapfile -t programs < <(dpkg -L nerrawebdevices | grep '^/usr/bin/.' | xargs -n1 basename)
[ ${#programs[@]} -ge 4 ] && pass "programs: ${programs[*]}" || fail "programs installed: ${programs[*]}"

# --- versions and manual pages
for p in "${programs[@]}"; do
  out=$("/usr/bin/$p" --version 2>&1) || true
  [ "$out" = "$p $version" ] && pass "$p --version" || fail "$p --version said '$out', expected '$p $version'"
  man -w "$p" >/dev/null 2>&1 && pass "man -w $p" || fail "no manual page for $p"
done

# The receipt picture needs the fonts the package depends on.
if [ -x /usr/bin/nerra-escpos-png ]; then
  printf '<ce><e>LOJA</e></ce>\nTotal: 10,00\n</corte>\n' | nerra-pos --porta "FILE:$work/cupom.bin" >/dev/null \
    && nerra-escpos-png "$work/cupom.bin" "$work/cupom.png" >"$work/png.out" 2>&1 \
    && [ "$(head -c 8 "$work/cupom.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
    && pass "nerra-pos and nerra-escpos-png draw a receipt" \
    || fail "receipt picture: $(cat "$work/png.out" 2>/dev/null)"
fi

# --- .desktop files and the user unit
grep -qs 'x-scheme-handler/clientprint=nerrawebdevices-clientprint.desktop' /usr/share/applications/mimeinfo.cache \
  && pass "clientprint: handler registered in mimeinfo.cache" \
  || fail "clientprint: handler missing from /usr/share/applications/mimeinfo.cache"
while read -r f; do
  desktop-file-validate "$f" && pass "desktop-file-validate $f" || fail "desktop-file-validate $f"
done < <(dpkg -L nerrawebdevices | grep '\.desktop$')
unit=/usr/lib/systemd/user/nerrawebdevices.service
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze verify (systemd is not installed)"
elif [ ! -d /run/systemd/system ]; then
  # Without systemd as init there is no user manager to verify against; the system manager's
  # checks read the same directives.
  echo "note: systemd is not running; verifying the unit with the system manager's rules"
  systemd-analyze verify "$unit" && pass "systemd-analyze verify $unit" || fail "systemd-analyze verify $unit"
else
  systemd-analyze --user verify "$unit" && pass "systemd-analyze --user verify $unit" \
    || fail "systemd-analyze --user verify $unit"
fi

# --- lintian: no errors, and every warning kept is overridden with its reason
if lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  pass "lintian"
else
  cat "$work/lintian.log" >&2
  fail "lintian"
fi

# --- the installed server, headless on a free port, against a private CUPS
"$testbed" start "$work/cups" >/dev/null
export CUPS_SERVER=$work/cups/run/cups.sock
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/run2" && chmod 700 "$XDG_RUNTIME_DIR" "$work/run2"
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for _ in $(seq 50); do
  port=$((20000 + RANDOM % 40000))
  listening "$port" || break
done
NERRA_HTTP_PORT=$port /usr/bin/NerraWebDevices >"$work/server.out" 2>&1 &
pid=$!
for _ in $(seq 1000); do
  listening "$port" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.02
done
rest=http://127.0.0.1:$port/datasnap/rest/TServerMethods1
if listening "$port"; then
  reply=$(curl -s "$rest/EchoString/pacote")
  [ "$reply" = '{"result":["pacote"]}' ] && pass "EchoString" || fail "EchoString replied '$reply'"
  label='^XA^FO20,20^FDpacote^FS^XZ'
  reply=$(curl -s "$rest/imprimirEtiqueta/$(jq -rn --arg j "{\"CODIGO\":\"$label\"}" '$j|@uri')" || true)
  job=
  for _ in $(seq 500); do
    for job in "$work/cups/capture/Etiqueta/"job-*.bin; do [ -f "$job" ] || job=; break; done
    [ -n "$job" ] && break
    sleep 0.02
  done
  if [ -n "$job" ] && [ "$(cat "$job")" = "$label"$'\r' ]; then
    pass "label printed through CUPS"
  else
    fail "label: reply '$reply', captured '${job:+$(od -c "$job" | head -3)}'"
  fi
  # Under systemd, standard error is the journal and JOURNAL_STREAM names it: log lines go there
  # and to the application log. A second server on the same port logs why it cannot listen.
  : >"$work/journal"
  XDG_RUNTIME_DIR=$work/run2 NERRA_HTTP_PORT=$port JOURNAL_STREAM=$(stat -c '%d:%i' "$work/journal") \
    /usr/bin/NerraWebDevices 2>>"$work/journal" >/dev/null </dev/null || true
  line=$(grep -m1 'Servidor HTTP não iniciado' "$work/journal" || true)
  if [ -n "$line" ] && grep -qF "$line" "$HOME/.config/nerrawebdevices/NerraWebDevices.log"; then
    pass "log lines go to the journal and to the application log"
  else
    fail "journal: '$(cat "$work/journal")'"
  fi
else
  fail "the installed server did not listen on $port:"; cat "$work/server.out" >&2
fi
kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
pid=
settings=$HOME/.config/nerrawebdevices
[ -f "$settings/NerraWebDevices_bal.ini" ] && pass "settings written to $settings" \
  || fail "no settings in $settings: $(ls -A "$settings" 2>&1)"

# --- remove and purge: the programs go, the user's settings stay
$sudo apt-get -o DPkg::Lock::Timeout=600 remove -y nerrawebdevices >"$work/remove.log" 2>&1 || fail "apt-get remove"
$sudo apt-get -o DPkg::Lock::Timeout=600 purge -y nerrawebdevices >"$work/purge.log" 2>&1 || fail "apt-get purge"
for p in "${programs[@]}"; do
  [ ! -e "/usr/bin/$p" ] || fail "/usr/bin/$p is still there after removal"
done
[ ! -e /usr/lib/systemd/user/nerrawebdevices.service ] || fail "the user unit is still there after removal"
[ ! -e /etc/xdg/autostart/nerrawebdevices.desktop ] || fail "the autostart entry is still there after purge"
[ -f "$settings/NerraWebDevices_bal.ini" ] && pass "settings kept after removal and purge" \
  || fail "the user's settings went with the package"
grep -q "$HOME/.config/nerrawebdevices/\|~/.config/nerrawebdevices/" "$work/purge.log" \
  && pass "purge says where the settings are" || fail "purge does not say where the settings are"

[ "$failures" -eq 0 ] || { echo "$failures package check(s) failed" >&2; exit 1; }
echo "package checks passed"
