#!/usr/bin/python3
"""Reads a running application's window the way a screen reader does, over the accessibility bus.

  accessibility_walk.py env [--screen WxH] [--frame] CMD [ARGS...]
      Starts a virtual X display (1366 x 768 unless --screen says otherwise), a private session
      bus and the accessibility bus on it, and the desktop portal with its GTK file chooser when
      they are installed, with --frame also the window manager openbox, which draws a title bar
      and borders around each window; then runs CMD with DISPLAY, DBUS_SESSION_BUS_ADDRESS,
      QT_QPA_PLATFORM=xcb and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 set; exits with CMD's status.
  accessibility_walk.py walk PID
      Prints, as JSON, every node of PID's accessible tree that is showing: role, name,
      description, states, value (when it has one) and extents in screen coordinates.
  accessibility_walk.py orca LOG
      Inside an environment made by `env`: runs the screen reader Orca with its debug output in LOG,
      written line by line (Orca buffers its log, so a line it spoke could otherwise wait there
      for more); runs until stopped.
  accessibility_walk.py report CMD [ARGS...]
      Inside an environment made by `env`: starts CMD, waits for its window, prints a summary of
      what a screen reader finds on the main screen, and stops CMD.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def find_launcher():
    for path in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"):
        if os.access(path, os.X_OK):
            return path
    sys.exit("accessibility_walk: at-spi-bus-launcher not found (package at-spi2-core)")


def start_environment(folder, screen="1366x768", frame=False):
    """Xvfb, a session bus and the accessibility bus; returns (environment, processes)."""
    processes = []
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen + "x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(xvfb)
    os.close(write_fd)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            sys.exit("accessibility_walk: Xvfb did not start")
        display += chunk
    os.close(read_fd)

    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as out:
        out.write(BUS_CONFIG.format(dir=folder))
    bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--print-address=1",
                            "--nofork", "--nopidfile"], stdout=subprocess.PIPE)
    processes.append(bus)
    address = bus.stdout.readline().decode().strip()

    env = dict(os.environ)
    env.update({
        "DISPLAY": ":" + display.decode().strip(),
        "DBUS_SESSION_BUS_ADDRESS": address,
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "NO_AT_BRIDGE": "0",
    })
    env.pop("WAYLAND_DISPLAY", None)
    launcher = subprocess.Popen([find_launcher(), "--launch-immediately"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(launcher)
    # The accessibility bus is up once the launcher answers for it.
    for _ in range(100):
        probe = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=env, capture_output=True)
        if probe.returncode == 0 and b"unix:" in probe.stdout:
            break
        time.sleep(0.1)
    else:
        sys.exit("accessibility_walk: the accessibility bus did not start")
    processes += start_portal(env, folder)
    if frame:
        processes.append(start_window_manager(env))
    return env, processes


def start_window_manager(env):
    """openbox on the display, once it manages it (it then names itself on the root window)."""
    if not shutil.which("openbox"):
        sys.exit("accessibility_walk: openbox is not installed (scripts/setup installs it)")
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    for _ in range(100):
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                               capture_output=True)
        if b"window id" in probe.stdout:
            return manager
        time.sleep(0.1)
    sys.exit("accessibility_walk: openbox did not start")


def bus_has(env, name):
    probe = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
        env=env, capture_output=True)
    return probe.returncode == 0 and b"boolean true" in probe.stdout


def start_portal(env, folder):
    """The desktop portal with its GTK file chooser on the same display and bus, as a desktop
    session runs them; nothing when they are not installed."""
    portal = "/usr/libexec/xdg-desktop-portal"
    chooser = "/usr/libexec/xdg-desktop-portal-gtk"
    if not (os.access(portal, os.X_OK) and os.access(chooser, os.X_OK)):
        return []
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    # The portal picks its GTK backend for a GNOME session.
    portal_env = dict(env, XDG_CURRENT_DESKTOP="GNOME", XDG_RUNTIME_DIR=runtime,
                      GTK_A11Y="none", NO_AT_BRIDGE="1")
    processes = []
    for program, name in ((chooser, "org.freedesktop.impl.portal.desktop.gtk"),
                          (portal, "org.freedesktop.portal.Desktop")):
        processes.append(subprocess.Popen([program], env=portal_env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        for _ in range(100):
            if bus_has(env, name):
                break
            time.sleep(0.1)
        else:
            sys.exit("accessibility_walk: %s did not start" % program)
    return processes


def stop(processes):
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


def application(pid, timeout=30):
    import pyatspi
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        time.sleep(0.2)
    return None


def walk(pid):
    import pyatspi
    app = application(pid)
    if app is None:
        return None
    nodes = []

    def visit(node, depth):
        if node is None or depth > 60:
            return
        try:
            states = node.getState()
            showing = states.contains(pyatspi.STATE_SHOWING)
            state_names = sorted(pyatspi.stateToString(s) for s in states.getStates())
        except Exception:
            return
        if showing or depth <= 1:
            entry = {
                "role": node.getRoleName(),
                "name": node.name or "",
                "description": node.description or "",
                "states": state_names,
                "depth": depth,
            }
            try:
                value = node.queryValue()
                entry["value"] = value.currentValue
                entry["minimum"] = value.minimumValue
                entry["maximum"] = value.maximumValue
            except Exception:
                pass
            try:
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                entry["extents"] = [box.x, box.y, box.width, box.height]
            except Exception:
                pass
            try:
                text = node.queryText()
                entry["text"] = text.getText(0, -1)
            except Exception:
                pass
            nodes.append(entry)
        if not showing and depth > 1:
            return
        for index in range(node.childCount):
            try:
                visit(node.getChildAtIndex(index), depth + 1)
            except Exception:
                continue

    for index in range(app.childCount):
        visit(app.getChildAtIndex(index), 1)
    return nodes


ACTIONABLE = {"push button", "toggle button", "check box", "radio button", "slider", "dial",
              "menu item", "link", "spin button", "combo box", "entry", "text", "page tab"}


def summary(nodes):
    controls = [n for n in nodes if n["role"] in ACTIONABLE]
    unnamed = [n["role"] for n in controls if not n["name"]]
    names = {}
    for n in controls:
        if n["name"]:
            names[n["name"]] = names.get(n["name"], 0) + 1
    labels = sorted({n["name"] for n in nodes if n["role"] in ("label", "static") and n["name"]})
    dial = [n for n in nodes if n["role"] == "dial"]
    return {
        "nodes": len(nodes),
        "controls": len(controls),
        "unnamed controls": unnamed,
        "shared names": {k: v for k, v in names.items() if v > 1},
        "texts": labels,
        "dial": dial,
        "frames": [n["name"] for n in nodes if n["role"] in ("frame", "window")],
    }


def run_orca(log):
    import builtins
    import runpy
    plain_open = builtins.open

    def line_by_line(file, mode="r", buffering=-1, *args, **kwargs):
        if file == log and "w" in mode:
            buffering = 1
        return plain_open(file, mode, buffering, *args, **kwargs)

    builtins.open = line_by_line
    sys.argv = ["orca", "--replace", "--debug-file=" + log]
    runpy.run_path("/usr/bin/orca", run_name="__main__")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "orca":
        run_orca(sys.argv[2])
        return
    if len(sys.argv) >= 3 and sys.argv[1] == "walk":
        nodes = walk(int(sys.argv[2]))
        if nodes is None:
            sys.exit("accessibility_walk: no accessible application with that process")
        json.dump(nodes, sys.stdout, ensure_ascii=False)
        return
    if len(sys.argv) >= 3 and sys.argv[1] == "report":
        app = subprocess.Popen(sys.argv[2:])
        try:
            time.sleep(12)
            nodes = walk(app.pid)
            json.dump(summary(nodes or []), sys.stdout, ensure_ascii=False, indent=1)
            print()
        finally:
            app.terminate()
            app.wait(10)
        return
    if len(sys.argv) >= 3 and sys.argv[1] == "env":
        command = sys.argv[2:]
        screen, frame = "1366x768", False
        while command and command[0] in ("--screen", "--frame"):
            if command[0] == "--frame":
                frame = True
                command = command[1:]
            else:
                screen = command[1]
                command = command[2:]
        folder = tempfile.mkdtemp(prefix="orvane-a11y.")
        env, processes = start_environment(folder, screen, frame)
        try:
            child = subprocess.Popen(command, env=env)
            signal.signal(signal.SIGTERM, lambda *_: child.terminate())
            status = child.wait()
        finally:
            stop(processes)
            shutil.rmtree(folder, ignore_errors=True)
        sys.exit(status)
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
