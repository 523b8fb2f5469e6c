#!/bin/sh
# Builds and runs every test: the suite, the same suite under the address
# and undefined-behaviour sanitizers (leaks fail it), and the fuzz targets.
#   tools/run-tests.sh            all three
#   tools/run-tests.sh quick      the suite only
set -eu
cd "$(dirname "$0")/.."
./tools/setup-debian.sh
jobs=$(nproc)
# The compiler cache keeps objects across checkouts: paths are taken from
# this folder down, so another clone of the tree finds them too.
launcher=""
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi

echo "== suite"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
[ "${1:-}" = quick ] && exit 0

echo "== suite under sanitizers"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQ_SANITIZE=ON -DVQ_BUILD_BENCH=OFF $launcher
cmake --build build-sanitize -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The leak checker's own thread now and then crashes while it stops the
# process at exit ("Tracer caught signal 11"), before it has looked for a
# single leak. A test that failed only that way runs once more; any other
# failure stands.
log=build-sanitize/ctest-run.log
if ! ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 600 -O "$log"; then
  grep -q "Tracer caught signal" "$log" || exit 1
  echo "== the leak checker itself crashed in a test; the failed tests once more"
  ctest --test-dir build-sanitize --output-on-failure --rerun-failed --timeout 600
fi

echo "== fuzz targets"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_FUZZ=ON \
  -DVQ_BUILD_TESTS=OFF -DVQ_BUILD_BENCH=OFF $launcher
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure -j"$jobs"
