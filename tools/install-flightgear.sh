#!/bin/sh
# Installs FlightGear, Xvfb and python3 when missing (FlightGear is about
# 1.8 GB to download, 3 GB installed), and builds the panel when needed.
set -eu
cd "$(dirname "$0")/.."

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=""
for p in flightgear xvfb xauth python3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "installing:$missing"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi
[ -x build/panelhost.exe ] || sh ./build.sh
