"""The live check behind tools/fly-check.sh: FlightGear headless, the panel
fed by it, and what the gauges show compared with what FlightGear says.

Started: Xvfb (its own display), fgfs (c172p at PHNL, 3000 ft, NAV1 and
the DME on 114.8, the panel's protocol and bridge), panelhost run with
scenarios/flightgear.scenario. Every port is a free one on 127.0.0.1.
While the panel flies, FlightGear is asked through its telnet port for its
indicated airspeed, DME distance and autopilot mode; at 30 s into the run
it is told to set the flaps to 10 degrees. Afterwards the panel's trace is
compared with those samples. Everything started is stopped by its pid.
"""

import argparse
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from flightgear import ROOT, FlightGear, FlightGearError, run_main, stop

FLAPS_AT = 30.0          # run seconds: FlightGear sets the flaps to 10
FLAPS_10_RAW = 8190.0    # feeds/c172p.map: 10 degrees on the raw scale
# scenarios/flightgear.scenario: when the panel's buttons are clicked
HDG_CLICK_AT = 20.0
NAV_CLICK_AT = 28.0
HDG_ARMED_CLICK_AT = 30.0
REV_CLICK_AT = 39.0
ATT_CLICK_AT = 41.0
DME_NORM_CLICK_AT = 63.0
# Where the gauges' elements are in the trace (panels/turboprop.ini).
AIRSPEED_TEXT = "gauge00.2"
FLAPS_NEEDLE = "gauge01.2"
HDG_LAMP = "gauge02.3"
# The autopilot's lamps, and what each means in FlightGear's packet (its
# fields by node): the KAP140's modes, an armed one not yet engaged.
ROLL, ARM = "/autopilot/KAP140/locks/roll-mode", "/autopilot/KAP140/locks/roll-arm"
LAMPS = [
    ("AP", "gauge02.1", lambda f: int(f["/autopilot/KAP140/locks/roll-axis"])),
    ("ATT", "gauge02.2", lambda f: int(f[ROLL]) == 1),
    ("HDG", HDG_LAMP, lambda f: int(f[ROLL]) == 2),
    ("ALT", "gauge02.4", lambda f: int(f["/autopilot/KAP140/locks/pitch-mode"]) == 2),
    ("YD", "gauge02.5", lambda f: int(f["/panel-bridge/yaw-damper"])),
    ("NAV", "gauge02.6", lambda f: int(f[ROLL]) == 3 and int(f[ARM]) == 0),
    ("APR", "gauge02.7", lambda f: int(f[ROLL]) == 5 and int(f[ARM]) == 0),
    ("REV", "gauge02.8", lambda f: int(f[ROLL]) == 4 and int(f[ARM]) == 0),
]
DME_DISTANCE_TEXT = "gauge03.1"
STRANGER_AIRSPEED = "222.22"


def read_trace(path):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            row = {"wall": float(cells[0]), "run": float(cells[1])}
            for c in cells[2:]:
                key, value = c.split("=", 1)
                hidden = value.endswith("h")
                value = value[:-1] if hidden else value
                if value.startswith('"'):
                    row[key] = value[1:-1]
                elif "@" in value:
                    v, a = value.split("@")
                    row[key] = (float(v), float(a), hidden)
                elif key == "clock":
                    row[key] = float(value)
                else:
                    row[key] = int(value)
            rows.append(row)
    return rows


def number(path, text):
    try:
        return 1.0 if text == "true" else 0.0 if text == "false" else float(text)
    except ValueError:
        raise FlightGearError("FlightGear answered %r for %s, not a number" % (text, path))


def being_written(path):
    """Where panelhost writes `path` during its run: FILE.partial-PID,
    moved into place when the run ends (None before it is made)."""
    partial = sorted(glob.glob(glob.escape(path) + ".partial-*"), key=os.path.getmtime)
    if partial:
        return partial[-1]
    return path if os.path.exists(path) else None


def find_run_zero(trace):
    """The wall clock at the run's time 0, once the trace has a line."""
    path = being_written(trace)
    if path is None:
        return None
    try:
        with open(path) as f:
            lines = [l for l in f.readlines()[1:2] if l.endswith("\n")]
    except FileNotFoundError:  # moved into place meanwhile
        return None
    if not lines:
        return None
    wall, run = lines[0].split("\t")[:2]
    return float(wall) - float(run)


def last_recorded(path):
    """The fields of the last whole packet of a recording being written."""
    path = being_written(path)
    if path is None:
        return None
    try:
        with open(path) as f:
            lines = [l for l in f.readlines() if l.endswith("\n") and l[:1].isdigit()]
    except FileNotFoundError:
        return None
    if not lines:
        return None
    fields = lines[-1].split(" ", 1)[1].rstrip("\n").split(",")
    try:
        float(fields[0])
    except ValueError:
        return None
    return fields


def read_packets(path):
    """The recording's packets by their clock, each as {node: text}."""
    packets = {}
    with open(path) as f:
        nodes = None
        for line in f:
            if line.startswith("fields "):
                nodes = line[7:].rstrip("\n").split(",")
            elif nodes and line[:1].isdigit() and line.endswith("\n"):
                values = line.split(" ", 1)[1].rstrip("\n").split(",")
                if len(values) == len(nodes):
                    packets[values[0]] = dict(zip(nodes, values))
    return packets


def showing(rows, clock):
    """The first update that shows FlightGear's values of that moment."""
    if not rows:
        return None
    best = min(rows, key=lambda r: abs(r["clock"] - clock))
    return best if abs(best["clock"] - clock) <= 0.06 else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "out", "fly-check"))
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="fly-check-")
    flightgear = FlightGear(scratch, os.path.join(out, "fgfs.log"))
    panel = None
    try:
        took = flightgear.start()
        print("FlightGear flying after %.0f s (start %d of at most 3), flaps up, full throttle" % (
            took, flightgear.attempts))
        tel = flightgear.tel
        (feed_port, events_port), = flightgear.channels

        trace = os.path.join(out, "trace.tsv")
        if os.path.exists(trace):
            os.remove(trace)
        panel_log = open(os.path.join(out, "panelhost.log"), "w")
        panel = subprocess.Popen([os.path.join(ROOT, "build", "wine-run"), os.path.join(ROOT, "build", "panelhost.exe"),
                                  "run", "panels/turboprop.ini", "scenarios/flightgear.scenario", "--out", out,
                                  "--modules", "build/modules", "--feed", "flightgear:%d" % feed_port,
                                  "--events-port", str(events_port), "--trace", trace,
                                  "--record", os.path.join(out, "flight.rec")],
                                 cwd=ROOT, stdout=panel_log, stderr=subprocess.STDOUT)
        print("panelhost (pid %d)" % panel.pid)
        samples = []
        run_zero = None
        flaps_sent = False
        stranger_sent = 0
        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        stranger.bind(("127.0.0.2", 0))
        while panel.poll() is None:
            if run_zero is None:
                run_zero = find_run_zero(trace)
            t0 = time.time()
            numeric = ["/sim/time/elapsed-sec", "/instrumentation/airspeed-indicator/indicated-speed-kt",
                       "/instrumentation/dme/indicated-distance-nm", ROLL, "/fdm/jsbsim/fcs/flap-pos-deg", ARM]
            values = tel.texts(numeric + ["/instrumentation/dme/frequencies/source"])
            sample = dict(zip(["clock", "ias", "dme", "roll_mode", "flaps_deg", "roll_arm"], map(number, numeric, values)))
            sample["dme_source"] = values[-1]
            sample["wall"] = (t0 + time.time()) / 2
            samples.append(sample)
            # Now and then a packet from 127.0.0.2: a real one with its clock
            # moved on and an airspeed the c172p never flies. It must be dropped.
            if run_zero is not None and time.time() - run_zero > 5 and stranger_sent < 5:
                last = last_recorded(os.path.join(out, "flight.rec"))
                if last is not None:
                    last[0] = "%.3f" % (float(last[0]) + 0.001)
                    last[1] = STRANGER_AIRSPEED
                    stranger.sendto((",".join(last) + "\n").encode(), ("127.0.0.1", feed_port))
                    stranger_sent += 1
            if run_zero is not None and not flaps_sent and time.time() - run_zero >= FLAPS_AT:
                tel.set("/controls/flight/flaps", 0.3333)
                flaps_sent = True
                print("flaps set to 10 degrees through telnet at run time %.1f s" % (time.time() - run_zero))
            time.sleep(0.2)
        status = panel.wait()
        panel = None
        print(open(os.path.join(out, "panelhost.log")).read().rstrip())
        with open(os.path.join(out, "samples.tsv"), "w") as f:
            f.write("# wall\tclock\tias\tdme\troll_mode\tflaps_deg: FlightGear's own values, through telnet\n")
            for x in samples:
                f.write("%.3f\t%.3f\t%g\t%g\t%g\t%g\n" % (x["wall"], x["clock"], x["ias"], x["dme"], x["roll_mode"],
                                                          x["flaps_deg"]))
        summary = open(os.path.join(out, "panelhost.log")).read()
        if not os.path.exists(trace) or not os.path.exists(os.path.join(out, "flight.rec")):
            raise FlightGearError("panelhost ended with status %d and left no trace or recording (a fault stopped "
                                  "its run; see %s)" % (status, os.path.join(out, "panelhost.log")))
        rows = read_trace(trace)
        packets = read_packets(os.path.join(out, "flight.rec"))
        with open(os.path.join(out, "fgfs.log"), errors="replace") as f:
            bridge_log = [l.strip() for l in f if "panelbridge:" in l]
        return verdict(rows, samples, status, flaps_sent, stranger_sent, summary, packets, bridge_log)
    finally:
        stop(panel, "panelhost")
        flightgear.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def verdict(rows, samples, status, flaps_sent, stranger_sent, summary, packets, bridge_log):
    if not rows or not samples:
        print("FAILED   the panel's trace: %d updates, %d FlightGear samples; nothing to compare" % (
            len(rows), len(samples)))
        return 1
    ok = True
    # Each sample against the update that showed the packet of the same
    # simulation time (FlightGear sends one every frame, about 20 a second).
    pairs = [(s, showing(rows, s["clock"])) for s in samples]
    pairs = [(s, r) for s, r in pairs if r is not None]

    def check(name, good, figures):
        nonlocal ok
        ok = ok and good
        print("%-8s %s: %s" % ("ok" if good else "FAILED", name, figures))

    ias = [abs(int(r[AIRSPEED_TEXT]) - s["ias"]) for s, r in pairs]
    check("airspeed readout within 2 kt of FlightGear's indicated airspeed",
          len(ias) >= 20 and max(ias) <= 2.0,
          "%d of %d samples compared, largest difference %.2f kt, mean %.2f kt" % (
              len(ias), len(samples), max(ias or [0]), sum(ias) / max(1, len(ias))))

    # The readout cuts to tenths: FlightGear's distance lies from it to a tenth above.
    dme = [s["dme"] - float(r[DME_DISTANCE_TEXT]) for s, r in pairs if r[DME_DISTANCE_TEXT].strip()]
    check("DME readout shows FlightGear's distance, cut to tenths",
          len(dme) >= 20 and min(dme) >= -0.001 and max(dme) <= 0.101,
          "%d samples, FlightGear's distance %.3f to %.3f NM above the readout" % (
              len(dme), min(dme or [0]), max(dme or [0])))

    flaps = [r for r in rows if FLAPS_NEEDLE in r]
    before = [r for r in flaps if r["run"] < FLAPS_AT]
    after = [r for r in flaps if r["run"] > FLAPS_AT + 8]
    moved = (before and after and abs(after[-1][FLAPS_NEEDLE][0] - FLAPS_10_RAW) <= 60 and
             abs(after[-1][FLAPS_NEEDLE][1] - before[-1][FLAPS_NEEDLE][1]) >= 20)
    check("flaps command from FlightGear moves the flaps needle to 10 degrees",
          flaps_sent and bool(moved),
          "needle %.0f at %.1f deg before, %.0f at %.1f deg after" % (
              before[-1][FLAPS_NEEDLE][0], before[-1][FLAPS_NEEDLE][1],
              after[-1][FLAPS_NEEDLE][0], after[-1][FLAPS_NEEDLE][1]) if before and after else "no trace")

    click_wall = rows[0]["wall"] - rows[0]["run"] + HDG_CLICK_AT
    fg_hdg = [s for s in samples if s["wall"] > click_wall and s["roll_mode"] == 2]
    lamp = [r for r in rows if r["run"] > HDG_CLICK_AT and r.get(HDG_LAMP) == 1]
    early = [s for s in samples if s["wall"] < click_wall - 0.5 and s["roll_mode"] == 2]
    check("the panel's HDG button engages FlightGear's heading mode",
          bool(fg_hdg) and bool(lamp) and not early,
          "the HDG lamp lit from FlightGear's packets %.2f s after the click; telnet saw HDG %.2f s after" % (
              lamp[0]["run"] - HDG_CLICK_AT, fg_hdg[0]["wall"] - click_wall) if fg_hdg and lamp else "never")

    dropped = re.search(r"(\d+) from elsewhere dropped", summary)
    shown = [r for r in rows if r[AIRSPEED_TEXT] == STRANGER_AIRSPEED[:3]]
    check("packets from 127.0.0.2 dropped",
          stranger_sent > 0 and dropped is not None and int(dropped.group(1)) == stranger_sent and not shown,
          "%d sent, %s dropped, shown in %d updates" % (stranger_sent, dropped.group(1) if dropped else "none",
                                                         len(shown)))

    held = [s for s in samples if s["dme_source"].endswith("/dme/frequencies/selected-mhz")]
    check("the panel's DME HOLD keeps FlightGear's DME on its station",
          bool(held) and samples[0]["dme_source"].startswith("/instrumentation/nav"),
          "DME source %s, after the click %s" % (samples[0]["dme_source"], held[0]["dme_source"] if held else "unchanged"))

    # Every lamp of every update against the packet it shows.
    shown = [(r, packets.get("%.3f" % r["clock"])) for r in rows]
    shown = [(r, f) for r, f in shown if f is not None]
    wrong = [(name, r["run"]) for r, f in shown for name, key, means in LAMPS if r.get(key) != int(bool(means(f)))]
    # The KAP140's roll-arm: 1 NAV, 2 APR, 3 REV (which keeps roll mode HDG while armed).
    armed = {name: sum(1 for r, f in shown if int(f[ARM]) == arm) for name, arm in (("NAV", 1), ("APR", 2), ("REV", 3))}
    check("each autopilot lamp shows what FlightGear's packet means (an armed mode dark)",
          len(shown) >= 1000 and not wrong and min(armed.values()) > 0,
          "%d updates, %d lamps each; armed and dark: NAV in %d, REV in %d, APR in %d updates; %s" % (
              len(shown), len(LAMPS), armed["NAV"], armed["REV"], armed["APR"],
              "first wrong: %s at %.2f s" % wrong[0] if wrong else "none wrong"))

    def wall(run_time):
        return rows[0]["wall"] - rows[0]["run"] + run_time

    def first_sample(after, until, good):
        found = [x for x in samples if wall(after) < x["wall"] < wall(until) and good(x)]
        return found[0]["wall"] - wall(after) if found else None

    waits = [l for l in bridge_log if "waits while the KAP140 flashes" in l]
    hdg = first_sample(HDG_ARMED_CLICK_AT, REV_CLICK_AT, lambda x: x["roll_mode"] == 2)
    check("HDG right after NAV is armed engages heading mode",
          hdg is not None,
          "roll mode 2 %s after the click; the bridge: %s" % (
              "%.1f s" % hdg if hdg is not None else "never", waits[0] if waits else "pressed at once"))
    rev = first_sample(REV_CLICK_AT, ATT_CLICK_AT + 1, lambda x: x["roll_arm"] == 3)
    att = first_sample(ATT_CLICK_AT, DME_NORM_CLICK_AT, lambda x: x["roll_mode"] == 1)
    check("REV arms FlightGear's back course; ATT after it goes to wings level",
          rev is not None and att is not None,
          "REV armed %s after its click, ROL %s after ATT's" % (
              "%.1f s" % rev if rev is not None else "never", "%.1f s" % att if att is not None else "never"))
    norm = first_sample(DME_NORM_CLICK_AT, 1e9, lambda x: x["dme_source"].startswith("/instrumentation/nav"))
    check("the panel's DME back to NORM lets FlightGear's DME follow NAV1 again",
          bool(held) and norm is not None,
          "DME source %s %s after the click" % (
              "back on NAV1's frequency" if norm is not None else "still its own",
              "%.1f s" % norm if norm is not None else "at the end"))

    check("panelhost's scenario (NAV/GPS and yaw damper lamps from FlightGear, its other expectations)",
          status == 0, "exit status %d" % status)
    print("fly-check: %s" % ("every check holds" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(run_main("fly-check", main))
