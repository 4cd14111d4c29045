#!/bin/sh
# Flies the example panel in its window on FlightGear's c172p:
#
#   sh tools/fly.sh [PANEL]          (default panels/turboprop.ini)
#
# Installs FlightGear when missing, starts it headless on a display of its
# own, waits until it flies, then opens `panelhost view PANEL --feed` on
# this display; closing the window (Q) stops FlightGear.
set -eu
cd "$(dirname "$0")/.."
sh tools/install-flightgear.sh
exec python3 tools/fly.py "$@"
