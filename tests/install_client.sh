#!/bin/sh
# Installs the build into a fresh prefix and builds the example client
# outside the tree, once with pkg-config and once with find_package; both
# must run and print the same.
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
# The library folder of this build (lib, or Debian's multiarch one).
libdir=$(dirname "$(find "$work/prefix" -name libVQManip.so | head -n 1)")
[ -f "$libdir/vqrte/terminal.so" ] || [ -f "$libdir/vqrte/desktop.so" ] ||
  { echo "no back-end module installed beside the engine in $libdir" >&2; exit 1; }
cp "$source/examples/vqclient.c" "$work/"
PKG_CONFIG_PATH="$libdir/pkgconfig" \
  cc -std=c11 -Wall -Werror "$work/vqclient.c" -o "$work/client-pc" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs VQManip)
cmake -S "$source/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
# A library built with the address sanitizer needs its run-time loaded
# first, before the client's own libraries.
runtime=$(ldd "$libdir/libVQManip.so" | awk '/libasan/ { print $3 }')
a=$(LD_PRELOAD="$runtime" VQ_HEADLESS=1 "$work/client-pc" "$work/a.ini")
b=$(LD_PRELOAD="$runtime" VQ_HEADLESS=1 "$work/cmake-build/vqclient" "$work/b.ini")
echo "$a"
[ "$a" = "$b" ] && [ -n "$a" ]
