"""The panel's window fed live by FlightGear: behind tools/fly.sh.

FlightGear runs headless on an Xvfb display of its own (the panel is what
is looked at); the window opens on this process's DISPLAY. Every port is a
free one on 127.0.0.1; everything started is stopped by its pid when the
window closes.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from flightgear import ROOT, FlightGear, FlightGearError, run_main


def main():
    panel_file = sys.argv[1] if len(sys.argv) > 1 else "panels/turboprop.ini"
    if not os.environ.get("DISPLAY"):
        raise FlightGearError("no DISPLAY for the panel's window")
    scratch = tempfile.mkdtemp(prefix="fly-")
    flightgear = FlightGear(scratch, os.path.join(scratch, "fgfs.log"))
    try:
        print("waiting for FlightGear to fly (about a minute)")
        took = flightgear.start()
        print("FlightGear flying after %.0f s" % took)
        (feed_port, events_port), = flightgear.channels
        return subprocess.call([os.path.join(ROOT, "build", "panelhost"), "view", panel_file,
                                "--feed", "flightgear:%d" % feed_port, "--events-port", str(events_port)],
                               cwd=ROOT)
    finally:
        flightgear.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_main("fly", main))
