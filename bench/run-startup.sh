#!/bin/sh
# Time from start to the main window mapped, and peak memory, of the console
# beside the toolkit's floor (fltk_floor: 200 boxes, ten buttons, two text
# displays) and CuteCom, a serial console operators already use; on a
# private Xvfb, so nothing else maps windows meanwhile.
#   bench/run-startup.sh [RUNS]      (default 10 runs of each)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-10}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target vantor fltk_floor startup_window >/dev/null
for p in Xvfb cutecom; do
  command -v "$p" >/dev/null || { echo "run-startup.sh: $p is missing (tools/setup-debian.sh installs it)" >&2; exit 1; }
done

fd=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fd" >/dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$fd" "$home"' EXIT INT TERM
tries=0
while [ ! -s "$fd" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { echo "run-startup.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$fd")"
# CuteCom keeps its settings in the home directory: a fresh one each time.
export HOME="$home" VQ_HEADLESS=0

echo "$runs runs each, on $DISPLAY"
./build/bin/startup_window --runs "$runs" \
  -- floor ./build/bin/fltk_floor \
  -- vantor ./build/bin/vantor \
  -- cutecom cutecom
