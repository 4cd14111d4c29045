#!/bin/sh
# Makes the build tree's Wine prefixes once, and keeps a wineserver running
# for the main one so that CTest does not wait on the services Wine starts
# with each program. The window test's two halves have a prefix each: a
# desktop must belong to its own virtual display, not to a test that had none.
set -eu
build="$(cd "$1" && pwd)"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
make_prefix() {
    export WINEPREFIX="$1"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        env -u DISPLAY wineboot -i >/dev/null 2>&1 </dev/null || true
        wineserver -w
        # Fixed-pitch text for the readouts: Courier New otherwise maps to a proportional face.
        env -u DISPLAY wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Courier New" /d "Liberation Mono" /f \
            >/dev/null 2>&1 </dev/null
        wineserver -w
    fi
}
# The window's prefixes show its controls in the classic look: Wine's theme
# draws every part of a slider, scroll bar or status bar through a stretch
# computed pixel by pixel, which cost the window more than its panel.
plain_look() {
    export WINEPREFIX="$1"
    if ! grep -q '^"ThemeActive"="0"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        env -u DISPLAY wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive \
            /d 0 /f >/dev/null 2>&1 </dev/null || true
        wineserver -w
    fi
}
make_prefix "$build/wineprefix-view"
make_prefix "$build/wineprefix-view2"
plain_look "$build/wineprefix-view"
plain_look "$build/wineprefix-view2"
make_prefix "$build/wineprefix"
wineserver -p >/dev/null 2>&1 </dev/null || true
# Start Wine's services now, with their output going nowhere: started by the
# first test instead, they would hold CTest's output pipe open after it ends.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
