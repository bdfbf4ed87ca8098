#!/usr/bin/env python3
"""Watches the window program while its segment window upgrades: presses Return in the
segment window, then until the window's picture has stood still for --settle seconds samples
the segment window's picture (xwd, as fast as it comes) and, --first-probe seconds after
Return and then every --probe-every seconds, presses Alt+T in the main window and times how
long its menu takes to appear (then Escape).
Prints one JSON document: the run's wall time to its last change, the program's CPU time over
it (user and system, from /proc), the key waits (idle before the run, then during it), and
the stretches the picture stood still, each with its start on the wall clock (the rows' state
on the screen is at most that old while the devices are written).

    window_probe.py --pid PID --main WIN --segment WIN [--settle S] [--probe-every S]
                    [--first-probe S]

DISPLAY names the display; xdotool and xwd must be there. Uses no window manager: focus is
set directly, so no window is raised over the segment window. The pointer is moved to the
screen's last corner first, away from the rows' tooltips.
"""
import argparse
import hashlib
import json
import os
import subprocess
import time

p = argparse.ArgumentParser()
p.add_argument("--pid", type=int, required=True)
p.add_argument("--main", required=True)
p.add_argument("--segment", required=True)
p.add_argument("--settle", type=float, default=4.0)
p.add_argument("--probe-every", type=float, default=1.0)
# The first press lands among the sessions' starts, which take a third of a second or more.
p.add_argument("--first-probe", type=float, default=0.2)
p.add_argument("--timeout", type=float, default=300.0)
a = p.parse_args()
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds():
    with open(f"/proc/{a.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


def picture():
    out = subprocess.run(["xwd", "-id", a.segment, "-silent"], capture_output=True).stdout
    return hashlib.md5(out).hexdigest()


def visible_windows():
    return len(xdotool("search", "--onlyvisible", "--class", "quorvel").split())


def key_wait():
    """Alt+T to the main window: seconds until its menu shows, or None when it never did."""
    before = visible_windows()
    xdotool("windowfocus", a.main)
    start = time.monotonic()
    xdotool("key", "alt+t")
    shown = None
    while time.monotonic() - start < 5:
        if visible_windows() > before:
            shown = time.monotonic() - start
            break
    xdotool("key", "Escape")
    xdotool("windowfocus", a.segment)
    # The menu gone before the next picture counts.
    end = time.monotonic() + 1
    while visible_windows() > before and time.monotonic() < end:
        pass
    return shown


# The pointer off every window: a row's tooltip under it would be a window of its own, shown
# and hidden by the program and miscounted as the menu.
width, height = (int(v) for v in xdotool("getdisplaygeometry").split())
xdotool("mousemove", "--sync", str(width - 1), str(height - 1))
time.sleep(0.5)
idle_waits = [key_wait() for _ in range(3)]
xdotool("windowfocus", a.segment)
time.sleep(0.3)
cpu0, t0 = cpu_seconds(), time.monotonic()
wall0 = time.time()  # the capture's clock, for the stretches
cpu_at_change = cpu0
xdotool("key", "Return")
waits, stills = [], []
last_pic, last_change = picture(), t0
still_from = t0  # the start of the stretch without a change and without a probe
still_from_probe = t0  # the end of the last probe
FOCUS_REPAINT = 0.3
next_probe = t0 + a.first_probe
while True:
    now = time.monotonic()
    if now - t0 > a.timeout:
        break
    if now >= next_probe:
        # A probe's menu changes the picture: the stretch before it ends at the probe.
        stills.append((wall0 + still_from - t0, now - still_from))
        waits.append(key_wait())
        next_probe = time.monotonic() + a.probe_every
        last_pic = picture()
        still_from = still_from_probe = time.monotonic()
        continue
    pic = picture()
    now = time.monotonic()
    if pic != last_pic:
        stills.append((wall0 + still_from - t0, now - still_from))
        last_pic, still_from = pic, now
        # The focus given back repaints the selected row: that is the probe's change, not
        # the run's.
        if now - still_from_probe > FOCUS_REPAINT:
            last_change = now
            cpu_at_change = cpu_seconds()
    elif now - last_change > a.settle:
        break
cpu1 = cpu_at_change
wall = last_change - t0
print(json.dumps({
    "wall": wall,
    "cpu": cpu1 - cpu0,
    "cores": (cpu1 - cpu0) / wall if wall > 0 else 0,
    "idleKeyWaits": idle_waits,
    "keyWaits": waits,
    "longestKeyWait": max((w for w in waits if w is not None), default=None),
    "keysUnanswered": sum(1 for w in waits if w is None),
    "start": wall0,
    # Each stretch without a change: its start on the capture's clock and its length.
    "stills": stills,
}))
