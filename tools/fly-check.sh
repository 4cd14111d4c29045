#!/bin/sh
# The live check: flies the example panel on FlightGear's c172p for about a
# minute and compares what the gauges show with what FlightGear says. Not
# part of ./test.sh: FlightGear is 1.8 GB to download and 3 GB of memory.
#
#   sh tools/fly-check.sh [--out DIR]       (default out/fly-check)
#
# Installs FlightGear, Xvfb and python3 when missing, builds when needed,
# starts everything on 127.0.0.1 with free ports and stops it by pid.
# Exit status 0 when every check holds, 1 when one fails.
set -eu
cd "$(dirname "$0")/.."
sh tools/install-flightgear.sh
exec python3 tools/fly_check.py "$@"
