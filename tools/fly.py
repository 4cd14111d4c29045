"""The panel's window fed live by FlightGear: behind tools/fly.sh.

FlightGear runs headless on an Xvfb display of its own (the panel is what
is looked at); the window opens on this process's DISPLAY. Every port is a
free one on 127.0.0.1; everything started is stopped by its pid when the
window closes.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from flightgear import ROOT, Telnet, free_port, start_fgfs, start_xvfb, stop, wait_until_flying


def main():
    panel_file = sys.argv[1] if len(sys.argv) > 1 else "panels/turboprop.ini"
    if not os.environ.get("DISPLAY"):
        raise SystemExit("fly: no DISPLAY for the panel's window")
    scratch = tempfile.mkdtemp(prefix="fly-")
    feed_port = free_port(socket.SOCK_DGRAM)
    events_port = free_port(socket.SOCK_DGRAM)
    telnet_port = free_port(socket.SOCK_STREAM)
    xvfb = fg = None
    started = time.time()
    try:
        xvfb, display = start_xvfb()
        fg_log = open(os.path.join(scratch, "fgfs.log"), "w")
        fg = start_fgfs(display, scratch, fg_log, feed_port, events_port, telnet_port)
        print("waiting for FlightGear to fly (about a minute)")
        wait_until_flying(Telnet(telnet_port, patience=180, process=fg), fg)
        print("FlightGear flying after %.0f s" % (time.time() - started))
        return subprocess.call([os.path.join(ROOT, "build", "panelhost"), "view", panel_file,
                                "--feed", "flightgear:%d" % feed_port, "--events-port", str(events_port)],
                               cwd=ROOT)
    finally:
        stop(fg, "fgfs")
        stop(xvfb, "Xvfb")
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
