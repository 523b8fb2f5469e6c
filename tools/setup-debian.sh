#!/bin/sh
# Installs what building, running and testing need on Debian 12 (as root).
# One package a line.
set -eu
PACKAGES="
build-essential
cmake
ninja-build
ccache
pkg-config
libgtest-dev
libgmock-dev
libbenchmark-dev
python3
libtomlplusplus-dev
libfltk1.3-dev
fonts-nanum
xvfb
xauth
xdotool
x11-apps
x11-xserver-utils
cutecom
imagemagick
clang-14
libclang-rt-14-dev
libcli11-dev
nlohmann-json3-dev
mandoc
man-db
dpkg-dev
file
lintian
appstream
libncurses-dev
tmux
ser2net
mosquitto
mosquitto-clients
libmosquitto-dev
"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi
