#!/bin/sh
# Installs what the build and the tests need on Debian 12, only if missing.
set -eu

sh "$(dirname "$0")/install-missing.sh" \
    build-essential cmake ninja-build pkg-config g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
    wine wine32:i386 \
    googletest libcairo2-dev libstb-dev fonts-liberation fonts-dejavu-core fonts-dejavu-extra \
    xvfb xdotool imagemagick python3
