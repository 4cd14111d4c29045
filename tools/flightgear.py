"""FlightGear for the panel: Xvfb for it to draw nothing on, fgfs itself
with the panel's protocol and bridge, its telnet property server, and a
start that waits until the c172p is really flying. Used by the live check
(fly_check.py) and by fly.py, which opens the panel's window on it.
"""

import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FGFS = shutil.which("fgfs") or "/usr/games/fgfs"
# A start that crashes (fgfs does now and then in OpenSceneGraph while it
# loads on a busy machine) is tried again, this many times.
START_RETRIES = 2


class FlightGearError(Exception):
    """A failure said in one line; the scripts print it and end with 1."""


def log_tail(path, lines=3):
    """The last lines of a log, joined into one line (for an error line)."""
    try:
        with open(path, errors="replace") as f:
            text = [l.strip() for l in f.read()[-20000:].splitlines() if l.strip()]
    except OSError:
        return "no log"
    tail = " | ".join(text[-lines:]) if text else "its log is empty"
    return tail if len(tail) <= 400 else "..." + tail[-400:]


def ended(process):
    status = process.poll()
    if status is None:
        return None
    return "killed by signal %d" % -status if status < 0 else "exit status %d" % status


class FlightGearEnded(FlightGearError):
    """fgfs is gone (or its telnet port is): said with its log's last lines."""

    def __init__(self, process, log_path, what):
        how = ended(process) or "still running"
        super().__init__("fgfs (pid %d) %s: %s; its log ends: %s" % (process.pid, what, how, log_tail(log_path)))


def free_port(kind):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Telnet:
    """FlightGear's property server in data mode: get and set. A lost
    connection or a process that ended raises FlightGearEnded."""

    def __init__(self, port, patience, process, log_path):
        self.process = process
        self.log_path = log_path
        deadline = time.time() + patience
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if process.poll() is not None:
                    raise FlightGearEnded(process, log_path, "ended before its telnet port answered")
                if time.time() > deadline:
                    raise FlightGearEnded(process, log_path, "did not open its telnet port in %d s" % patience)
                time.sleep(1)
        # It answers only between frames, and not at all while scenery loads.
        self.sock.settimeout(120)
        self.file = self.sock.makefile("rwb")
        self.send("data")

    def _lost(self, what):
        # Give a crashing fgfs a moment to end, so its status is the one said.
        for _ in range(20):
            if self.process.poll() is not None:
                break
            time.sleep(0.25)
        return FlightGearEnded(self.process, self.log_path, what)

    def send(self, line):
        try:
            self.file.write((line + "\r\n").encode())
            self.file.flush()
        except OSError:
            raise self._lost("closed its telnet connection")

    def _line(self):
        try:
            line = self.file.readline()
        except socket.timeout:
            raise self._lost("did not answer on its telnet port for 120 s")
        except OSError:
            raise self._lost("closed its telnet connection")
        if not line:
            raise self._lost("closed its telnet connection")
        return line.decode(errors="replace").strip()

    def get(self, path):
        self.send("get " + path)
        return self._line()

    def number(self, path):
        return self.numbers([path])[0]

    def texts(self, paths):
        """All in one go, so they come from one frame of FlightGear's."""
        self.send("".join("get %s\r\n" % p for p in paths)[:-2])
        return [self._line() for _ in paths]

    def numbers(self, paths):
        out = []
        for path, t in zip(paths, self.texts(paths)):
            try:
                out.append(1.0 if t == "true" else 0.0 if t == "false" else float(t))
            except ValueError:
                raise FlightGearError("FlightGear answered %r for %s, not a number" % (t, path))
        return out

    def set(self, path, value):
        self.send("set %s %s" % (path, value))

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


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


def read_display(fd, xvfb, patience=30):
    """Xvfb's -displayfd answer, read to its newline: it may come in two
    writes, and Xvfb ends when its second write finds the pipe closed."""
    answer = b""
    deadline = time.time() + patience
    while not answer.endswith(b"\n"):
        left = deadline - time.time()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise FlightGearError("Xvfb (pid %d) named no display in %d s" % (xvfb.pid, patience))
        chunk = os.read(fd, 64)
        if not chunk:
            raise FlightGearError("Xvfb (pid %d) ended before naming its display (%s)" % (
                xvfb.pid, ended(xvfb) or "pipe closed"))
        answer += chunk
    display = answer.decode(errors="replace").strip()
    if not display.isdigit():
        raise FlightGearError("Xvfb (pid %d) named no display: %r" % (xvfb.pid, display))
    return display


def start_xvfb():
    """An X display of its own; (process, display number)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        display = read_display(read_end, xvfb)
        # Its socket can show a moment after it names the display.
        deadline = time.time() + 10
        while not os.path.exists("/tmp/.X11-unix/X" + display) and time.time() < deadline and xvfb.poll() is None:
            time.sleep(0.1)
        if xvfb.poll() is not None or not os.path.exists("/tmp/.X11-unix/X" + display):
            raise FlightGearError("Xvfb (pid %d) on :%s %s" % (xvfb.pid, display, ended(xvfb) or "opened no socket"))
    except BaseException:
        stop(xvfb, "Xvfb")
        raise
    finally:
        os.close(read_end)
    print("Xvfb :%s (pid %d)" % (display, xvfb.pid))
    return xvfb, display


def start_fgfs(display, scratch, log, channels, telnet_port):
    """fgfs headless on `display`: the c172p at PHNL, 3000 ft, NAV1 and the
    DME on 114.8. Each channel (feed port, events port) is one panel's:
    the panel's protocol streamed to the first, key events taken on the
    second, all on 127.0.0.1."""
    for d in ("home", "run"):
        os.makedirs(os.path.join(scratch, d), mode=0o700, exist_ok=True)
    env = dict(os.environ, DISPLAY=":" + display, GALLIUM_NOOP="true", DBUS_FATAL_WARNINGS="0",
               FG_HOME=os.path.join(scratch, "home"), XDG_RUNTIME_DIR=os.path.join(scratch, "run"))
    data = os.path.join(ROOT, "feeds", "flightgear")
    io = []
    for feed_port, events_port in channels:
        io += ["--generic=socket,out,20,127.0.0.1,%d,udp,panelfeed" % feed_port,
               "--generic=socket,in,20,127.0.0.1,%d,udp,panelfeed" % events_port]
    fg = subprocess.Popen([FGFS, "--aircraft=c172p", "--airport=PHNL", "--altitude=3000", "--vc=100",
                           "--heading=270", "--nav1=114.8", "--dme=nav1", "--timeofday=noon", "--disable-sound",
                           "--disable-splash-screen", "--disable-terrasync", "--disable-real-weather-fetch",
                           "--disable-ai-traffic", "--disable-random-objects", "--disable-clouds3d",
                           "--fog-fastest", "--geometry=640x480", "--max-fps=40", "--data=" + data,
                           "--config=" + os.path.join(data, "panelbridge.xml")] + io + ["--telnet=%d" % telnet_port],
                          env=env, stdout=log, stderr=subprocess.STDOUT)
    print("fgfs (pid %d): %s, telnet %d" % (fg.pid, "; ".join("feed to UDP %d, events from UDP %d" % c
                                                                for c in channels), telnet_port))
    return fg


def wait_until_flying(tel, fg, patience=180):
    """Until the simulation runs; then flaps up and full throttle."""
    first = tel.number("/sim/time/elapsed-sec")
    deadline = time.time() + patience
    while tel.number("/sim/time/elapsed-sec") == first:
        if fg.poll() is not None:
            raise FlightGearEnded(fg, tel.log_path, "ended before its simulation ran")
        if time.time() > deadline:
            raise FlightGearEnded(fg, tel.log_path, "answered, but its simulation did not run in %d s" % patience)
        time.sleep(0.5)
    # The c172p runs its flaps out to 30 degrees once it flies: retract
    # them (asked until they stay up).
    deadline = time.time() + 90
    up = 0
    while up < 4:
        if time.time() > deadline:
            raise FlightGearError("the flaps would not stay retracted in 90 s")
        tel.set("/controls/flight/flaps", 0)
        time.sleep(1)
        up = up + 1 if tel.number("/fdm/jsbsim/fcs/flap-pos-deg") < 0.5 else 0
    # Full throttle: the autopilot holds a vertical speed, not the speed.
    tel.set("/controls/engines/engine[0]/throttle", 1.0)


class FlightGear:
    """Xvfb and fgfs, started until the c172p flies (a start that fails in
    FlightGear is tried again, START_RETRIES times), stopped by their pids.
    `channels` panels each get a feed port and an events port; fgfs's log
    is `log_path` (a failed start's is kept beside it, numbered)."""

    def __init__(self, scratch, log_path, channels=1):
        self.scratch = scratch
        self.log_path = log_path
        self.count = channels
        self.channels = []
        self.xvfb = self.fg = self.tel = None
        self.display = None
        self.attempts = 0

    def start(self, same_ports=False):
        """Until the c172p flies; seconds it took. same_ports: the
        channels of the start before (a restart the panels do not see)."""
        started = time.time()
        for attempt in range(1, START_RETRIES + 2):
            self.attempts = attempt
            if not (same_ports and self.channels):
                self.channels = [(free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_DGRAM))
                                 for _ in range(self.count)]
            self.telnet_port = free_port(socket.SOCK_STREAM)
            try:
                self.xvfb, self.display = start_xvfb()
                with open(self.log_path, "w") as log:
                    self.fg = start_fgfs(self.display, self.scratch, log, self.channels, self.telnet_port)
                self.tel = Telnet(self.telnet_port, patience=240, process=self.fg, log_path=self.log_path)
                wait_until_flying(self.tel, self.fg)
                return time.time() - started
            except FlightGearError as e:
                self.stop()
                if attempt > START_RETRIES:
                    raise
                kept = "%s.%d" % (self.log_path, attempt)
                if os.path.exists(self.log_path):
                    os.replace(self.log_path, kept)
                print("flightgear: start %d of %d failed: %s; trying again" % (attempt, START_RETRIES + 1, e))

    def stop(self):
        if self.tel is not None:
            self.tel.close()
            self.tel = None
        stop(self.fg, "fgfs")
        stop(self.xvfb, "Xvfb")
        self.fg = self.xvfb = None


def run_main(name, main):
    """main() with every failure said in one line on stderr (status 1):
    whatever was started is stopped by main's own finally first, also when
    the script is ended by a signal (SIGTERM or SIGINT, even where a shell
    started it in the background with SIGINT ignored)."""
    def interrupted(number, frame):
        raise KeyboardInterrupt
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, interrupted)
    try:
        return main()
    except FlightGearError as e:
        print("%s: %s" % (name, e), file=sys.stderr)
    except KeyboardInterrupt:
        print("%s: interrupted" % name, file=sys.stderr)
    except OSError as e:
        print("%s: %s" % (name, e), file=sys.stderr)
    except Exception as e:  # a fault of the script itself: still one line
        print("%s: %s: %s" % (name, type(e).__name__, e), file=sys.stderr)
    return 1
