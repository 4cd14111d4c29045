#!/bin/sh
# Runs every test: builds first (installing what is missing), then CTest.
set -eu
cd "$(dirname "$0")"
BUILD_DIR="${BUILD_DIR:-build}"

# build.sh makes the build's Wine prefix and starts its wineserver.
sh ./build.sh
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" "$@" || status=$?
WINEPREFIX="$(cd "$BUILD_DIR" && pwd)/wineprefix" wineserver -k >/dev/null 2>&1 || true
exit $status
