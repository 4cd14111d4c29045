#!/bin/sh
# Installs FlightGear, Xvfb and python3 when missing (FlightGear is about
# 1.8 GB to download, 3 GB installed), and builds the panel when needed.
set -eu
cd "$(dirname "$0")/.."

sh tools/install-missing.sh flightgear xvfb xauth python3
[ -x build/panelhost.exe ] || sh ./build.sh
