#!/bin/sh
# The Debian packages of a build: made with CPack, checked by lintian,
# installed with dpkg, their programs run from the installed files, removed
# with dpkg, and nothing of them left behind.
#   packages.sh BUILD_DIR SOURCE_DIR [CPACK]
# Needs root (it installs into /usr); without it the test is skipped (77).
# It refuses to start when one of the packages is installed already, and
# removes what it installed on every way out.
set -eu
build=$1
source=$2
cpack=${3:-cpack}
packages="vantor libvqmanip-dev libvqmanip1"

if [ "$(id -u)" != 0 ] || ! command -v dpkg >/dev/null; then
  echo "skipped: installing packages needs root and dpkg"
  exit 77
fi
for p in $packages; do
  if dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "ok installed"; then
    echo "$p is installed already: not touching it (dpkg -r $packages, then run again)"
    exit 1
  fi
done

work=$(mktemp -d)
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; fi
  # shellcheck disable=SC2086
  dpkg -r $packages >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() {
  echo "FAILED: $*"
  exit 1
}

echo "== build"
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack"
}
debs=$(ls "$work"/out/*.deb)
[ "$(echo "$debs" | wc -l)" = 3 ] || fail "three packages expected: $debs"
# vantorctl bridge and mqtt:// ports need the broker's client library; a
# broker is only suggested, it may run on another machine.
console_deb=$(ls "$work"/out/vantor_*.deb)
dpkg-deb -f "$console_deb" Depends | grep -q "libmosquitto1" ||
  fail "vantor does not depend on libmosquitto1: $(dpkg-deb -f "$console_deb" Depends)"
dpkg-deb -f "$console_deb" Suggests | grep -qw "mosquitto" ||
  fail "vantor does not suggest mosquitto: $(dpkg-deb -f "$console_deb" Suggests)"

echo "== lintian"
# shellcheck disable=SC2086
lintian --fail-on error --tag-display-limit 0 $debs 2>/dev/null || fail "lintian reports errors"

# Which of the packages' paths were there before, to tell afterwards what
# they left behind.
for deb in $debs; do
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\.||; s|/$||'
done | sort -u | grep -v '^$' >"$work/paths"
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/paths" >"$work/before"

echo "== install"
# shellcheck disable=SC2086
dpkg -i $debs >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log"
  fail "dpkg -i"
}

echo "== run the installed files"
# The libraries and the engine's modules in the multiarch folder.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in libVQManip.so.1 libvqrte.so.1 vqrte/terminal.so; do
  dpkg -L libvqmanip1 | grep -qx "/usr/lib/$multiarch/$f" || fail "libvqmanip1 has no /usr/lib/$multiarch/$f"
done
dpkg -L libvqmanip-dev | grep -qx "/usr/lib/$multiarch/pkgconfig/VQManip.pc" ||
  fail "libvqmanip-dev has no /usr/lib/$multiarch/pkgconfig/VQManip.pc"
[ "$(/usr/bin/vantor --version)" = "vantor $(dpkg-query -W -f='${Version}' vantor | sed 's/-.*//')" ] ||
  fail "vantor --version: $(/usr/bin/vantor --version)"
/usr/bin/vantorctl --version | grep -q "^vantorctl " || fail "vantorctl --version"
for program in vantor vantorctl gatewaysim; do
  if ldd "/usr/bin/$program" | grep -e "not found" -e "$build"; then
    fail "$program loads libraries from outside the packages"
  fi
done
[ "$(man -w vantor)" = /usr/share/man/man1/vantor.1.gz ] || fail "man -w vantor: $(man -w vantor)"
MANPAGER="cat" man vantorctl 2>/dev/null | grep -q "EXIT STATUS" || fail "man vantorctl"
for program in vantor vantorctl; do
  bash -c ". /usr/share/bash-completion/completions/$program && complete -p $program" >/dev/null 2>&1 ||
    fail "vantor's bash completion of $program is not installed"
done
# The bridge's service: its unit where systemd finds it, sound for systemd
# (the programs and the manual page it names included), and an example of
# its configuration.
unit=/usr/lib/systemd/system/vantor-bridge@.service
dpkg -L vantor | grep -qx "$unit" || fail "vantor has no $unit"
dpkg -L vantor | grep -qx /usr/share/doc/vantor/examples/bridge.conf.example ||
  fail "vantor has no /usr/share/doc/vantor/examples/bridge.conf.example"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit:vantor-bridge@hall1.service" >"$work/verify.log" 2>&1 || {
    cat "$work/verify.log"
    fail "systemd-analyze verify of $unit"
  }
fi
appstreamcli validate --no-net "$(dpkg -L vantor | grep '\.metainfo\.xml$')" >/dev/null || fail "appstreamcli validate"
[ -f /usr/share/icons/hicolor/scalable/apps/"$(sed -n 's/^Icon=//p' /usr/share/applications/vantor.desktop)".svg ] ||
  fail "the desktop entry's icon is not installed"

# vantorctl against the installed simulator, on a link of its own.
/usr/bin/gatewaysim --link "$work/gateway" --third 3 >"$work/gateway.out" &
sim=$!
tries=0
until grep -q gateway "$work/gateway.out"; do
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "the simulator did not start"
  sleep 0.1
done
status=0
/usr/bin/vantorctl send --port "$work/gateway" --on 1-3 --off 6 --timeout 5 >"$work/send.out" || status=$?
printf '001 on\n002 on\n003 third\n006 off\n' | cmp -s - "$work/send.out" || {
  cat "$work/send.out"
  fail "vantorctl send"
}
[ $status = 1 ] || fail "vantorctl send: status $status, 1 expected (node 3 in the third state)"
kill "$sim"
wait "$sim" || true
sim=""

# The installed console in a terminal: the engine finds its terminal module
# where the package put it.
tmux -L "vq-packages-$$" -f /dev/null new-session -d -x 80 -y 24 \
  "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=$work/config /usr/bin/vantor --terminal 2>$work/terminal.err"
tries=0
until tmux -L "vq-packages-$$" capture-pane -p 2>/dev/null | grep -q "200"; do
  tries=$((tries + 1))
  if [ $tries -ge 100 ]; then
    tmux -L "vq-packages-$$" capture-pane -p 2>/dev/null
    cat "$work/terminal.err"
    tmux -L "vq-packages-$$" kill-server 2>/dev/null
    fail "the installed console did not show its nodes in a terminal"
  fi
  sleep 0.1
done
tmux -L "vq-packages-$$" kill-server

# The development package serves a client, through pkg-config and through
# its CMake package.
cp "$source/examples/vqclient.c" "$work/"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Werror "$work/vqclient.c" -o "$work/client" $(pkg-config --cflags --libs VQManip) ||
  fail "building against the development package"
VQ_HEADLESS=1 "$work/client" "$work/client.ini" >/dev/null || fail "the client of the installed library"
{ cmake -S "$source/examples" -B "$work/client-build" >/dev/null && cmake --build "$work/client-build" >/dev/null; } ||
  fail "find_package(VQManip) of the development package"

echo "== remove"
# shellcheck disable=SC2086
dpkg -r $packages >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log"
  fail "dpkg -r"
}
for p in $packages; do
  if dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qv "not-installed"; then
    fail "$p: $(dpkg-query -W -f='${Status}' "$p")"
  fi
  if ls /var/lib/dpkg/info/"$p".* >/dev/null 2>&1 || ls /var/lib/dpkg/info/"$p":*.* >/dev/null 2>&1; then
    fail "dpkg still keeps files of $p"
  fi
done
left=0
while read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" "$work/before"; then
    echo "left behind: $path"
    left=1
  fi
done <"$work/paths"
[ $left = 0 ] || fail "files left behind"
echo "packages: built, clean for lintian, installed, run and removed without a trace"
