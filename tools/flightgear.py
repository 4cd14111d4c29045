"""FlightGear for the panel: Xvfb for it to draw nothing on, fgfs itself
with the panel's protocol and bridge, its telnet property server, and a
start that waits until the c172p is really flying. Used by the live check
(fly_check.py) and by fly.py, which opens the panel's window on it.
"""

import os
import shutil
import socket
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FGFS = shutil.which("fgfs") or "/usr/games/fgfs"


def free_port(kind):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Telnet:
    """FlightGear's property server in data mode: get and set."""

    def __init__(self, port, patience, process):
        deadline = time.time() + patience
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.time() > deadline or process.poll() is not None:
                    raise SystemExit("flightgear: its telnet port never answered (fgfs %s; see fgfs.log)" % (
                        "exit status %s" % process.poll() if process.poll() is not None else "still running"))
                time.sleep(1)
        # It answers only between frames, and not at all while scenery loads.
        self.sock.settimeout(120)
        self.file = self.sock.makefile("rwb")
        self.send("data")

    def send(self, line):
        self.file.write((line + "\r\n").encode())
        self.file.flush()

    def get(self, path):
        self.send("get " + path)
        return self.file.readline().decode().strip()

    def number(self, path):
        return self.numbers([path])[0]

    def texts(self, paths):
        """All in one go, so they come from one frame of FlightGear's."""
        self.file.write("".join("get %s\r\n" % p for p in paths).encode())
        self.file.flush()
        return [self.file.readline().decode().strip() for _ in paths]

    def numbers(self, paths):
        return [1.0 if t == "true" else 0.0 if t == "false" else float(t) for t in self.texts(paths)]

    def set(self, path, value):
        self.send("set %s %s" % (path, value))


def stop(proc, name):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    print("stopped %s (pid %d)" % (name, proc.pid))


def start_xvfb():
    """An X display of its own; (process, display number)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = os.read(read_end, 64).decode().strip()
    os.close(read_end)
    # Its socket can show a moment after it names the display.
    deadline = time.time() + 10
    while display and not os.path.exists("/tmp/.X11-unix/X" + display) and time.time() < deadline:
        time.sleep(0.1)
    if not display or xvfb.poll() is not None or not os.path.exists("/tmp/.X11-unix/X" + display):
        stop(xvfb, "Xvfb")
        raise SystemExit("flightgear: Xvfb did not start")
    print("Xvfb :%s (pid %d)" % (display, xvfb.pid))
    return xvfb, display


def start_fgfs(display, scratch, log, feed_port, events_port, telnet_port):
    """fgfs headless on `display`: the c172p at PHNL, 3000 ft, NAV1 and the
    DME on 114.8, streaming the panel's protocol to feed_port and taking key
    events on events_port, all on 127.0.0.1."""
    for d in ("home", "run"):
        os.makedirs(os.path.join(scratch, d), mode=0o700, exist_ok=True)
    env = dict(os.environ, DISPLAY=":" + display, GALLIUM_NOOP="true", DBUS_FATAL_WARNINGS="0",
               FG_HOME=os.path.join(scratch, "home"), XDG_RUNTIME_DIR=os.path.join(scratch, "run"))
    data = os.path.join(ROOT, "feeds", "flightgear")
    fg = subprocess.Popen([FGFS, "--aircraft=c172p", "--airport=PHNL", "--altitude=3000", "--vc=100",
                           "--heading=270", "--nav1=114.8", "--dme=nav1", "--timeofday=noon", "--disable-sound",
                           "--disable-splash-screen", "--disable-terrasync", "--disable-real-weather-fetch",
                           "--disable-ai-traffic", "--disable-random-objects", "--disable-clouds3d",
                           "--fog-fastest", "--geometry=640x480", "--max-fps=40", "--data=" + data,
                           "--config=" + os.path.join(data, "panelbridge.xml"),
                           "--generic=socket,out,20,127.0.0.1,%d,udp,panelfeed" % feed_port,
                           "--generic=socket,in,20,127.0.0.1,%d,udp,panelfeed" % events_port,
                           "--telnet=%d" % telnet_port],
                          env=env, stdout=log, stderr=subprocess.STDOUT)
    print("fgfs (pid %d): feed to UDP %d, events from UDP %d, telnet %d" % (fg.pid, feed_port, events_port,
                                                                               telnet_port))
    return fg


def wait_until_flying(tel, fg):
    """Until the simulation runs; then flaps up and full throttle."""
    first = tel.number("/sim/time/elapsed-sec")
    deadline = time.time() + 120
    while tel.number("/sim/time/elapsed-sec") == first:
        if time.time() > deadline or fg.poll() is not None:
            raise SystemExit("flightgear: the simulation did not start")
        time.sleep(0.5)
    # The c172p runs its flaps out to 30 degrees once it flies: retract
    # them (asked until they stay up).
    deadline = time.time() + 90
    up = 0
    while up < 4:
        if time.time() > deadline:
            raise SystemExit("flightgear: the flaps would not stay retracted")
        tel.set("/controls/flight/flaps", 0)
        time.sleep(1)
        up = up + 1 if tel.number("/fdm/jsbsim/fcs/flap-pos-deg") < 0.5 else 0
    # Full throttle: the autopilot holds a vertical speed, not the speed.
    tel.set("/controls/engines/engine[0]/throttle", 1.0)
