#!/usr/bin/env python3
"""The live panel window, for real: panelhost view under Wine on a virtual X
display of its own, driven with synthetic mouse and keyboard events
(xdotool) and photographed (ImageMagick's import).

  1. The example panel playing a scenario; once it has ended, the window's
     panel pixels against the snapshot `run` takes of the same state, and
     against `render` of it.
  2. A click on the autopilot's HDG button: the stand-in's answer lights
     its lamp (again against `run`, with the click in the scenario).
  3. A token typed into its field in the side pane: the airspeed needle
     moves (against `run` with the value set).
  4. A module file swapped on disk while the window runs: the gauge shows
     the new module's picture; a module rewritten keeps its token values;
     a gauge made to fault is greyed, its line on stderr, and the others go
     on.
  5. The shipped recorded flight replayed into the window (--feed replay:):
     the feed goes live and the airspeed gauge follows the climbing speed.
  6. Arranging: gauges dragged, resized by a corner, nudged, an overlap
     shown and refused, undone, saved: the panel file changed in X, Y and
     WIDTH only, and the window's pixels those of `render` of the saved
     file. Then recording: a click, a value typed, what two gauges show
     and a snapshot, written to a new file that `run` plays back with
     every expectation met; its references written, and a changed value
     failing against them with a difference picture.
  7. Every reload outcome (a module file emptied, made a folder, deleted,
     not a module, back) told at once; a module that hangs greyed while
     the other gauge goes on, and the window's exit status 1.
  8. Zoomed to 1.75 the window fits the screen and scrolls; a click after
     scrolling lands on the panel pixel under it; paused, the picture built
     update by update equals one drawn whole.
  9. A headless command running without a display while the window opens
     through build/panelhost: the window still opens whole; without a
     display the window is refused at once.
 10. bench-view for 2 s ends by itself and prints the CPU of each part.

Every process it starts is ended by its pid; every wait has a deadline.
It uses the build's second Wine prefix, made before the tests: a desktop
started by another test without a display cannot show windows.
"""
import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PANEL_W, PANEL_H = 1340, 656
HDG_BUTTON = (534, 59)
SCREEN = (1920, 1080)

started = []  # Popen objects, ended in reverse order


def fail(message):
    raise AssertionError(message)


def descendants(pid):
    """Processes started by pid and by those (a supervised run's child)."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                for child in f.read().split():
                    found += [int(child)] + descendants(int(child))
    except OSError:
        pass
    return found


def stop(proc):
    if proc.poll() is None:
        for pid in [proc.pid] + descendants(proc.pid):
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=5)


def quit_view(rig, proc, status=0):
    """Q closes the window; the run ends by itself, with `status` (1 once a
    gauge faulted)."""
    children = descendants(proc.pid)
    rig.xdo("key", "q")
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        fail("the window did not end within 10 s of Q")
    for pid in children:
        if os.path.exists(f"/proc/{pid}") and open(f"/proc/{pid}/stat").read().split()[2] != "Z":
            fail(f"process {pid} of the view is still there after it ended")
    if proc.returncode != status:
        fail(f"the view ended with status {proc.returncode}, not {status}")


class Lines:
    """A pipe read by a thread into a list of lines."""

    def __init__(self, pipe):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(pipe,), daemon=True).start()

    def _read(self, pipe):
        for raw in iter(pipe.readline, b""):
            with self.lock:
                self.lines.append(raw.decode(errors="replace").rstrip("\r\n"))

    def wait_for(self, text, seconds, proc=None, err=None, since=0):
        """The first line from line `since` on that holds `text`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if proc is not None and proc.poll() is not None:
                time.sleep(0.5)
                fail(f"the view ended with status {proc.returncode} before {text!r}: "
                     f"{err.text() if err else ''}")
            with self.lock:
                for line in self.lines[since:]:
                    if text in line:
                        return line
            time.sleep(0.05)
        fail(f"no line with {text!r} within {seconds} s; got: {self.lines[-10:]}")

    def text(self):
        with self.lock:
            return "\n".join(self.lines)


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(xvfb)
    os.close(write_end)
    number = b""
    end = time.monotonic() + 15
    while not number.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([read_end], [], [], left)[0]:
            fail("Xvfb did not say its display within 15 s")
        chunk = os.read(read_end, 16)
        if not chunk:
            fail("Xvfb ended before saying its display")
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


class Rig:
    def __init__(self, build, source, display, work, prefix):
        self.build, self.source, self.display, self.work = build, source, display, work
        # The window test's own prefix (tools/wine-prefix.sh): its desktop
        # starts here, on this display.
        self.env = dict(os.environ, DISPLAY=display, WINEPREFIX=os.path.join(build, prefix))

    def wine(self, *args, **kw):
        return [os.path.join(self.build, "wine-run"), os.path.join(self.build, "panelhost.exe"), *args]

    def run(self, panel, scenario, modules, out):
        proc = subprocess.run(self.wine("run", wpath(panel), wpath(scenario), "--out", wpath(out), "--modules",
                                        wpath(modules)),
                              env=self.env, capture_output=True, timeout=120)
        if proc.returncode != 0:
            fail(f"run {scenario}: status {proc.returncode}: {proc.stderr.decode(errors='replace')}")

    def view(self, panel, modules, scenario=None, extra=(), cwd=None, command=None, env=None):
        args = ["view", wpath(panel), "--modules", wpath(modules), "--print-places", *extra]
        if scenario:
            args += ["--scenario", wpath(scenario)]
        proc = subprocess.Popen((command or self.wine)(*args), env=env or self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, cwd=cwd)
        started.append(proc)
        out, err = Lines(proc.stdout), Lines(proc.stderr)
        line = out.wait_for("panel at ", 60, proc, err)
        at = line.split("panel at ")[1].split()[0].split(",")
        places = {"panel": (int(at[0]), int(at[1]))}
        # The window by its name (a fresh prefix's first window is another).
        end = time.monotonic() + 30
        while subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "panelhost view"], env=self.env,
                             capture_output=True, timeout=10).returncode != 0:
            if time.monotonic() > end:
                fail("no visible window named panelhost view within 30 s")
            time.sleep(0.2)
        time.sleep(0.3)
        for l in out.text().splitlines():
            if l.startswith("field "):
                token, _, xy = l[len("field "):].partition(" at ")
                x, y = xy.split(",")
                places[token] = (int(x), int(y))
            elif l.startswith("failure "):
                key, _, xy = l[len("failure "):].partition(" at ")
                x, y = xy.split(",")
                places["failure " + key] = (int(x), int(y))
            elif l.startswith("bar "):
                # "bar 0x3D from X0 to X1 at Y": the ends of its travel.
                f = l.split()
                places["bar " + f[1]] = (int(f[3]), int(f[5]), int(f[7]))
        return proc, out, err, places

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=10)

    def click(self, x, y):
        self.xdo("mousemove", str(x), str(y), "click", "1")

    def type_into(self, place, text):
        self.click(*place)
        self.xdo("key", "End", *(["BackSpace"] * 16))
        self.xdo("type", "--delay", "20", text)
        self.xdo("key", "Return")

    def shot(self, name):
        """The screen as rows of RGB bytes."""
        path = os.path.join(self.work, name + ".rgb")
        subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "rgb:" + path],
                       check=True, timeout=30, env=self.env)
        subprocess.run(["import", "-display", self.display, "-window", "root", os.path.join(self.work, name + ".png")],
                       check=True, timeout=30, env=self.env)
        with open(path, "rb") as f:
            return f.read()


def wpath(path):
    return "Z:" + os.path.abspath(path)


def crop(screen, x, y, w, h):
    row = SCREEN[0] * 3
    return b"".join(screen[(y + j) * row + x * 3:(y + j) * row + (x + w) * 3] for j in range(h))


def png_pixels(path, w, h):
    raw = subprocess.run(["stream", "-map", "rgb", "-storage-type", "char", path, "-"], capture_output=True,
                         check=True, timeout=30).stdout
    if len(raw) != w * h * 3:
        fail(f"{path}: {len(raw)} bytes of pixels, expected {w} x {h}")
    return raw


def compare(got, want, what, w):
    """Equal within 2 levels per channel; says where and how far not."""
    worst, count, first = 0, 0, None
    for i, (a, b) in enumerate(zip(got, want)):
        d = abs(a - b)
        if d > 2:
            count += 1
            if first is None:
                first = (i // 3 % w, i // 3 // w)
            worst = max(worst, d)
    if count:
        fail(f"{what}: {count} channel values differ by more than 2 (worst {worst}), first at panel pixel {first}")
    print(f"{what}: panel pixels equal within 2 levels")


def pixel(screen, x, y):
    at = (y * SCREEN[0] + x) * 3
    return tuple(screen[at:at + 3])


def scenario_text(*extra):
    return "\n".join([
        "title Window test",
        "at 0 set 61 = 142",
        "at 0 set 0x8A = 450",
        "at 0 set 0x94 = 9500",
        "at 0 set 0x93 = 7110",
        "at 0 set 643 = 72",
        "at 0 set 31 = 12.4",
        "at 0 set 32 = 142",
        "at 0 set 0x148 = 8190",
        "at 0 set 10 = 1",
        "at 0 set 0x301 = 1",
        "at 0.5 click 488, 354",
        "at 4 snapshot still",
        *extra, ""])


def panel_part(rig, places, screen):
    x, y = places["panel"]
    return crop(screen, x, y, PANEL_W, PANEL_H)


def example_panel(rig, source, modules, work):
    steps_a = scenario_text("end 4")
    steps_b = scenario_text("at 4.5 click %d, %d" % HDG_BUTTON, "at 5.5 snapshot hdg", "end 5.5")
    steps_c = scenario_text("at 4.5 click %d, %d" % HDG_BUTTON, "at 6 set 61 = 250", "at 9 snapshot fast",
                            "end 9")
    refs = {}
    for name, text, snap in [("a", steps_a, "still"), ("b", steps_b, "hdg"), ("c", steps_c, "fast")]:
        sc = os.path.join(work, name + ".scenario")
        with open(sc, "w") as f:
            f.write(text)
        out = os.path.join(work, "run_" + name)
        os.makedirs(out, exist_ok=True)
        rig.run(os.path.join(source, "panels", "turboprop.ini"), sc, modules, out)
        refs[name] = png_pixels(os.path.join(out, snap + ".png"), PANEL_W, PANEL_H)
    # The same state through render: the values set, the DME's mode knob clicked.
    still = os.path.join(work, "render_still.png")
    sets = [a for line in steps_a.splitlines() if line.startswith("at 0 set ")
            for a in ("--set", line[len("at 0 set "):].replace(" = ", "="))]
    proc = subprocess.run(rig.wine("render", wpath(os.path.join(source, "panels", "turboprop.ini")), *sets,
                                   "--click", "488,354", "--modules", wpath(modules), "--out", wpath(still)),
                          env=rig.env, capture_output=True, timeout=120)
    if proc.returncode != 0:
        fail(f"render: status {proc.returncode}: {proc.stderr.decode(errors='replace')}")
    refs["render"] = png_pixels(still, PANEL_W, PANEL_H)
    if refs["a"] == refs["b"] or refs["b"] == refs["c"]:
        fail("the reference pictures do not differ: the click or the token changed nothing in run")

    proc, out, err, places = rig.view(os.path.join(source, "panels", "turboprop.ini"), modules,
                                      os.path.join(work, "a.scenario"))
    out.wait_for("ended", 60)
    time.sleep(1.0)  # needles at rest, a few more updates
    screen = panel_part(rig, places, rig.shot("still"))
    compare(screen, refs["a"], "after the scenario, against run", PANEL_W)
    compare(screen, refs["render"], "after the scenario, against render", PANEL_W)

    px, py = places["panel"]
    rig.click(px + HDG_BUTTON[0], py + HDG_BUTTON[1])
    time.sleep(0.7)
    compare(panel_part(rig, places, rig.shot("hdg")), refs["b"], "after clicking HDG", PANEL_W)

    x0, x1, bar_y = places["bar 0x3D"]
    field_x, field_y = places["0x3D"]

    def bar(screen):
        return crop(screen, x0 - 8, bar_y - 10, x1 - x0 + 16, 20)

    def field_cell(screen):
        return crop(screen, field_x - 30, field_y - 8, 60, 16)

    bar_at_142 = bar(rig.shot("before_typing"))
    rig.type_into(places["0x3D"], "250")
    time.sleep(2.0)  # the needle turns at its slew limit
    screen = rig.shot("fast")
    compare(panel_part(rig, places, screen), refs["c"], "after typing airspeed 250", PANEL_W)
    if bar(screen) == bar_at_142:
        fail("airspeed 250 typed, but its bar in the side pane still shows 142")
    at_250 = field_cell(screen)

    # Typed but left, by Escape or by a click on the panel off every gauge:
    # the token keeps its value and the field shows it again.
    for how, leave in [("Escape", lambda: rig.xdo("key", "Escape")),
                       ("a click on the panel", lambda: rig.click(px + 5, py + 5))]:
        rig.click(*places["0x3D"])
        rig.xdo("type", "--delay", "20", "90")
        leave()
        time.sleep(1.5)
        screen = rig.shot("left")
        compare(panel_part(rig, places, screen), refs["c"], f"airspeed 90 typed, left by {how}", PANEL_W)
        if field_cell(screen) != at_250:
            fail(f"airspeed 90 typed and left by {how}: the field does not show 250 again")

    # A drag along the bar past its end: the token at its high, as a slider set it.
    settled = panel_part(rig, places, screen)
    drag(rig, (x0 + (x1 - x0) // 2, bar_y), (x1 + 20, bar_y))
    time.sleep(1.5)
    screen = rig.shot("dragged")
    if panel_part(rig, places, screen) == settled:
        fail("a drag along the airspeed bar did not move its needle")
    if field_cell(screen) == at_250:
        fail("a drag along the airspeed bar: its field still shows 250")
    # The bar taken, the keys move it as a slider's: Home to its low.
    rig.xdo("key", "Home")
    time.sleep(1.5)
    home = rig.shot("home")
    if panel_part(rig, places, home) == panel_part(rig, places, screen) or field_cell(home) == field_cell(screen):
        fail("Home after a drag on the airspeed bar moved neither its needle nor its value")
    print("side pane: typing moves the row's thumb, Escape and leaving the field keep the value, a drag and a key set it")
    if proc.poll() is not None:
        fail(f"the window ended with status {proc.returncode}: {err.text()}")
    quit_view(rig, proc)


def fixture_and_fuel_flow(build, modules, work, name):
    """A folder of the fixture module and the fuel flow module, and a panel
    of one gauge each; the fixture's background is red."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    shutil.copy(os.path.join(build, "fixtures", "fx_good.gau"), os.path.join(folder, "fixture.gau"))
    shutil.copy(os.path.join(modules, "corvane.gau"), os.path.join(folder, "corvane.gau"))
    panel = os.path.join(folder, name + ".ini")
    with open(panel, "w") as f:
        f.write("[panel]\nsize=400,300\nbackground_color=44,47,51\n"
                "gauge00=fixture!fixture, 10, 10, 64\n"
                "gauge01=corvane!Tolvar Zemk Fuel Flow 1, 100, 10, 255\n")
    return folder, panel


def greyed_while_others_go_on(rig, proc, err, places, fixture_at, fuel_gauge, mode, says):
    """The fixture's mode variable set to `mode`: its gauge greyed within 15 s,
    the fuel flow gauge still following its token, the window up until Q and
    then ending with status 1, its line on stderr saying `says`."""
    before = fuel_gauge(rig.shot("before_" + mode))
    rig.type_into(places["0x502"], mode)
    end = time.monotonic() + 15
    while True:
        r, g, b = pixel(rig.shot("fault_" + mode), *fixture_at)
        if r == g == b:
            break
        if time.monotonic() > end:
            fail(f"mode {mode}: the gauge is not greyed 15 s on: {(r, g, b)}")
        time.sleep(0.1)
    rig.type_into(places["0x8A"], "1500")
    time.sleep(1.5)
    if fuel_gauge(rig.shot("after_" + mode)) == before:
        fail(f"mode {mode}: after the fault the fuel flow gauge no longer moves")
    if proc.poll() is not None:
        fail(f"mode {mode}: the window ended after the fault: {err.text()}")
    quit_view(rig, proc, 1)
    # A supervised run passes its stderr on as it ends.
    line = err.wait_for("fixture.gau", 5)
    if says not in line:
        fail(f"mode {mode}: the fault's line does not say {says!r}: {line}")
    return line


def reload_panel(rig, build, modules, work):
    folder, panel = fixture_and_fuel_flow(build, modules, work, "swap")
    fixtures = os.path.join(build, "fixtures")
    proc, out, err, places = rig.view(panel, folder)
    px, py = places["panel"]
    fixture_at = (px + 10 + 60, py + 10 + 3)  # the background alone

    def fuel_gauge(screen):
        return crop(screen, px + 100, py + 10, 255, 255)

    def wait_for_colour(want, what):
        start = time.monotonic()
        while time.monotonic() - start < 10:
            got = pixel(rig.shot("swap"), *fixture_at)
            if all(abs(a - b) <= 2 for a, b in zip(got, want)):
                return time.monotonic() - start
            time.sleep(0.1)
        fail(f"{what}: the fixture gauge shows {got}, not {want}, 10 s on")

    def at_rest(name, what):
        # A needle turns a bounded angle per update: its picture once it rests.
        end = time.monotonic() + 10
        last = fuel_gauge(rig.shot(name))
        while time.monotonic() < end:
            time.sleep(0.4)
            now = fuel_gauge(rig.shot(name))
            if now == last:
                return now
            last = now
        fail(f"{what}: the fuel flow needle still moves 10 s on")

    wait_for_colour((0xC8, 0x1E, 0x1E), "before the swap")
    at_zero = fuel_gauge(rig.shot("fuel0"))
    rig.type_into(places["0x8A"], "900")
    at_900 = at_rest("fuel900", "typed 900")
    if at_900 == at_zero:
        fail("typing fuel flow 900 did not move the fuel flow needle")

    # Another module's file in place of the fixture's: its picture, green.
    shutil.copy(os.path.join(fixtures, "fx_green.gau"), os.path.join(folder, "fixture.gau"))
    took = wait_for_colour((0x1E, 0xC8, 0x1E), "after the swap")
    print(f"swapped module file shown {took:.2f} s after the copy (screenshots included)")
    out.wait_for("reloaded", 10)

    # The fuel flow module written anew: reloaded, its token still 900.
    with open(os.path.join(folder, "corvane.gau"), "r+b") as f:
        data = f.read()
        f.seek(0)
        f.write(data)
    os.utime(os.path.join(folder, "corvane.gau"), (time.time() + 5, time.time() + 5))
    out.wait_for("corvane.gau", 10)
    if at_rest("fuel_reloaded", "reloaded") != at_900:
        fail("the reloaded fuel flow gauge does not show what it showed before (token value kept?)")
    print("reloaded fuel flow gauge shows the same needle: its token kept")

    # The fixture made to crash in its needle callback: greyed, one line on
    # stderr, the window up and the fuel flow gauge still going.
    line = greyed_while_others_go_on(rig, proc, err, places, fixture_at, fuel_gauge, "1", "crashed")
    print("faulted gauge greyed (" + line + "), the others went on")


AIRSPEED_GAUGE = (16, 16, 302, 302)  # fallowby on the example panel


def failed_expectation(rig, source, modules, work):
    """A scenario whose expectation fails: the window's status is run's, 1."""
    sc = os.path.join(work, "failing.scenario")
    with open(sc, "w") as f:
        f.write(scenario_text("at 4.5 expect airspeed_kt = 99", "end 5"))
    proc, out, err, places = rig.view(os.path.join(source, "panels", "turboprop.ini"), modules, sc)
    out.wait_for("ended", 60, proc, err)
    quit_view(rig, proc, status=1)
    time.sleep(0.2)
    if "airspeed_kt" not in err.text():
        fail(f"the failed expectation is not on stderr: {err.text()!r}")
    print("failed expectation: the window ends with status 1, the line on stderr")


def replayed_flight(rig, source, modules):
    """The recording climbs from 64 to 95 kt in its first 9 s: once the feed
    is live the airspeed needle and readout must move with it."""
    recording = os.path.join(source, "tests", "data", "c172p_flight.rec")
    mapping = os.path.join(source, "feeds", "c172p.map")
    proc, out, err, places = rig.view(os.path.join(source, "panels", "turboprop.ini"), modules,
                                      extra=["--feed", "replay:" + wpath(recording), "--mapping", wpath(mapping)])
    out.wait_for("feed live", 30, proc, err)
    px, py = places["panel"]
    x, y, w, h = AIRSPEED_GAUGE
    time.sleep(1.0)
    before = crop(rig.shot("replay1"), px + x, py + y, w, h)
    time.sleep(2.0)
    after = crop(rig.shot("replay2"), px + x, py + y, w, h)
    if before == after:
        fail("the replayed flight is live but the airspeed gauge did not move in 2 s")
    if "feed stopped" in out.text():
        fail(f"the feed stopped in the middle of the recording: {out.text()}")
    print("replayed flight: feed live, the airspeed gauge follows it")
    quit_view(rig, proc)


DESIGN_PANEL = """; a designer's panel
[panel]
size=700,400   ; pixels
background_color=44,47,51
gauge00=fallowby!fallowby, 10, 10, 200  ; airspeed
# the autopilot at its own size
gauge01=elsmere!kestle, 250, 10, natural
gauge02=hasketon!hasketon, 10, 250, 60
"""
DESIGN_W, DESIGN_H = 700, 400


def drag(rig, start, end, steps=8):
    """A press, moves in steps (each a motion event), a release."""
    rig.xdo("mousemove", str(start[0]), str(start[1]))
    time.sleep(0.1)
    rig.xdo("mousedown", "1")
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        rig.xdo("mousemove", str(x), str(y))
        time.sleep(0.05)
    rig.xdo("mouseup", "1")
    time.sleep(0.3)


def wait_for_file(path, want, seconds, what):
    end = time.monotonic() + seconds
    got = None
    while time.monotonic() < end:
        with open(path) as f:
            got = f.read()
        if got == want:
            return
        time.sleep(0.1)
    fail(f"{what}: the panel file is not as expected {seconds} s on:\n{got}")


def run_status(rig, *args):
    proc = subprocess.run(rig.wine("run", *args), env=rig.env, capture_output=True, timeout=120)
    return proc.returncode, proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace")


def workbench(rig, modules, work):
    folder = os.path.join(work, "design")
    os.makedirs(folder)
    panel = os.path.join(folder, "design.ini")
    with open(panel, "w") as f:
        f.write(DESIGN_PANEL)
    proc, out, err, places = rig.view(panel, modules, cwd=folder)
    px, py = places["panel"]

    rig.xdo("key", "m")
    time.sleep(0.3)
    # The NAV/GPS switch 100 pixels right (its left edge lands on the
    # airspeed gauge's centre), two nudges right, one undone.
    drag(rig, (px + 40, py + 310), (px + 140, py + 310))
    rig.xdo("key", "Right", "Right", "u")
    # The airspeed gauge's corner 20 pixels out: 220 wide.
    drag(rig, (px + 208, py + 208), (px + 228, py + 228))
    # The autopilot over the airspeed gauge: shown red, and not saved.
    drag(rig, (px + 450, py + 80), (px + 400, py + 80))
    screen = rig.shot("overlap")
    red = sum(1 for y in range(py, py + DESIGN_H, 2) for x in range(px, px + DESIGN_W, 2)
              if pixel(screen, x, y)[0] > 200 and pixel(screen, x, y)[1] < 90 and pixel(screen, x, y)[2] < 90)
    if red < 20:
        fail(f"an overlap is not shown in red while arranging ({red} red pixels)")
    rig.xdo("key", "w")
    time.sleep(0.5)
    with open(panel) as f:
        if f.read() != DESIGN_PANEL:
            fail("a layout with an overlap was written into the panel file")
    # Undone; the autopilot taken without a move and nudged down: its
    # line keeps `natural`.
    rig.xdo("key", "u")
    rig.click(px + 450, py + 80)
    rig.xdo("key", "Down", "w")
    saved = DESIGN_PANEL.replace("10, 10, 200  ;", "10, 10, 220  ;").replace(
        "hasketon, 10, 250, 60", "hasketon, 111, 250, 60").replace("kestle, 250, 10, natural", "kestle, 250, 11, natural")
    wait_for_file(panel, saved, 5, "after arranging and W")
    print("arranged and saved: only X, Y and WIDTH changed in the panel file")
    rig.xdo("key", "m")
    time.sleep(1.0)
    still = os.path.join(work, "design_render.png")
    r = subprocess.run(rig.wine("render", wpath(panel), "--modules", wpath(modules), "--out", wpath(still)),
                       env=rig.env, capture_output=True, timeout=120)
    if r.returncode != 0:
        fail(f"render of the saved panel: {r.stderr.decode(errors='replace')}")
    compare(crop(rig.shot("arranged"), px, py, DESIGN_W, DESIGN_H), png_pixels(still, DESIGN_W, DESIGN_H),
            "the arranged window against render of the saved file", DESIGN_W)

    # Recording: from the start, a click on HDG, the airspeed dragged and
    # typed, the autopilot's lamps failed, what the airspeed gauge and the
    # autopilot show, a snapshot.
    rig.xdo("key", "t")
    time.sleep(0.5)
    rig.click(px + 250 + 194, py + 10 + 43)
    time.sleep(0.5)
    x0, x1, bar_y = places["bar 0x3D"]
    drag(rig, (x0, bar_y), (x1 + 20, bar_y))
    time.sleep(0.5)
    rig.type_into(places["0x3D"], "142")
    rig.click(*places["failure 0x1"])
    time.sleep(1.5)
    for at in [(px + 120, py + 120), (px + 450, py + 80)]:
        rig.xdo("mousemove", str(at[0]), str(at[1]))
        time.sleep(0.2)
        rig.xdo("key", "x")
        time.sleep(0.2)
    rig.xdo("key", "p")
    time.sleep(0.3)
    rig.xdo("key", "t")
    line = out.wait_for("recording written to ", 10, proc, err)
    recorded = os.path.join(folder, line.split("recording written to ")[1].strip())
    with open(recorded) as f:
        text = f.read()
    for want in ("click elsmere hdg_button", "set airspeed_kt = 330", "set airspeed_kt = 142", "fail instrument_failure",
                 "expect text fallowby", "expect image elsmere",
                 "snapshot shot1"):
        if want not in text:
            fail(f"the recording lacks {want!r}:\n{text}")
    shot = os.path.join(folder, "snapshot-1.png")
    if not os.path.exists(shot):
        fail("P saved no snapshot-1.png")
    png_pixels(shot, DESIGN_W, DESIGN_H)
    quit_view(rig, proc)
    status, stdout, stderr = run_status(rig, wpath(panel), wpath(recorded), "--out", wpath(os.path.join(work, "rec")),
                                        "--modules", wpath(modules))
    met = re.search(r"(\d+) of (\d+) expectations met", stdout)
    if status != 0 or not met or met.group(1) != met.group(2) or int(met.group(2)) < 5:
        fail(f"the recording played back with run: status {status}: {stdout} {stderr}\n{text}")
    print(f"recorded in the window, played back by run: {met.group(0)}")

    # Its pictures as references, then a faster airspeed against them.
    refs = os.path.join(work, "refs")
    status, stdout, stderr = run_status(rig, wpath(panel), wpath(recorded), "--out", wpath(os.path.join(work, "rec")),
                                        "--modules", wpath(modules), "--write-references", wpath(refs))
    if status != 0 or not os.path.exists(os.path.join(refs, "shot1.png")):
        fail(f"references not written: status {status}: {stderr}")
    changed = recorded + ".changed.scenario"
    with open(changed, "w") as f:
        f.write(text.replace("set airspeed_kt = 142", "set airspeed_kt = 150"))
    status, stdout, stderr = run_status(rig, wpath(panel), wpath(changed), "--out", wpath(os.path.join(work, "cmp")),
                                        "--modules", wpath(modules), "--compare", wpath(refs))
    if status != 1 or "like shot1.png" not in stderr or not os.path.exists(os.path.join(work, "cmp", "shot1.diff.png")):
        fail(f"a changed airspeed against the references: status {status}: {stderr}")
    print("a reference mismatch fails with its difference picture")

def view_line(out, after=0):
    """The last "panel at X,Y zoom Z scroll SX,SY pane W x H" line past the
    first `after` lines, as numbers."""
    with out.lock:
        lines = [l for l in out.lines[after:] if l.startswith("panel at ")]
    if not lines:
        return None
    f = lines[-1].replace(",", " ").split()
    return {"x": int(f[2]), "y": int(f[3]), "zoom": float(f[5]), "sx": int(f[7]), "sy": int(f[8]),
            "w": int(f[10]), "h": int(f[12])}


def wait_view(out, want, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        v = view_line(out)
        if v and want(v):
            return v
        time.sleep(0.05)
    fail(f"{what}: not within {seconds} s; last: {view_line(out)}")


def reload_outcomes_and_hang(rig, build, modules, work):
    folder, panel = fixture_and_fuel_flow(build, modules, work, "outcomes")
    fixtures = os.path.join(build, "fixtures")
    module = os.path.join(folder, "fixture.gau")
    proc, out, err, places = rig.view(panel, folder)
    px, py = places["panel"]
    fixture_at = (px + 10 + 60, py + 10 + 3)
    red = (0xC8, 0x1E, 0x1E)

    def told(text):
        line = out.wait_for(text, 10, proc, err, since=len(out.lines))
        got = pixel(rig.shot("outcome"), *fixture_at)
        if any(abs(a - b) > 2 for a, b in zip(got, red)):
            fail(f"after {text!r} the fixture gauge shows {got}, not its old module's red")
        return line

    with open(module, "wb"):
        pass
    told("fixture.gau failed: the file is empty")
    os.remove(module)
    os.mkdir(module)
    told("fixture.gau failed: the file is a folder")
    os.rmdir(module)
    told("fixture.gau failed: the file is missing")
    with open(module, "w") as f:
        f.write("this is a text file, not a module\n")
    told("fixture.gau failed: ")
    since = len(out.lines)
    shutil.copy(os.path.join(fixtures, "fx_good.gau"), module)
    out.wait_for("reloaded", 10, proc, err, since=since)
    print("reload outcomes told at once, the old module going on: empty, folder, missing, not a module, back")

    # R with a panel file that no longer reads: the last good panel goes on.
    with open(panel) as f:
        good = f.read()
    with open(panel, "w") as f:
        f.write(good.replace("size=400,300", "size=four hundred"))
    # Without a window manager the X server gives keys to the window under
    # the pointer: the pointer onto the panel, off every gauge.
    rig.click(px + 300, py + 250)
    rig.xdo("key", "r")
    time.sleep(1.5)
    if proc.poll() is not None:
        fail(f"R with a bad panel file ended the window: {err.text()}")
    got = pixel(rig.shot("bad_panel"), *fixture_at)
    if any(abs(a - b) > 2 for a, b in zip(got, red)):
        fail(f"after R with a bad panel file the fixture gauge shows {got}, not the last good panel")
    with open(panel, "w") as f:
        f.write(good)

    # The fixture's update loops for ever: broken off, its gauge greyed,
    # the fuel flow gauge still moving.
    line = greyed_while_others_go_on(rig, proc, err, places, fixture_at,
                                     lambda screen: crop(screen, px + 100, py + 10, 255, 255), "22",
                                     "update_routine: did not return within")
    if "outcomes.ini:2:" not in err.text():
        fail(f"the bad panel file's error is not on stderr: {err.text()}")
    print("hanging gauge greyed (" + line + "), the other went on, exit status 1")


def zoom_and_scroll(rig, source, modules):
    proc, out, err, places = rig.view(os.path.join(source, "panels", "turboprop.ini"), modules,
                                      os.path.join(source, "scenarios", "approach.scenario"))
    for _ in range(3):
        rig.xdo("key", "KP_Add")
    v = wait_view(out, lambda v: v["zoom"] == 1.75, 10, "zoom 1.75 after three steps up")
    geometry = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "panelhost view",
                               "getwindowgeometry", "--shell"], env=rig.env, capture_output=True, text=True,
                              timeout=10).stdout
    size = dict(l.split("=") for l in geometry.split() if "=" in l)
    if int(size["WIDTH"]) > SCREEN[0] or int(size["HEIGHT"]) > SCREEN[1]:
        fail(f"the zoomed window is {size['WIDTH']} x {size['HEIGHT']}, beyond the screen")
    if v["w"] >= 2345 or v["w"] < 1000:
        fail(f"at 1.75 the pane is {v['w']} wide: the window did not grow to the screen and scroll")
    print(f"zoom 1.75: window {size['WIDTH']} x {size['HEIGHT']}, pane {v['w']} x {v['h']}, scroll bars beyond")

    time.sleep(3.0)  # every needle moving at this zoom
    rig.xdo("key", "space")
    time.sleep(0.5)
    x, y, w, h = v["x"], v["y"], v["w"], v["h"]
    built = crop(rig.shot("built"), x, y, w, h)
    rig.xdo("key", "KP_Subtract")
    wait_view(out, lambda v: v["zoom"] == 1.5, 10, "zoom 1.5")
    rig.xdo("key", "KP_Add")
    wait_view(out, lambda v: v["zoom"] == 1.75, 10, "zoom 1.75 again")
    time.sleep(0.5)
    compare(crop(rig.shot("whole"), x, y, w, h), built, "paused at 1.75: update by update against drawn whole", w)

    # Down a page, right two lines; then a click on the DME's mode knob.
    rig.click(x + w + 8, y + h - 30)
    wait_view(out, lambda v: v["sy"] > 0, 10, "a page down")
    for _ in range(2):
        rig.click(x + w - 8, y + h + 8)
    v = wait_view(out, lambda v: v["sx"] == 40, 10, "two lines right")
    knob = (488, 354)
    cx = x + int((knob[0] + 0.5) * 1.75) - v["sx"]
    cy = y + int((knob[1] + 0.5) * 1.75) - v["sy"]
    rig.click(cx, cy)
    line = out.wait_for("click at panel", 10, proc, err)
    if line != f"click at panel {knob[0]},{knob[1]}":
        fail(f"a click at the knob's place scrolled {v['sx']},{v['sy']} at 1.75 landed on {line}")
    print(f"click after zoom 1.75 and scroll {v['sx']},{v['sy']}: {line}")
    quit_view(rig, proc)


def two_commands_at_once(rig, source, modules, work):
    launcher = os.path.join(rig.build, "panelhost")
    headless_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    refused = subprocess.run([launcher, "view", os.path.join(source, "panels", "turboprop.ini")], env=headless_env,
                             capture_output=True, text=True, timeout=30)
    if refused.returncode != 1 or "no display" not in refused.stderr:
        fail(f"view without a display: status {refused.returncode}, {refused.stderr!r}")
    out_dir = os.path.join(work, "headless")
    os.makedirs(out_dir)
    headless = subprocess.Popen([launcher, "run", os.path.join(source, "panels", "turboprop.ini"),
                                 os.path.join(source, "scenarios", "approach.scenario"), "--out", out_dir],
                                env=headless_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)
    started.append(headless)
    time.sleep(1.0)
    view_env = {k: v for k, v in rig.env.items() if k != "WINEPREFIX"}
    proc, out, err, places = rig.view(os.path.join(source, "panels", "turboprop.ini"), modules,
                                      command=lambda *args: [launcher, *args], env=view_env)
    v = view_line(out)
    if v["w"] < PANEL_W or v["h"] < PANEL_H:
        fail(f"with a headless command running the window's pane is {v['w']} x {v['h']}, not the whole panel")
    if headless.poll() is None:
        print("a headless command still running as the window opened")
    print(f"window opened whole beside a headless command: pane {v['w']} x {v['h']}")
    quit_view(rig, proc)
    try:
        headless.wait(timeout=60)
    except subprocess.TimeoutExpired:
        fail("the headless run did not end within 60 s")
    if headless.returncode != 0:
        fail(f"the headless run ended with status {headless.returncode}")


def bench_view(rig, source, modules):
    """bench-view over 2 s ends by itself and prints each part of the CPU."""
    proc = subprocess.run(rig.wine("bench-view", wpath(os.path.join(source, "panels", "turboprop.ini")),
                                   "--modules", wpath(modules), "--seconds", "2"),
                          env=rig.env, capture_output=True, text=True, timeout=60)
    if proc.returncode != 0:
        fail(f"bench-view: status {proc.returncode}: {proc.stderr}")
    line = next((l for l in proc.stdout.splitlines() if l.startswith("CPU, ")), None)
    if not line:
        fail(f"bench-view printed no CPU line: {proc.stdout}")
    for part in ("the window's process", "supervising parent", "wineserver", "in all", "X server"):
        if part not in line:
            fail(f"bench-view's CPU line lacks {part!r}: {line}")
    print("bench-view: " + line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    # The two halves run at once, each on a display and prefix of its own;
    # the first keeps the launcher's prefix, which two_commands_at_once uses.
    ap.add_argument("--part", choices=("all", "1", "2"), default="all")
    a = ap.parse_args()
    prefix = "wineprefix-view2" if a.part == "2" else "wineprefix-view"
    modules = os.path.join(a.build, "modules")
    signal.signal(signal.SIGALRM, lambda *_: fail("the window test ran out of its 280 s"))
    signal.alarm(280)
    work = tempfile.mkdtemp(prefix="view_test_", dir=os.path.join(a.build, "tests"))
    rig = None
    try:
        display = start_display()
        rig = Rig(a.build, a.source, display, work, prefix)
        if a.part in ("all", "1"):
            example_panel(rig, a.source, modules, work)
            reload_panel(rig, a.build, modules, work)
            replayed_flight(rig, a.source, modules)
            failed_expectation(rig, a.source, modules, work)
            two_commands_at_once(rig, a.source, modules, work)
        if a.part in ("all", "2"):
            workbench(rig, modules, work)
            reload_outcomes_and_hang(rig, a.build, modules, work)
            zoom_and_scroll(rig, a.source, modules)
            bench_view(rig, a.source, modules)
    except AssertionError as e:
        print(f"view_test: {e} (pictures in {work})", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
        for proc in reversed(started):
            stop(proc)
        if rig:
            # The prefix's wineserver and desktop, started by this test's programs.
            subprocess.run(["wineserver", "-k"], env=rig.env, timeout=30)
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
