#!/bin/sh
# Two panels on one FlightGear, and FlightGear started again under them:
# every press of both taken once, and the restart shown as a new source.
# Not part of ./test.sh: FlightGear is 1.8 GB to download and 3 GB of memory.
#
#   sh tools/fly-panels.sh [--out DIR]       (default out/fly-panels)
#
# Installs FlightGear, Xvfb and python3 when missing, builds when needed,
# starts everything on 127.0.0.1 with free ports and stops it by pid.
# Exit status 0 when every check holds, 1 when one fails.
set -eu
cd "$(dirname "$0")/.."
sh tools/install-flightgear.sh
exec python3 tools/fly_panels.py "$@"
