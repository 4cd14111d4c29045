#!/bin/sh
# Installs what the build and the tests need on Debian 12, only if missing.
set -eu

packages="build-essential cmake ninja-build pkg-config g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
wine wine32:i386
googletest libcairo2-dev libstb-dev fonts-liberation fonts-dejavu-core fonts-dejavu-extra
xvfb xdotool imagemagick python3"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
fi
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
