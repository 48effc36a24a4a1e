#!/usr/bin/python3
"""Key to screen, measured from outside: presses a cursor key with XTEST at
random moments during play and times, through the X DAMAGE extension, the
first frame the X server receives in which the ship has moved. For shtgame
with its PACING on AUTO, shtgame on 16 MS (the loop as it was), and noiz2sa,
each in its own Xvfb (which has no vertical blank: AUTO paces by the timer
there), taking turns press by press so that the machine's load is shared.

    bench/latency.py [PRESSES] [--build DIR] [--shots DIR]

PRESSES (default 200) is per program; each is written on standard error as
it is measured, and Ctrl+C stops with the table of those so far. --shots saves a frame before and after
a press of each program, to check where the ship was looked for. Needs
python3-xlib and python3-numpy, and installs noiz2sa from Debian when it is
missing (as bench/versus.sh does).
"""
import argparse
import os
import random
import select
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from Xlib import X, XK, display
from Xlib.ext import damage, xtest

ROOT = Path(__file__).resolve().parent.parent
NOIZ2SA = "/usr/games/noiz2sa"
WIDTH, HEIGHT = 640, 480
# A press counts when the ship's middle has moved this many pixels.
MOVED_PIXELS = 1
# Fewer pixels of the ship's colours than this: no ship in the band.
SHIP_PIXELS = 8
# A press that shows nothing within this long is dropped (the ship was hit,
# or stood at the field's edge).
PRESS_TIMEOUT = 0.5
# Between presses: the key held until the move shows, then up for a while.
GAP_SECONDS = (0.12, 0.35)
# Seconds from the start key to play, and how long the ship may be missing
# (hit, or between games) before the start key is pressed again.
READY_SECONDS = 3.0
MISSING_SECONDS = 2.0


class Subject:
    """One program: how to start it, where its ship is and what it looks like."""

    def __init__(self, name, command, band, columns, is_ship, start_key="z"):
        self.name = name
        self.command = command
        # The rows (top, bottom) the ship flies in and the field's columns
        # (left, right): read back every frame, so kept small (python-xlib
        # reads a large image slowly).
        self.band = band
        self.columns = columns
        self.is_ship = is_ship  # pixels (h, w, 3 RGB) -> bool mask
        self.start_key = start_key
        self.latencies = []
        self.dropped = 0


def shtgame_ship(rgb):
    # The ship's hull and canopy: pale blue-white pixels, bluer than any star.
    r, g, b = (rgb[..., i].astype(int) for i in range(3))
    return (b >= 230) & (g >= 190) & (r >= 160) & (r <= 250) & (b - r >= 5)


def noiz2sa_ship(rgb):
    # noiz2sa's ship: green bars either side of its core, the only green on
    # its field while it does not fire.
    r, g, b = (rgb[..., i].astype(int) for i in range(3))
    return (g >= 200) & (g - r >= 40) & (g - b >= 40)


class Screen:
    """A private Xvfb and a program in it, watched through DAMAGE."""

    def __init__(self, subject, environment):
        self.subject = subject
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        self.x = display.Display(self.name)
        self.root = self.x.screen().root
        # DAMAGE answers a client only once it has said which version it speaks.
        self.x.damage_query_version()
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()
        env = dict(environment, DISPLAY=self.name, SDL_AUDIODRIVER="dummy")
        self.program = subprocess.Popen(subject.command, env=env, cwd=ROOT,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None
        self.damage = None
        self.frames = 0
        self.last_frame = 0.0
        self.ship_x = None
        self.ship_seen = time.monotonic()
        deadline = time.monotonic() + 20
        while self.window is None or self.frames == 0:
            if time.monotonic() > deadline or self.program.poll() is not None:
                raise RuntimeError(f"{subject.name} showed no window")
            self.pump(0.05)

    def close(self):
        self.program.kill()
        self.program.wait()
        self.x.close()
        self.xvfb.kill()
        self.xvfb.wait()

    def key(self, name, down):
        code = self.x.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.x, X.KeyPress if down else X.KeyRelease, code)
        self.x.flush()

    def pump(self, seconds):
        """Handles events for up to `seconds`; returns the time of the first
        new frame, or None. Its ship position is in self.ship_x."""
        until = time.monotonic() + seconds
        while True:
            if self.x.pending_events() == 0:
                left = until - time.monotonic()
                if left <= 0:
                    return None
                select.select([self.x.fileno()], [], [], left)
                if self.x.pending_events() == 0:
                    continue
            event = self.x.next_event()
            at = time.monotonic()
            if event.type == X.MapNotify and self.window is None and not event.override:
                # The program's window is the one it maps: SDL makes others first.
                self.window = event.window
                self.damage = self.window.damage_create(damage.DamageReportNonEmpty)
                self.window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
            elif self.damage is not None and event.type == self.x.extension_event.DamageNotify:
                self.x.damage_subtract(self.damage)
                self.frames += 1
                self.last_frame = at
                self.look()
                return at

    def picture(self):
        top, bottom = self.subject.band
        left, right = self.subject.columns
        image = self.window.get_image(left, top, right - left, bottom - top, X.ZPixmap, 0xFFFFFFFF)
        pixels = np.frombuffer(image.data, np.uint8).reshape(bottom - top, right - left, 4)
        return pixels[:, :, 2::-1]

    def look(self):
        _, columns = np.nonzero(self.subject.is_ship(self.picture()))
        if len(columns) < SHIP_PIXELS:
            self.ship_x = None
            return
        # The median: a star of the ship's colour passing by does not move it.
        self.ship_x = float(np.median(columns)) + self.subject.columns[0]
        self.ship_seen = time.monotonic()

    def save(self, path):
        from PIL import Image
        Image.fromarray(self.picture().copy()).save(path)


def start_play(screen):
    screen.key(screen.subject.start_key, True)
    screen.pump(0.1)
    screen.key(screen.subject.start_key, False)
    end = time.monotonic() + READY_SECONDS
    while time.monotonic() < end:
        screen.pump(end - time.monotonic())


def press(screen, shots=None):
    """One press at a random moment: the time to the first frame that shows
    the ship moved, or None."""
    gap_end = time.monotonic() + random.uniform(*GAP_SECONDS)
    while time.monotonic() < gap_end:
        screen.pump(gap_end - time.monotonic())
    # The ship at rest: the same place in two frames in a row.
    previous = screen.ship_x
    still_by = time.monotonic() + MISSING_SECONDS
    while time.monotonic() < still_by:
        if screen.pump(still_by - time.monotonic()) is None:
            break
        if screen.ship_x is not None and screen.ship_x == previous:
            break
        previous = screen.ship_x
    if screen.ship_x is None:
        if time.monotonic() - screen.ship_seen > MISSING_SECONDS:
            start_play(screen)
        return None
    # Frames already on their way were made before the press.
    while screen.x.pending_events() and screen.pump(0.001) is not None:
        pass
    if screen.ship_x is None:
        return None
    before = screen.ship_x
    left, right = screen.subject.columns
    direction = "Right" if before < (left + right) / 2 else "Left"
    if shots:
        screen.save(f"{shots}/{screen.subject.name}-before.png")
    pressed = time.monotonic()
    screen.key(direction, True)
    latency = None
    while time.monotonic() - pressed < PRESS_TIMEOUT:
        seen = screen.pump(pressed + PRESS_TIMEOUT - time.monotonic())
        moved = 0 if screen.ship_x is None else screen.ship_x - before
        if seen is not None and (moved if direction == "Right" else -moved) >= MOVED_PIXELS:
            latency = seen - pressed
            break
    if shots and latency is not None:
        screen.save(f"{shots}/{screen.subject.name}-after.png")
    # The ship goes on moving for a while, as a player's would.
    held = time.monotonic() + random.uniform(0.03, 0.1)
    while time.monotonic() < held:
        screen.pump(held - time.monotonic())
    screen.key(direction, False)
    return latency


def settings_file(folder, pacing):
    path = Path(folder) / f"settings-{pacing}.ini"
    path.write_text(f"[verkuolin]\nversion = 1\n\n[window]\nframe_rate = off\npacing = {pacing}\n")
    return str(path)


def percentile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("presses", nargs="?", type=int, default=200)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--shots", default=None)
    args = parser.parse_args()
    if not os.access(NOIZ2SA, os.X_OK):
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "noiz2sa"],
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), check=True)
    random.seed(21)
    folder = tempfile.mkdtemp()
    environment = dict(os.environ, XDG_DATA_HOME=folder, XDG_CONFIG_HOME=folder)
    game = f"{args.build}/shtgame"
    # The ships fly at y 400 (shtgame, left of its panel) and 376 (noiz2sa,
    # whose field is the middle half of its window) while only steered sideways.
    subjects = [
        Subject("shtgame-auto", [game, "--settings", settings_file(folder, "auto"), "--profile", folder],
                (380, 420), (0, 500), shtgame_ship),
        Subject("shtgame-16ms", [game, "--settings", settings_file(folder, "16ms"), "--profile", folder],
                (380, 420), (0, 500), shtgame_ship),
        Subject("noiz2sa", [NOIZ2SA, "-window", "-nosound"], (360, 400), (160, 480), noiz2sa_ship),
    ]
    load = open("/proc/loadavg").read().split()[:3]
    print(f"{time.strftime('%F %T', time.gmtime())} UTC, load average {' '.join(load)}")
    screens = []
    try:
        for subject in subjects:
            screen = Screen(subject, environment)
            screens.append(screen)
            start_play(screen)
        attempts = 0
        while any(len(s.subject.latencies) < args.presses for s in screens) and attempts < args.presses * 6:
            attempts += 1
            for screen in screens:
                if len(screen.subject.latencies) >= args.presses:
                    continue
                latency = press(screen, args.shots if not screen.subject.latencies else None)
                if latency is None:
                    screen.subject.dropped += 1
                else:
                    screen.subject.latencies.append(latency * 1e3)
                    print(f"{screen.subject.name} {latency * 1e3:.1f}", file=sys.stderr, flush=True)
    except KeyboardInterrupt:
        print("stopped: the presses so far", flush=True)
    finally:
        for screen in screens:
            screen.close()
    load = open("/proc/loadavg").read().split()[:3]
    print(f"load average at the end {' '.join(load)}")
    print("| program | presses | median ms | 90th percentile ms | 99th ms | dropped |")
    print("|---|---|---|---|---|---|")
    for subject in subjects:
        values = subject.latencies
        if not values:
            print(f"| {subject.name} | 0 | – | – | – | {subject.dropped} |")
            continue
        print(f"| {subject.name} | {len(values)} | {statistics.median(values):.1f} |"
              f" {percentile(values, 0.9):.1f} | {percentile(values, 0.99):.1f} | {subject.dropped} |")
    by_name = {s.name: s.latencies for s in subjects}
    if by_name["shtgame-auto"] and by_name["shtgame-16ms"]:
        gain = statistics.median(by_name["shtgame-16ms"]) - statistics.median(by_name["shtgame-auto"])
        print(f"AUTO's median is {gain:.1f} ms below 16 MS's")


if __name__ == "__main__":
    main()
