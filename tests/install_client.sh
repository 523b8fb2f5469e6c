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
cp "$source/examples/vqclient.c" "$work/"
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
  cc -std=c11 -Wall -Werror "$work/vqclient.c" -o "$work/client-pc" \
  $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs VQManip)
cmake -S "$source/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
# A library built with the address sanitizer needs its run-time loaded
# first, before the client's own libraries.
runtime=$(ldd "$work/prefix/lib/libVQManip.so" | awk '/libasan/ { print $3 }')
a=$(LD_PRELOAD="$runtime" VQ_HEADLESS=1 "$work/client-pc" "$work/a.ini")
b=$(LD_PRELOAD="$runtime" VQ_HEADLESS=1 "$work/cmake-build/vqclient" "$work/b.ini")
echo "$a"
[ "$a" = "$b" ] && [ -n "$a" ]
