"""Two panels on one FlightGear, and FlightGear started again under them:
behind tools/fly-panels.sh.

FlightGear gets two output and two input channels, one pair per panel.
Panel A (scenarios/two_panels_a.scenario) and panel B (two_panels_b)
click the yaw damper in turn, B the NAV/GPS switch too; each panel sends
its last key event again four times, so the bridge sees every press many
times from two senders. At about 16 s into A's run FlightGear is stopped
and started again on the same ports while A keeps running. Checked: each
press acted on once in FlightGear, both scenarios' expectations, and that
A counted the restart as a new source, waited for its clock and never
showed its frozen values. Everything started is stopped by its pid.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from flightgear import ROOT, FlightGear, run_main, stop
from fly_check import AIRSPEED_TEXT, find_run_zero, read_trace

PRESSES_READ_AT = 14.5   # run seconds of panel A: both panels' clicks done
RESTART_AT = 16.0


def start_panel(name, scenario, out, channel):
    os.makedirs(out, exist_ok=True)
    feed_port, events_port = channel
    log = open(os.path.join(out, "panelhost.log"), "w")
    panel = subprocess.Popen([os.path.join(ROOT, "build", "wine-run"), os.path.join(ROOT, "build", "panelhost.exe"),
                              "run", "panels/turboprop.ini", scenario, "--out", out, "--modules", "build/modules",
                              "--feed", "flightgear:%d" % feed_port, "--events-port", str(events_port),
                              "--trace", os.path.join(out, "trace.tsv"), "--record", os.path.join(out, "flight.rec")],
                             cwd=ROOT, stdout=log, stderr=subprocess.STDOUT)
    print("panelhost %s (pid %d): feed on UDP %d, key events to UDP %d" % (name, panel.pid, feed_port, events_port))
    return panel


def text(path):
    with open(path, errors="replace") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "out", "fly-panels"))
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    dirs = {name: os.path.join(out, name) for name in ("a", "b")}
    for d in dirs.values():
        if os.path.exists(os.path.join(d, "trace.tsv")):
            os.remove(os.path.join(d, "trace.tsv"))
    os.makedirs(out, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="fly-panels-")
    flightgear = FlightGear(scratch, os.path.join(out, "fgfs.log"), channels=2)
    panels = {}
    try:
        took = flightgear.start()
        print("FlightGear flying after %.0f s with two channels" % took)
        panels["a"] = start_panel("A", "scenarios/two_panels_a.scenario", dirs["a"], flightgear.channels[0])
        panels["b"] = start_panel("B", "scenarios/two_panels_b.scenario", dirs["b"], flightgear.channels[1])
        zero = None
        presses = None
        restart = None
        while panels["a"].poll() is None:
            time.sleep(0.2)
            zero = zero or find_run_zero(os.path.join(dirs["a"], "trace.tsv"))
            if zero is None:
                continue
            if presses is None and time.time() - zero >= PRESSES_READ_AT:
                presses = flightgear.tel.numbers(["/panel-bridge/events-handled", "/panel-bridge/yaw-damper",
                                                  "/instrumentation/nav[0]/slaved-to-gps"])
                print("FlightGear: %d events acted on, yaw damper %d, NAV on GPS %d" % tuple(presses))
            if restart is None and time.time() - zero >= RESTART_AT:
                restart = time.time() - zero
                print("stopping FlightGear at panel A's run time %.1f s, starting it again on the same ports" % restart)
                flightgear.stop()
                os.replace(os.path.join(out, "fgfs.log"), os.path.join(out, "fgfs-first.log"))
                took = flightgear.start(same_ports=True)
                print("FlightGear flying again after %.0f s, at panel A's run time %.1f s" % (took, time.time() - zero))
        statuses = {name: p.wait() for name, p in panels.items()}
        panels = {}
        for name in ("a", "b"):
            print("panel %s: %s" % (name.upper(), text(os.path.join(dirs[name], "panelhost.log")).rstrip()))
        return verdict(dirs, statuses, presses, restart)
    finally:
        for name, p in panels.items():
            stop(p, "panelhost " + name.upper())
        flightgear.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def verdict(dirs, statuses, presses, restart):
    ok = True

    def check(name, good, figures):
        nonlocal ok
        ok = ok and good
        print("%-8s %s: %s" % ("ok" if good else "FAILED", name, figures))

    logs = {name: text(os.path.join(d, "events.log")) for name, d in dirs.items()}
    sent = {name: log.count(": sent to FlightGear") for name, log in logs.items()}
    check("each press of both panels acted on once in FlightGear",
          presses is not None and presses[0] == sent["a"] + sent["b"] and presses[1] == 1 and presses[2] == 1,
          "%d and %d key events sent (each datagram four times again); FlightGear acted on %s, yaw damper %s, "
          "NAV on GPS %s" % (sent["a"], sent["b"], *(("%d" % v for v in presses) if presses else ["nothing"] * 3)))
    check("both panels' scenarios (their lamps following FlightGear)",
          statuses["a"] == 0 and statuses["b"] == 0, "exit status %d and %d" % (statuses["a"], statuses["b"]))

    waits = logs["a"].count("feed waiting: a new source")
    new_sources = re.search(r"(\d+) new sources", text(os.path.join(dirs["a"], "panelhost.log")))
    changes = len(re.findall(r"feed (live|stopped|waiting)", logs["a"]))
    check("FlightGear started again is a new source, waited for",
          restart is not None and waits == 1 and new_sources is not None and new_sources.group(1) == "1",
          "%d line saying so, %s new sources counted, %d status lines in all" % (
              waits, new_sources.group(1) if new_sources else "no", changes))
    if not os.path.exists(os.path.join(dirs["a"], "trace.tsv")):
        check("panel A's trace", False, "none written: a fault stopped its run (exit status %d)" % statuses["a"])
        return 1
    rows = read_trace(os.path.join(dirs["a"], "trace.tsv"))
    after = [r for r in rows if restart is not None and r["run"] > restart]
    before_clock = max((r["clock"] for r in rows if restart is not None and r["run"] <= restart), default=0)
    low = [r for r in after if int(r[AIRSPEED_TEXT] or 0) < 20]
    fresh = [r for r in after if r["clock"] < before_clock]
    check("no frozen values of the new FlightGear shown",
          bool(after) and not low and bool(fresh),
          "%d updates after the restart, %d under 20 kt (a standing start); the new clock shown from %s" % (
              len(after), len(low), "%.2f s of the run" % fresh[0]["run"] if fresh else "never"))
    print("fly-panels: %s" % ("every check holds" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(run_main("fly-panels", main))
