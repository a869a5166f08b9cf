#!/usr/bin/python3
"""The real binary on a virtual X display, ended as a desktop session or a terminal ends it.

  session_end.py WALKER ORVANE DESKTOP_ENTRY

Runs inside `WALKER env` (tests/ui/screens/accessibility_walk.py: Xvfb, a private session bus and
the accessibility bus). Checks that the window's X11 class is the desktop entry's StartupWMClass,
then, for SIGTERM, SIGINT and SIGHUP in turn: a minute is being previewed on the dial (the mouse
button held down on it, as a listener dragging the hand), the signal arrives, and Orvane ends
with status 0 having saved that minute.
"""
import json
import math
import os
import signal
import subprocess
import sys
import tempfile
import time

WALKER, ORVANE, ENTRY = sys.argv[1:4]
DIAL = "ソルネの24時間時計"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def xdotool(*arguments, timeout=30):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True,
                          timeout=timeout).stdout.strip()


def dial_of(pid):
    """The dial as the accessibility bus shows it, or None."""
    walk = subprocess.run([sys.executable, WALKER, "walk", str(pid)], capture_output=True,
                          text=True, timeout=120)
    if walk.returncode != 0:
        print(walk.stderr, flush=True)
        return None
    for node in json.loads(walk.stdout):
        if node.get("role") == "dial" and node.get("name") == DIAL:
            return node
    return None


def minute_of(node):
    """The minute the dial shows: its description is the time, "07:05"."""
    try:
        hours, minutes = node["description"].split(":")
        return int(hours) * 60 + int(minutes)
    except (KeyError, TypeError, ValueError):
        return None


def saved_minute(home):
    try:
        with open(os.path.join(home, "data/Ebrinworks/Velorin/playlists.json")) as f:
            return json.load(f).get("clock", {}).get("minute")
    except (OSError, ValueError):
        return None


def entry_value(key):
    with open(ENTRY) as f:
        for line in f:
            if line.startswith(key + "="):
                return line.strip().split("=", 1)[1]
    return None


def launch(home):
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "DBUS_SYSTEM_BUS_ADDRESS": "disabled:",
        "QT_QPA_PLATFORM": "xcb",
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return subprocess.Popen([ORVANE], env=env)


def main_window(pid):
    found = xdotool("search", "--sync", "--onlyvisible", "--pid", str(pid), timeout=60)
    return found.splitlines()[0] if found else None


def end_with(number, check_class):
    name = signal.Signals(number).name
    with tempfile.TemporaryDirectory(prefix="orvane-session.") as home:
        orvane = launch(home)
        try:
            window = main_window(orvane.pid)
            if not check(window, "%s: no window appeared" % name):
                return
            if check_class:
                wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"],
                                          capture_output=True, text=True).stdout
                # WM_CLASS(STRING) = "instance", "Class"
                parts = [p.strip().strip('"') for p in wm_class.split("=", 1)[-1].split(",")]
                print("WM_CLASS:", parts, "StartupWMClass:", entry_value("StartupWMClass"),
                      flush=True)
                check(len(parts) == 2 and parts[1] == entry_value("StartupWMClass"),
                      "the window's class %s is not the entry's StartupWMClass" % parts)

            dial = dial_of(orvane.pid)
            if not check(dial and "extents" in dial, "%s: the dial is not on the screen" % name):
                return
            x, y, w, h = dial["extents"]
            before = minute_of(dial)
            cx, cy, r = x + w / 2, y + h / 2, min(w, h) / 3

            def at(minute):
                # The dial's midnight is at the bottom and noon at the top, clockwise.
                phi = (minute - 720) * math.pi / 720
                return str(round(cx + r * math.sin(phi))), str(round(cy - r * math.cos(phi)))

            # Down a quarter round from the minute shown, then dragged on to the opposite one;
            # the button stays down.
            start = (before or 0) + 360
            xdotool("mousemove", "--sync", *at(start))
            xdotool("mousedown", "1")
            for step in range(1, 7):
                xdotool("mousemove", "--sync", *at(start + 60 * step))
                time.sleep(0.1)
            previewed = None
            deadline = time.time() + 30
            while time.time() < deadline:
                shown = dial_of(orvane.pid)
                previewed = minute_of(shown) if shown else None
                if previewed is not None and previewed != before:
                    break
                time.sleep(0.5)
            print("%s: dial %s -> previewed %s, saved before the signal: %s"
                  % (name, before, previewed, saved_minute(home)), flush=True)
            if not check(previewed is not None and previewed != before,
                         "%s: the drag previewed no minute" % name):
                return
            check(saved_minute(home) != previewed, "%s: the preview was saved already" % name)

            orvane.send_signal(number)
            try:
                status = orvane.wait(60)
            except subprocess.TimeoutExpired:
                status = None
            print("%s: exit status %s, saved minute %s" % (name, status, saved_minute(home)),
                  flush=True)
            check(status == 0, "%s: exit status %s, not 0" % (name, status))
            check(saved_minute(home) == previewed,
                  "%s: saved minute %s, not the previewed %s"
                  % (name, saved_minute(home), previewed))
        finally:
            xdotool("mouseup", "1")
            if orvane.poll() is None:
                orvane.kill()
                orvane.wait()


def main():
    for index, number in enumerate((signal.SIGTERM, signal.SIGINT, signal.SIGHUP)):
        end_with(number, check_class=index == 0)
    if failures:
        sys.exit("%d failure(s): %s" % (len(failures), "; ".join(failures)))
    print("all passed")


if __name__ == "__main__":
    main()
