#!/usr/bin/env python3
"""Photographs panelhost view for the README: the example panel playing the
approach scenario with the mouse areas shown, on a virtual X display of its
own, cropped to the window and written to docs/pictures/view.png.

    python3 tools/view-picture.py [BUILD_DIR]     (default: build)

Needs the build (./build.sh) and Xvfb, xdotool and ImageMagick, which
tools/install-deps.sh installs. Ends every process it starts by its pid.
"""
import os
import select
import subprocess
import sys
import time

SECONDS_IN = 24.0  # into the approach: autopilot on, DME in MIN, GPS


def main():
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(source, "build"))
    read_end, write_end = os.pipe()
    started = []
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(xvfb)
    os.close(write_end)
    env = dict(os.environ, WINEPREFIX=os.path.join(build, "wineprefix-view"))
    try:
        number = b""
        end = time.monotonic() + 15
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], max(0.0, end - time.monotonic()))[0]:
                raise SystemExit("view-picture: Xvfb did not start")
            number += os.read(read_end, 16)
        env["DISPLAY"] = ":" + number.decode().strip()
        z = lambda p: "Z:" + p
        view = subprocess.Popen([os.path.join(build, "wine-run"), os.path.join(build, "panelhost.exe"), "view",
                                 z(os.path.join(source, "panels", "turboprop.ini")), "--modules",
                                 z(os.path.join(build, "modules")), "--scenario",
                                 z(os.path.join(source, "scenarios", "approach.scenario"))],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(view)
        window = None
        end = time.monotonic() + 60
        while window is None and time.monotonic() < end:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "panelhost view"], env=env,
                                   capture_output=True, text=True, timeout=10)
            window = found.stdout.split()[0] if found.returncode == 0 else None
            time.sleep(0.2)
        if window is None:
            raise SystemExit("view-picture: no window")
        time.sleep(SECONDS_IN)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True,
                                  text=True, check=True, timeout=10).stdout
        g = dict(line.split("=") for line in geometry.split())
        # Over the DME's mode knob: the hand, its action in the status line;
        # then the areas overlay.
        subprocess.run(["xdotool", "mousemove", str(int(g["X"]) + 488), str(int(g["Y"]) + 354)], env=env,
                       check=True, timeout=10)
        subprocess.run(["xdotool", "key", "a"], env=env, check=True, timeout=10)
        time.sleep(0.5)
        out = os.path.join(source, "docs", "pictures", "view.png")
        subprocess.run(["import", "-window", "root", "-crop", f"{g['WIDTH']}x{g['HEIGHT']}+{g['X']}+{g['Y']}",
                        "+repage", out], env=env, check=True, timeout=30)
        subprocess.run(["xdotool", "key", "q"], env=env, timeout=10)
        view.wait(timeout=10)
        print(out)
    finally:
        for proc in reversed(started):
            if proc.poll() is None:
                proc.terminate()
                proc.wait(timeout=10)
        subprocess.run(["wineserver", "-k"], env=env, timeout=30)


if __name__ == "__main__":
    main()
