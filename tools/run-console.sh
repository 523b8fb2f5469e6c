#!/bin/sh
# The console on a simulated gateway, in one command: installs what it needs
# (Debian 12, as root), builds, starts the gateway simulator on a
# pseudo-terminal (its link in the user's private link folder) and opens the
# console on that very port. Arguments go to the simulator (see
# ./build/bin/gatewaysim --help), for example --third 7,12 or --delay 200.
set -eu
cd "$(dirname "$0")/.."
./tools/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# vantorctl too: the README's examples after the first run use it.
cmake --build build -j"$(nproc)" --target vantor vantorctl gatewaysim

# Without a display the console runs in this terminal (over SSH, say);
# without either there is nowhere to show it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && ! { [ -t 0 ] && [ -t 1 ]; }; then
  cat >&2 <<'EOF'
run-console.sh: no display here (DISPLAY is not set) and no terminal, so the
console has nowhere to show itself. The build is ready; run this command
again from a terminal or a desktop session, or on a virtual display:

    xvfb-run -a -s "-screen 0 1280x800x24" ./tools/run-console.sh

(on a virtual display, look with: DISPLAY=:99 import -window root shot.png,
taking the display number that xvfb-run chose)
EOF
  exit 2
fi

out=$(mktemp)
# Its notes on stderr go to a file of their own: in a terminal they would
# land on the console's screen.
./build/bin/gatewaysim "$@" >"$out" 2>"$out.err" &
sim=$!
# Ends the simulator and shows what it said. Each step may fail (the
# simulator may have ended already) without cutting the rest short, and a
# second call does nothing.
cleanup() {
  [ -n "$out" ] || return 0
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  cat "$out.err" >&2 2>/dev/null || true
  rm -f "$out" "$out.err"
  out=
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The simulator prints its port once it is ready.
tries=0
while [ ! -s "$out" ]; do
  if ! kill -0 "$sim" 2>/dev/null; then
    # It ended: its own words say why (another simulator holding the link,
    # with that one's pid, say).
    code=0
    wait "$sim" || code=$?
    cat "$out.err" >&2
    : >"$out.err"
    echo "run-console.sh: the gateway simulator ended (status $code) before it was ready;" \
      "arguments go to it, for example: ./tools/run-console.sh --link PATH" >&2
    exit 1
  fi
  if [ "$tries" -ge 50 ]; then
    echo "run-console.sh: the gateway simulator was not ready within 5 s" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
port=$(head -n 1 "$out")
hint() {
  cat <<EOF
Gateway simulator on $port; the console opens it.
In the console: Mode "Control"; click nodes to mark them (in a terminal:
arrows and Space), or type a list such as 1-20,35 in "Nodes" and press
Enter; "On" or "Off" sends, and the replies set the pictures. "Retry"
sends each node without a reply its command again.
EOF
}
# Before the console starts, and again once it has ended: in a terminal the
# console's screen covers what was printed before it.
hint
status=0
./build/bin/vantor --port "$port" || status=$?
hint
exit "$status"
