#!/bin/sh
# Makes the build tree's Wine prefix once, and keeps a wineserver running so
# that CTest does not wait on the services Wine starts with each program.
set -eu
build="$1"
export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 </dev/null || true
    wineserver -w
    # Fixed-pitch text for the readouts: Courier New otherwise maps to a proportional face.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Courier New" /d "Liberation Mono" /f >/dev/null 2>&1 </dev/null
    wineserver -w
fi
wineserver -p >/dev/null 2>&1 </dev/null || true
# Start Wine's services now, with their output going nowhere: started by the
# first test instead, they would hold CTest's output pipe open after it ends.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
