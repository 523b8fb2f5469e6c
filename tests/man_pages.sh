#!/bin/sh
# The manual pages: mandoc finds no mistake in them, and each documents
# every option its program's --help lists.
#   man_pages.sh MAN_DIR BIN_DIR
set -eu
man=$1
bin=$2
status=0
for page in "$man"/*.1; do
  if ! mandoc -T lint -W warning "$page"; then
    status=1
  fi
done
# Long options a help text lists, and whether a page names each one.
check() {
  page=$1
  shift
  for option in $(VQ_HEADLESS=1 "$@" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
    if ! grep -q -- "$escaped" "$man/$page"; then
      echo "$page does not document $option (from $*)"
      status=1
    fi
  done
}
check vantor.1 "$bin/vantor"
check vantorctl.1 "$bin/vantorctl"
check vantorctl.1 "$bin/vantorctl" send
check vantorctl.1 "$bin/vantorctl" listen
check vantorctl.1 "$bin/vantorctl" raw
check vantorctl.1 "$bin/vantorctl" ports
check vantorctl.1 "$bin/vantorctl" bridge
check gatewaysim.1 "$bin/gatewaysim"
exit $status
