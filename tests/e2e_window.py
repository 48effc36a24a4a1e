#!/usr/bin/python3
"""The real game in a real X window, played with real key events.

Each run starts a private Xvfb (on a display number it picks itself), starts
shtgame in it with SDL's dummy audio driver, finds the window by its class,
presses keys with xdotool (XTEST, as a keyboard would) and reads the window's
pixels back. What the pixels should show comes from shtsim at the same state
of the game: where each text and picture is drawn, in which colour, and from
which file; the pixels are compared region by region with that, so the art
and the font may change without touching this test.

Where a test holds the whole picture against shtsim's, it finds the pass the
window shows by its starfield and has shtsim draw that pass (--png, SDL's
software renderer offscreen): the two must be the same pixel for pixel, or
within the stated tolerance of the renderer the game draws with. With
SDL_RENDER_DRIVER set, the game must say that it draws with that renderer.

usage: e2e_window.py SHTGAME SHTSIM SOURCE_DIR SCENARIO
  title   the window (caption, 640x480 client area, close button), the menu as
          the trace draws it and its picture as shtsim's, Down moves the
          cursor, Z on EXIT ends the process with status 0 within a second
  play    START, Get Ready, the ship rises and moves while a cursor key is held,
          Escape pauses (the field freezes) and resumes, closing the window in
          mid-stage ends the process with status 0
  busy    shtgame --replay of volleys, bullets and explosions: a frame of it
          with at least 40 of them in play is shtsim's picture of that pass
  close   closing the window on the title ends the process with status 0
  installed  SHTGAME is an installed copy, started in an empty directory: it
          finds its data by itself and shows the title as shtsim draws it
  scores  a short game played to GAMEOVER: its score is kept in the profile's
          table and shows on the title under the menu as shtsim draws that
          table, and its replay plays back in shtsim to the same result
  replay  shtgame --replay plays a replay made by shtsim: Tab held plays it
          four times as fast and the window closes by itself at its end,
          Escape ends it early (PAUSE bound to another key or not), nothing
          is recorded while watching, and a replay that plays back otherwise
          than recorded ends with status 3
  replayfps  with FPS DISPLAY off in the settings, shtgame --replay shows no
          frame-rate overlay
  hints   with fire, skip and pause bound to Space, S and P, the title's hint
          line reads "SPACE: SELECT" beside the game's Latin name and the
          pause's "P: RESUME"; with HINTS off in the settings, neither shows
  attract the title left alone for 30 s plays the demo under "DEMO" as
          shtsim --attract draws it; Z brings the title back with its cursor
          still on EXIT and does not choose it; nothing is recorded; the
          next demo ends on F1, which opens no options
  practice F2 opens the practice screen; the boss with two ships and AUTO
          RETRY: a lost ship starts it again, so does R; Escape and Z go back
          to the practice screen; the stage, fired at and retried, leaves its
          score in practice.json; no score table; every practice game replays
  theatre a whole game's replay: Space pauses, Home goes to its start, '.'
          steps a pass, Shift+Right and Shift+Left seek 30 s, ',' steps back,
          each showing the very pass shtsim traces there; Z takes over, the
          ships left alone are lost to GAMEOVER, the window closes, and the
          practice game kept in the profile replays in shtsim to the same end,
          the score table untouched
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

import numpy as np
from PIL import Image
from Xlib import X, display, error, protocol

CAPTION = "ヴェルクオリン"
LEGACY_CAPTION = "Verkuolin"
SIZE = (640, 480)
# Generous everywhere: a loaded two-core machine may take seconds to start
# Xvfb or the game, or to draw the next frame.
# The sanitizer build starts several times slower, and more so on a loaded machine.
PATIENCE = 180.0 if "ASAN_OPTIONS" in os.environ else 60.0
EXIT_WITHIN = 1.0  # seconds from the EXIT key to the end of the process

# A glyph's strokes come near its colour; thin ones are blended with the ground.
TEXT_PIXELS = 12
TEXT_TOLERANCE = 48
TOLERANCE = 24  # per channel, for pictures
PICTURE_MATCH = 0.98  # one pixel off scores under 0.9
SHIP_MATCH = 0.85  # bullets or sparks may cross the ship
MOVE = 40  # pixels the ship must travel while a key is held


class Failure(Exception):
    pass


def log(message):
    print(message, flush=True)


def wait_for(what, probe, timeout=PATIENCE, interval=0.02):
    """Polls probe() until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"gave up waiting for {what} after {timeout:.0f} s")
        time.sleep(interval)


# ---------------------------------------------------------------- shtsim ---

class Reference:
    """What shtsim draws in each pass of a run with the given key script (None
    for a run that plays a replay given in `extra`)."""

    def __init__(self, shtsim, source_dir, script, frames, extra=()):
        self.shtsim = shtsim
        self.script = script
        self.args = [*(["--frames", str(frames)] if frames is not None else []), *extra]
        self.source_dir = source_dir
        # A replay's verdict follows its passes.
        lines = (json.loads(line) for line in self.run("--trace", "-", "--draws").splitlines())
        self.passes = [line for line in lines if "events" in line]
        self.pictures = {}

    def run(self, *args):
        """shtsim's output for this run with `args` added."""
        script = []
        if self.script is not None:
            with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
                f.write(self.script)
            script = ["--input", f.name]
        try:
            return subprocess.run([self.shtsim, *script, *self.args, *args], cwd=self.source_dir,
                                  env=dict(os.environ, DISPLAY="", WAYLAND_DISPLAY=""),
                                  capture_output=True, text=True, check=True).stdout
        finally:
            if script:
                os.unlink(script[1])

    def drawn(self, frames):
        """The pictures of those passes as the SDL backend draws them offscreen
        (shtsim --png, the software renderer), as rows of RGB by pass."""
        folder = tempfile.mkdtemp(prefix="e2e-reference-")
        try:
            self.run(*(arg for frame in frames
                       for arg in ("--png", f"{frame}:{os.path.join(folder, f'{frame}.png')}")))
            return {frame: np.asarray(Image.open(os.path.join(folder, f"{frame}.png"))
                                      .convert("RGB")).astype(np.int16) for frame in frames}
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def events(self, frame):
        return self.passes[frame]["events"]

    def text(self, frame, s):
        found = [e for e in self.events(frame) if e["op"] == "text" and e["s"] == s]
        if not found:
            raise Failure(f"shtsim draws no {s!r} in pass {frame}")
        return found[0]

    def picture(self, name, cell=-1):
        key = (name, cell)
        if key not in self.pictures:
            self.pictures[key] = Picture(os.path.join(self.source_dir, name), cell)
        return self.pictures[key]

    def picture_of(self, event):
        return self.picture(event["file"], event["cell"])


def text_box(event):
    """Where a text can reach: 16 pixels a line, 16 a full-width character and
    8 a half-width one, plus room for the font's overhang."""
    width = sum(8 if ord(c) < 0x100 else 16 for c in event["s"])
    return (event["x"], event["y"], event["x"] + width + 4, event["y"] + 20)


def is_overlay(event):
    # The frame-rate overlay shows the real game's own timings.
    return event["op"] == "text" and event["x"] == 0 and event["y"] in (0, 20)


OVERLAY_BOX = (0, 0, 120, 40)
OVERLAY_RGB = (0, 255, 0)


def scrolls_with_the_clock(event):
    # The starfield's offset comes from the pass count, which a real window
    # never shares with shtsim.
    return event["op"] == "image" and os.path.basename(event["file"]).startswith("stars-")


# How the game cuts its sheets: cells across and down.
SHEETS = {"mavu-btleffect051.png": (10, 1), "mavu-btleffect061.png": (10, 1),
          "mavu-btleffect045.png": (10, 1), "3.png": (16, 2), "2.png": (20, 1),
          "Actor6_0.png": (3, 4), "Actor9.png": (3, 4), "Actor10.png": (3, 4),
          "Actor11.png": (3, 4)}


class Picture:
    def __init__(self, path, cell=-1):
        rgba = np.asarray(Image.open(path).convert("RGBA")).astype(np.int16)
        if cell >= 0:
            across, down = SHEETS[os.path.basename(path)]
            height, width = rgba.shape[0] // down, rgba.shape[1] // across
            top, left = cell // across * height, cell % across * width
            rgba = rgba[top:top + height, left:left + width]
        self.rgb = rgba[..., :3]
        # Only fully opaque pixels look the same over any background.
        self.solid = rgba[..., 3] == 255
        self.height, self.width = self.solid.shape

    def match(self, shot, x, y, hidden=()):
        """The share of the picture's solid pixels that the window shows at
        (x, y), leaving out those under the boxes in `hidden`."""
        mask = self.solid.copy()
        for left, top, right, bottom in hidden:
            l, t = max(left - x, 0), max(top - y, 0)
            r, b = min(right - x, self.width), min(bottom - y, self.height)
            if l < r and t < b:
                mask[t:b, l:r] = False
        # Only the part inside the window counts.
        left, top = max(-x, 0), max(-y, 0)
        right = min(self.width, shot.shape[1] - x)
        bottom = min(self.height, shot.shape[0] - y)
        if left >= right or top >= bottom:
            return 1.0
        mask = mask[top:bottom, left:right]
        if not mask.any():
            return 1.0  # nothing of it can be seen
        region = shot[y + top:y + bottom, x + left:x + right]
        close = (np.abs(region - self.rgb[top:bottom, left:right]) <= TOLERANCE).all(axis=2)
        return float(close[mask].mean())

    def find_in_row(self, shot, y, x_range):
        """The x in x_range where the picture best matches the window on row y."""
        scores = [(self.match(shot, x, y), x) for x in x_range]
        return max(scores)


# ---------------------------------------------------------------- X side ---

class Screen:
    """A private Xvfb and the game running in it."""

    def __init__(self, shtgame, source_dir, scenario, shtsim=None, prepare=None, args=(),
                 env=None, screen_size="1024x768x24", window_manager=False):
        self.scenario = scenario
        self.shtgame = shtgame
        self.shtsim = shtsim
        self.source_dir = source_dir
        self.workdir = tempfile.mkdtemp(prefix=f"e2e-{scenario}-")
        # An installed game must find its data from wherever it is started.
        start_in = source_dir
        if scenario == "installed":
            start_in = os.path.join(self.workdir, "elsewhere")
            os.mkdir(start_in)
        self.xvfb = None
        self.window_manager = None
        self.game = None
        self.display = None
        self.window = None
        self.shot = None
        self.game_log = None
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen_size,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.workdir, "xvfb.log"), "w"))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        # A profile and settings of its own: the player's scores and settings are
        # neither read nor touched, and the test's stay out of them.
        self.profile = os.path.join(self.workdir, "data-home", "verkuolin")
        self.env = dict(os.environ, DISPLAY=f":{number}", SDL_AUDIODRIVER="dummy",
                        XDG_DATA_HOME=os.path.join(self.workdir, "data-home"),
                        XDG_CONFIG_HOME=os.path.join(self.workdir, "config"))
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(env or {})
        self.display = display.Display(self.env["DISPLAY"])
        if window_manager:
            self.start_window_manager()
        self.start_in = start_in
        self.launch([*args, *(prepare(self) if prepare else [])])
        log(f"{scenario}: Xvfb on :{number}, shtgame pid {self.game.pid}")

    def launch(self, args):
        """Starts shtgame with `args`; a game started before must have ended."""
        if self.game_log is not None:
            self.game_log.close()
        self.game_log = open(os.path.join(self.workdir, "shtgame.log"), "a")
        self.launched = time.monotonic()
        self.game = subprocess.Popen([self.shtgame, *args], cwd=self.start_in, env=self.env,
                                     stdout=self.game_log, stderr=subprocess.STDOUT)
        self.window = None

    def start_window_manager(self):
        """Openbox, for what only a window manager does: fullscreen, above all."""
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.workdir, "openbox.log"), "w"))
        check = self.display.intern_atom("_NET_SUPPORTING_WM_CHECK")
        screen = self.display.screen()
        root = screen.root
        wait_for("the window manager", lambda: root.get_full_property(check, X.AnyPropertyType),
                 interval=0.1)
        # Openbox names itself before it is done starting, and drops the map
        # request of a window that comes in between: the window stays unmapped,
        # and SDL waits for it for ever. So a window of ours is mapped, again
        # each second, until Openbox puts it in a frame of its own.
        probe = root.create_window(0, 0, 1, 1, 0, screen.root_depth)
        asked = [0.0]

        def framed():
            if probe.query_tree().parent != root:
                return True
            if time.monotonic() - asked[0] > 1.0:
                probe.map()
                self.display.sync()
                asked[0] = time.monotonic()
            return False
        wait_for("the window manager to frame a window", framed, interval=0.05)
        probe.destroy()
        self.display.sync()

    def close(self, keep_files=False):
        if self.game is not None and self.game.poll() is None:
            self.game.kill()
            self.game.wait()
        if self.window_manager is not None:
            self.window_manager.terminate()
            self.window_manager.wait()
        if self.game_log is not None:
            self.game_log.close()
        if self.display is not None:
            self.display.close()
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if not keep_files:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def report(self):
        """What is left to look at when a check fails."""
        if self.shot is not None:
            path = os.path.join(self.workdir, "last-screenshot.png")
            Image.fromarray(self.shot.astype(np.uint8)).save(path)
            log(f"last screenshot: {path}")
        if self.game_log is None:
            return
        self.game_log.flush()
        with open(os.path.join(self.workdir, "shtgame.log")) as f:
            output = f.read().strip()
        if output:
            log("shtgame said:\n" + output)
        self.log_threads()

    def log_threads(self):
        """Where each of a game's threads is, when it is still running: what a
        hang in start-up needs to be told from a slow machine."""
        if self.game is None or self.game.poll() is not None or not shutil.which("gdb"):
            return
        try:
            stacks = subprocess.run(
                ["gdb", "-p", str(self.game.pid), "-batch", "-nx", "-ex", "thread apply all bt"],
                capture_output=True, text=True, timeout=PATIENCE).stdout
        except subprocess.TimeoutExpired:
            return
        first = stacks.find("\nThread ")
        log("shtgame's threads:\n" + stacks[max(first, 0):].strip())

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=PATIENCE).stdout

    def find_window(self):
        def probe():
            if self.game.poll() is not None:
                raise Failure(f"shtgame ended with status {self.game.returncode} before "
                              "its window appeared")
            ids = self.xdotool("search", "--onlyvisible", "--classname",
                               desktop_window_class(self.source_dir)).split()
            return ids[0] if ids else None
        self.window = self.display.create_resource_object("window", int(wait_for(
            "the game's window", probe, interval=0.1)))
        asked = renderer_asked()
        if asked:
            said = wait_for("the game to say which renderer draws", self.renderer_said,
                            interval=0.1)
            if said != f"renderer: {asked}":
                raise Failure(f"asked for SDL's {asked} renderer, the game says {said!r}")
            log(f"{self.scenario}: {said}{self.opengl_driver()}")
        return self.window

    def opengl_driver(self):
        """Which of Mesa's drivers the game's OpenGL runs on, if any."""
        try:
            with open(f"/proc/{self.game.pid}/maps") as f:
                drivers = {os.path.basename(line.split()[-1]) for line in f
                           if "/dri/" in line and line.rstrip().endswith("_dri.so")}
        except OSError:
            return ""
        return f" through {', '.join(sorted(drivers))}" if drivers else ""

    def renderer_said(self):
        """The line in which the game says which renderer draws, once it has."""
        self.game_log.flush()
        with open(os.path.join(self.workdir, "shtgame.log")) as f:
            said = [line.strip() for line in f if line.startswith("renderer: ")]
        return said[-1] if said else None

    def focus(self):
        self.xdotool("windowfocus", str(self.window.id))
        self.xdotool("mousemove", "--window", str(self.window.id), "320", "240")

    def key(self, *keys):
        self.xdotool("key", "--delay", "30", *keys)

    def key_down(self, key):
        self.xdotool("keydown", key)

    def key_up(self, key):
        self.xdotool("keyup", key)

    def grab(self):
        """The window's client area as rows of RGB."""
        try:
            image = self.window.get_image(0, 0, SIZE[0], SIZE[1], X.ZPixmap, 0xFFFFFFFF)
        except error.XError:
            return None  # not viewable (yet)
        bgrx = np.frombuffer(image.data, dtype=np.uint8).reshape(SIZE[1], SIZE[0], 4)
        self.shot = bgrx[..., 2::-1].astype(np.int16)
        return self.shot

    def until_shown(self, what, check, timeout=PATIENCE, interval=0.02):
        """Grabs the window until check(shot) holds."""
        def probe():
            if self.game.poll() is not None:
                raise Failure(f"shtgame ended with status {self.game.returncode} while "
                              f"waiting for {what}")
            shot = self.grab()
            return shot is not None and check(shot)
        wait_for(what, probe, timeout, interval)

    def send_close(self):
        """What a window manager sends when the close button is clicked."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.display.sync()

    def expect_exit(self, status=0, within=PATIENCE):
        try:
            code = self.game.wait(timeout=within)
        except subprocess.TimeoutExpired:
            raise Failure(f"shtgame still running {within:.0f} s later")
        if code != status:
            raise Failure(f"shtgame ended with status {code}, not {status}")


# ------------------------------------------------------ what is on screen ---

def colour_count(shot, box, rgb, tolerance=TEXT_TOLERANCE):
    left, top, right, bottom = box
    region = shot[top:bottom, left:right]
    return int((np.abs(region - np.array(rgb)) <= tolerance).all(axis=2).sum())


def shows_text(shot, event):
    return colour_count(shot, text_box(event), event["rgb"]) >= TEXT_PIXELS


def lacks_text(shot, event):
    return colour_count(shot, text_box(event), event["rgb"]) == 0


def shows_pass(shot, reference, frame, same_clock=False):
    """Every text of that pass shows in its colour and place, and every whole
    picture it draws shows where nothing later is drawn over it. The frame-rate
    overlay and the starfield are left out unless the picture comes from the
    same clock."""
    events = reference.events(frame)
    for i, event in enumerate(events):
        if (is_overlay(event) or scrolls_with_the_clock(event)) and not same_clock:
            continue
        if event["op"] == "text":
            # Black text on the panel's dark parts can't be told from them.
            if tuple(event["rgb"]) != (0, 0, 0) and not shows_text(shot, event):
                return False
        elif event["op"] == "image":
            picture = reference.picture_of(event)
            later = [text_box(e) if e["op"] == "text" else image_box(reference, e)
                     for e in events[i + 1:]]
            if not same_clock:
                later.append(OVERLAY_BOX)
            if picture.match(shot, event["x"], event["y"], later) < PICTURE_MATCH:
                return False
    return True


def image_box(reference, event):
    picture = reference.picture_of(event)
    return (event["x"], event["y"], event["x"] + picture.width, event["y"] + picture.height)


# ------------------------------------------ the same picture as shtsim's ---

# What the window draws and shtsim's picture of the same pass does not: the
# frame-rate overlay (the real game's timings) and, on the title, the hints of
# the options and practice screens (shtgame's own), with room for outlines.
OPTIONS_HINT_BOX = (6, 454, 222, 478)
# The title's key hint under the menu and the game's name in Latin letters,
# which shtgame draws over the title and shtsim does not.
TITLE_HINT_BOXES = ((196, 174, 340, 200), (414, 450, 500, 478))
# How far the window's picture may be from shtsim's on each of SDL's renderers:
# per channel, and the share of its pixels that may differ at all. shtsim
# draws with the software renderer, which blends translucent pixels in whole
# numbers that round down; OpenGL blends in floating point, so where pictures
# are translucent (about 5 % of the pixels) it is a little brighter: up to 4 on
# the title, 8 in a busy frame where several translucent pictures overlap.
# A picture out of place, the wrong cell or colour, lost transparency or a
# blurred enlargement all differ by far more, and a shift of every colour
# differs everywhere.
PIXEL_TOLERANCE = {"software": (0, 0.0), "opengl": (12, 0.15)}
PASS_MS = 16  # the shortest a pass of the frame loop lasts
# The far layer's places whose passes' pictures are drawn to find the one
# shown: the best, and the next best.
CANDIDATE_PLACES = 2
# Per channel: the far layer's pixels between the faint nearer stars, as the
# window shows them.
FAR_TOLERANCE = 2
FAR_COLUMN_STEP = 5  # one column in five is plenty to place the layer


def renderer_asked():
    """The SDL renderer the game is told to draw with, if any."""
    return os.environ.get("SDL_RENDER_DRIVER")


def passes_like(shot, reference, hidden, last):
    """The passes up to `last` whose starfield's opaque far layer (one pixel
    every four passes, the same place again 1920 passes later) lies where the
    window shows it, best first."""
    far = reference.picture("data/image/stars-far.png")
    field = shot[:far.height, :far.width:FAR_COLUMN_STEP]
    seen = np.ones(field.shape[:2], dtype=bool)
    for left, top, right, bottom in hidden:
        seen[top:bottom, -(-left // FAR_COLUMN_STEP):-(-right // FAR_COLUMN_STEP)] = False
    scores = {}  # by the layer's offset: the share of the field's pixels that match
    frames = {}
    for frame in range(min(last + 1, len(reference.passes))):
        offsets = [e["y"] for e in reference.events(frame) if e["op"] == "image"
                   and e["file"].endswith("stars-far.png")]
        if not offsets:
            continue
        offset = max(offsets)
        frames.setdefault(offset, []).append(frame)
        if offset not in scores:
            ground = np.roll(far.rgb, offset, axis=0)[:, ::FAR_COLUMN_STEP]
            scores[offset] = float((np.abs(field - ground) <= FAR_TOLERANCE).all(axis=2)[seen]
                                   .mean())
    best = sorted(scores, key=scores.get, reverse=True)[:CANDIDATE_PLACES]
    return [frame for offset in best for frame in frames[offset]]


def difference_picture(shot, difference, tolerance):
    """The window dimmed to grey, its differing pixels in yellow (within the
    tolerance) and red (beyond it)."""
    picture = np.repeat((shot.mean(axis=2, keepdims=True) // 3).astype(np.uint8), 3, axis=2)
    picture[(difference > 0) & (difference <= tolerance)] = (255, 255, 0)
    picture[difference > tolerance] = (255, 0, 0)
    return picture


def same_as_shtsim(screen, reference, shot, what, last, hidden=(OVERLAY_BOX,), frames=None):
    """The window's picture (640x480, as grabbed) is shtsim's picture of one of
    the passes up to `last` (or of `frames`, when the passes like it are known),
    pixel for pixel within the renderer's tolerance, outside the `hidden` boxes.
    Measures and logs the difference; on failure the window's picture,
    shtsim's and their difference are kept. Returns the pass."""
    renderer = renderer_asked() or "software"
    tolerance, share = PIXEL_TOLERANCE.get(renderer, (0, 0.0))
    frames = frames or passes_like(shot, reference, hidden, last)
    if not frames:
        raise Failure(f"{what}: shtsim draws no starfield up to pass {last}")
    best = None
    for frame, picture in reference.drawn(frames).items():
        difference = np.abs(shot - picture).max(axis=2)
        for left, top, right, bottom in hidden:
            difference[top:bottom, left:right] = 0
        # The pass shown is the one nearest to the window's picture.
        nearness = (int((difference > tolerance).sum()), int((difference > 0).sum()))
        if best is None or nearness < best[0]:
            best = (nearness, frame, picture, difference)
    (beyond, _), frame, picture, difference = best
    differing = int((difference > 0).sum())
    signed = (shot - picture).sum(axis=2)
    log(f"{what}: on the {renderer} renderer the window shows shtsim's pass {frame}; "
        f"{differing} pixels differ ({differing / difference.size:.1%}; "
        f"{int(((difference > 0) & (signed > 0)).sum())} brighter, "
        f"{int(((difference > 0) & (signed < 0)).sum())} darker), by at most "
        f"{int(difference.max())} (tolerance {tolerance} on {share:.0%})")
    if beyond or differing > share * difference.size:
        name = what.replace(" ", "-")
        for suffix, pixels in (("window", shot), ("shtsim", picture),
                               ("difference", difference_picture(shot, difference, tolerance))):
            path = os.path.join(screen.workdir, f"{name}-{suffix}.png")
            Image.fromarray(pixels.astype(np.uint8)).save(path)
            log(f"{what}: {suffix} picture kept in {path}")
        raise Failure(f"{what}: {differing} pixels differ from shtsim's pass {frame}, {beyond} "
                      f"of them by more than {tolerance} (candidates {frames})")
    return frame


def passes_since_launch(screen):
    """The most passes the game can have run since it was started."""
    return int((time.monotonic() - screen.launched) * 1000 / PASS_MS) + 1


# ------------------------------------------------------------- scenarios ---

def desktop_window_class(source_dir):
    entry = os.path.join(source_dir, "packaging", "org.verkuolin.verkuolin.desktop")
    with open(entry, encoding="utf-8") as f:
        for line in f:
            if line.startswith("StartupWMClass="):
                return line.strip().partition("=")[2]
    raise Failure(f"{entry} names no StartupWMClass")


def check_window(screen):
    window = screen.find_window()
    name = screen.xdotool("getwindowname", str(window.id)).strip()
    props = subprocess.run(["xprop", "-id", str(window.id), "_NET_WM_NAME", "WM_PROTOCOLS",
                            "WM_NAME", "WM_CLASS"],
                           env=screen.env, capture_output=True, text=True).stdout
    if f'_NET_WM_NAME(UTF8_STRING) = "{CAPTION}"' not in props:
        raise Failure(f"caption is not {CAPTION}: {props.strip()} / {name}")
    # Window managers that read only the legacy title get plain text, and
    # docks match the window to the desktop entry by its class.
    if f'WM_NAME(STRING) = "{LEGACY_CAPTION}"' not in props:
        raise Failure(f"the legacy title is not {LEGACY_CAPTION}: {props.strip()}")
    window_class = desktop_window_class(screen.source_dir)
    if f'WM_CLASS(STRING) = "{window_class}", "{window_class}"' not in props:
        raise Failure(f"the window's class is not the desktop entry's {window_class}: "
                      f"{props.strip()}")
    if "WM_DELETE_WINDOW" not in props:
        raise Failure(f"the window does not take WM_DELETE_WINDOW: {props.strip()}")
    info = subprocess.run(["xwininfo", "-id", str(window.id)], env=screen.env,
                          capture_output=True, text=True).stdout
    size = {k.strip(): v.strip() for k, _, v in
            (line.partition(":") for line in info.splitlines()) if v}
    if (size.get("Width"), size.get("Height")) != ("640", "480"):
        raise Failure(f"client area is {size.get('Width')}x{size.get('Height')}, not 640x480")
    log("window: caption, close protocol and 640x480 client area as expected")


def scenario_title(screen, shtgame, shtsim, source_dir):
    check_window(screen)
    title = Reference(shtsim, source_dir, "", 3)
    on_exit = Reference(shtsim, source_dir, "1 DOWN\n", 3)
    start, exit_ = title.text(2, "⇒START"), title.text(2, "EXIT")
    screen.until_shown("the title as shtsim draws it", lambda s: shows_pass(s, title, 2)
                       and lacks_text(s, dict(exit_, rgb=[255, 0, 0])))
    shot, last = screen.shot.copy(), passes_since_launch(screen)
    same_as_shtsim(screen, Reference(shtsim, source_dir, "", last + 1), shot, "the title", last,
                   hidden=(OVERLAY_BOX, OPTIONS_HINT_BOX, *TITLE_HINT_BOXES))
    log("title: ⇒START in red, EXIT in white, the panel picture in place")

    screen.focus()
    screen.key("Down")
    screen.until_shown("the cursor on EXIT", lambda s: shows_pass(s, on_exit, 2)
                       and lacks_text(s, dict(start, rgb=[255, 0, 0])))
    log("title: Down puts the red arrow on EXIT")

    # The menu ignores a Z in the very frame after a Down; a player is never
    # that quick, and a starved game may present a frame long before its next.
    time.sleep(0.25)
    screen.key("z")
    pressed = time.monotonic()
    screen.expect_exit(0, within=PATIENCE)
    took = time.monotonic() - pressed
    log(f"title: Z on EXIT ended the process in {took:.3f} s")
    # The sanitizers slow every allocation and scan the heap at exit: the time
    # is the player's game's only when it is built for players.
    if took > EXIT_WITHIN and "ASAN_OPTIONS" not in os.environ:
        raise Failure(f"Z on EXIT took {took:.3f} s to end the process")


def scenario_play(screen, shtgame, shtsim, source_dir):
    screen.find_window()
    run = Reference(shtsim, source_dir, "1 Z\n", 60)
    title = Reference(shtsim, source_dir, "", 3)
    screen.until_shown("the title", lambda s: shows_pass(s, title, 2))
    ready = run.text(2, "Get Ready")
    paused = Reference(shtsim, source_dir, "1 Z\n60 ESC\n", 62)
    pause = paused.text(61, "Pause\u3000状態です。")
    ship = run.picture("data/image/MyShip.png")
    field = [e for e in run.events(59) if e["op"] == "image" and e["file"].endswith(
        "MyShip.png") and e["x"] < 500]
    if not field:
        raise Failure("shtsim shows no ship in the field in pass 59")
    home_x, home_y = field[0]["x"], field[0]["y"]
    risen_from = [e for e in run.events(2) if e["op"] == "image" and e["file"].endswith(
        "MyShip.png") and e["x"] < 500][0]["y"]

    screen.focus()
    screen.key("z")
    # "Get Ready" is up for 50 frames only; grabbing the window takes a few ms.
    screen.until_shown("Get Ready", lambda s: shows_text(s, ready))
    log("play: Get Ready")
    screen.until_shown(f"the ship risen from y {risen_from} to ({home_x}, {home_y})",
                       lambda s: ship.match(s, home_x, home_y) >= SHIP_MATCH)
    log(f"play: the ship has risen to ({home_x}, {home_y})")

    row = range(0, 500 - ship.width + 1)

    def ship_x(shot):
        score, x = ship.find_in_row(shot, home_y, row)
        return x if score >= SHIP_MATCH else None

    screen.key_down("Right")
    screen.until_shown("the ship moving right", lambda s: (ship_x(s) or 0) >= home_x + MOVE)
    # Paused with the key still held: the field must freeze where it is.
    screen.key("Escape")
    screen.key_up("Right")
    screen.until_shown("the pause", lambda s: shows_text(s, pause))
    screen.until_shown("the ship on its row", lambda s: ship_x(s) is not None)
    stopped = ship_x(screen.shot)
    log(f"play: Right moved the ship to x {stopped}; Escape paused")

    screen.key_down("Left")
    time.sleep(0.5)  # plenty of frames for a ship that wrongly moves
    screen.until_shown("the ship on its row", lambda s: ship_x(s) is not None)
    still = ship_x(screen.shot)
    screen.key_up("Left")
    if still != stopped or not shows_text(screen.shot, pause):
        raise Failure(f"the paused ship moved from x {stopped} to {still}")
    log("play: Left does nothing while paused")

    screen.key("Escape")
    screen.until_shown("the pause to end", lambda s: lacks_text(s, pause))
    screen.key_down("Left")
    screen.until_shown("the ship moving left",
                       lambda s: (ship_x(s) or 10**6) <= stopped - MOVE)
    screen.key_up("Left")
    log("play: Escape resumed; Left moves the ship")

    screen.send_close()
    screen.expect_exit(0)
    log("play: closing the window mid-stage ended the process with status 0")


def scenario_close(screen, shtgame, shtsim, source_dir):
    screen.find_window()
    title = Reference(shtsim, source_dir, "", 3)
    screen.until_shown("the title", lambda s: shows_pass(s, title, 2))
    screen.send_close()
    screen.expect_exit(0)
    log(f"{screen.scenario}: closing the window on the title ended the process with status 0")


def profile_reference(shtsim, source_dir, profile, frames=3):
    """What shtsim draws on the title with a copy of that profile."""
    copy = tempfile.mkdtemp(prefix="e2e-profile-")
    try:
        shutil.copytree(profile, os.path.join(copy, "p"))
        return Reference(shtsim, source_dir, "", frames,
                         extra=("--profile", os.path.join(copy, "p")))
    finally:
        shutil.rmtree(copy, ignore_errors=True)


def scenario_scores(screen, shtgame, shtsim, source_dir):
    screen.find_window()
    title = Reference(shtsim, source_dir, "", 3)
    screen.until_shown("the title of a fresh profile", lambda s: shows_pass(s, title, 2))
    if os.path.exists(screen.profile):
        raise Failure(f"a fresh profile was made before any game: {os.listdir(screen.profile)}")
    screen.focus()
    screen.key("z")
    # Fire for a few seconds for some points, then let every ship go.
    time.sleep(1.0)
    screen.key_down("z")
    time.sleep(4.0)
    screen.key_up("z")
    log("scores: a game started, fired for four seconds, left to run out")
    table_path = os.path.join(screen.profile, "scores.json")
    wait_for("the game to end and its score to be kept", lambda: os.path.exists(table_path),
             timeout=PATIENCE * 3, interval=0.5)
    with open(table_path) as f:
        entries = json.load(f)["entries"]
    if len(entries) != 1 or entries[0]["outcome"] != "gameover":
        raise Failure(f"the table holds {entries}")
    score = entries[0]["score"]
    log(f"scores: the table holds the game: score {score}, {entries[0]['date']}")

    listed = profile_reference(shtsim, source_dir, screen.profile)
    rows = [e for e in listed.events(2) if e["op"] == "text" and e["y"] >= 200 and e["x"] < 500]
    if len(rows) != 2 or f"{score:9d}" not in rows[1]["s"] or "NEW" not in rows[1]["s"]:
        raise Failure(f"shtsim draws the table as {[r['s'] for r in rows]}")
    # The panel still shows the game just played; the menu and the list are the title's.
    texts = [e for e in listed.events(2) if e["op"] == "text" and 100 <= e["y"] < 480
             and e["x"] < 500]
    screen.until_shown("the title with the table",
                       lambda s: all(shows_text(s, e) for e in texts))
    log(f"scores: the title shows {rows[0]['s']!r} and {rows[1]['s']!r}")

    replay = os.path.join(screen.profile, "replays", entries[0]["replay"])
    played = subprocess.run([shtsim, "--replay", replay], cwd=source_dir, capture_output=True,
                            text=True, env=dict(os.environ, DISPLAY=""))
    result = json.loads(played.stdout.splitlines()[-1]) if played.stdout else {}
    if played.returncode != 0 or not result.get("verified") or result.get("score") != score:
        raise Failure(f"the window's replay plays back as {played.stdout!r} {played.stderr!r}")
    log(f"scores: its replay plays back in shtsim: {result}")

    screen.send_close()
    screen.expect_exit(0)


REPLAY_PASSES = 900  # 14.4 s or more at normal speed


def make_replay(screen, keys="1 Z\n60-400 Z\n400-700 Z LEFT\n"):
    """A replay of START, firing and moving, cut off while in play."""
    script = os.path.join(screen.workdir, "replay.input")
    with open(script, "w") as f:
        f.write(keys)
    folder = os.path.join(screen.workdir, "made")
    subprocess.run([screen.shtsim, "--frames", str(REPLAY_PASSES + 1), "--input", script,
                    "--save-replays", folder], cwd=screen.source_dir, check=True,
                   env=dict(os.environ, DISPLAY=""))
    (name,) = [n for n in os.listdir(folder) if n.endswith(".vkr")]
    screen.replay = os.path.join(folder, name)
    screen.watch_profile = os.path.join(screen.workdir, "watch-profile")
    return ["--replay", screen.replay, "--profile", screen.watch_profile]


def escape_stops_replay(screen, replay, ship, home, normal, how):
    """Watches the replay until its ship has flown in, then Escape must end it
    long before its end, with status 0."""
    screen.launch(["--replay", replay, "--profile", screen.watch_profile])
    screen.find_window()
    screen.focus()
    shown = time.monotonic()
    screen.until_shown("the replay's ship", lambda s: ship.match(s, home["x"], home["y"])
                       >= SHIP_MATCH)
    screen.key("Escape")
    screen.expect_exit(0)
    took = time.monotonic() - shown
    log(f"replay: the ship flew in; Escape{how} ended the replay {took:.1f} s after the "
        "window showed")
    if took >= normal and "ASAN_OPTIONS" not in os.environ:
        raise Failure(f"Escape{how}: the replay ran on for {took:.1f} s, to its end")


def make_busy_replay(screen):
    """A replay whose field fills with volleys (Z pressed every eighth pass),
    bullets, explosions and enemies."""
    return make_replay(screen, "1 Z\n" + "".join(f"{k}-{k + 3} Z\n" for k in range(60, 700, 8)))


# What is in play in a busy frame: shots, beams, bullets, explosions, enemies.
BUSY = 40
BUSY_LISTS = ("ShotList", "BeamList", "BulletList", "EffectList", "EnemyList")


class BusyFrame:
    """The first picture of the replay the window shows with its field busy,
    to be held against shtsim's picture of the same pass."""

    def __init__(self, screen, shtsim, source_dir):
        self.screen = screen
        self.run = Reference(shtsim, source_dir, None, None, extra=("--replay", screen.replay))
        self.shot = None
        self.frames = None
        screen.until_shown("a busy field", self.busy)

    def in_play(self, frame):
        return sum(self.run.passes[frame]["counts"][name] for name in BUSY_LISTS)

    # The theatre draws its own over the field's foot and the panel's.
    HIDDEN = (OVERLAY_BOX, (0, 380, 500, 480), (500, 450, 640, 480))

    def busy(self, shot):
        self.frames = passes_like(shot, self.run, self.HIDDEN,
                                  passes_since_launch(self.screen))
        self.shot = shot.copy()
        return bool(self.frames) and self.in_play(self.frames[0]) >= BUSY

    def check(self):
        frame = same_as_shtsim(self.screen, self.run, self.shot, "a busy frame", 0,
                               hidden=self.HIDDEN, frames=self.frames)
        log(f"busy: {self.in_play(frame)} shots, beams, bullets, explosions and enemies "
            "in that pass")


def scenario_busy(screen, shtgame, shtsim, source_dir):
    screen.find_window()
    screen.focus()
    busy = BusyFrame(screen, shtsim, source_dir)
    screen.send_close()
    screen.expect_exit(0)
    busy.check()


def scenario_replay(screen, shtgame, shtsim, source_dir):
    screen.find_window()
    screen.focus()
    screen.key_down("Tab")
    started = time.monotonic()
    screen.expect_exit(0)
    took = time.monotonic() - started
    screen.key_up("Tab")
    normal = REPLAY_PASSES * 0.016
    log(f"replay: with Tab held, the {REPLAY_PASSES}-pass replay ended in {took:.1f} s "
        f"(at least {normal:.1f} s at normal speed) and the window closed by itself")
    # At normal speed the pacing alone takes `normal`; a loaded machine only
    # slows the window down, so anything shorter was played fast.
    if took >= normal and "ASAN_OPTIONS" not in os.environ:
        raise Failure(f"Tab held: the replay took {took:.1f} s, no faster than normal speed")

    # The replay's ship flies in and stays where it rose until pass 400.
    run = Reference(shtsim, source_dir, "1 Z\n60-400 Z\n", 60)
    ship = run.picture("data/image/MyShip.png")
    home = [e for e in run.events(59) if e["op"] == "image" and e["file"].endswith(
        "MyShip.png") and e["x"] < 500][0]
    escape_stops_replay(screen, screen.replay, ship, home, normal, "")
    if os.path.exists(screen.watch_profile):
        raise Failure(f"watching recorded: {os.listdir(screen.watch_profile)}")
    log("replay: nothing was recorded while watching")

    # A replay whose game plays back otherwise than recorded (here, one more
    # continue than it took) ends with status 3 when watched to its end, and
    # with 0 when stopped before it: the verdict tells the two apart whatever
    # the machine's speed.
    with open(screen.replay, "rb") as f:
        changed = bytearray(f.read())
    continues = int.from_bytes(changed[44:48], "little") + 1
    changed[44:48] = continues.to_bytes(4, "little")
    changed[-4:] = zlib.crc32(bytes(changed[:-4])).to_bytes(4, "little")
    wrong = os.path.join(screen.workdir, "wrong.vkr")
    with open(wrong, "wb") as f:
        f.write(changed)

    # With PAUSE on another key, Escape still stops the replay.
    settings_dir = os.path.join(screen.env["XDG_CONFIG_HOME"], "verkuolin")
    os.makedirs(settings_dir)
    settings = os.path.join(settings_dir, "settings.ini")
    rebound = "[verkuolin]\nversion = 1\n[keys]\npause = P\n"
    with open(settings, "w") as f:
        f.write(rebound)
    escape_stops_replay(screen, wrong, ship, home, normal, " with PAUSE on P")
    with open(settings) as f:
        if f.read() != rebound:
            raise Failure("watching rewrote the settings")

    screen.launch(["--replay", wrong, "--profile", screen.watch_profile])
    screen.find_window()
    screen.focus()
    screen.key_down("Tab")
    screen.expect_exit(3)
    screen.key_up("Tab")
    log("replay: a replay that plays back otherwise ended with status 3")


def write_settings(screen, text):
    folder = os.path.join(screen.env["XDG_CONFIG_HOME"], "verkuolin")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[verkuolin]\nversion = 1\n" + text)


def replay_without_fps(screen):
    write_settings(screen, "[window]\nframe_rate = off\n")
    return make_replay(screen)


def scenario_replayfps(screen, shtgame, shtsim, source_dir):
    run = Reference(shtsim, source_dir, "1 Z\n60-400 Z\n", 60)
    ship = run.picture("data/image/MyShip.png")
    home = [e for e in run.events(59) if e["op"] == "image" and e["file"].endswith(
        "MyShip.png") and e["x"] < 500][0]
    screen.find_window()
    screen.until_shown("the replay's ship", lambda s: ship.match(s, home["x"], home["y"])
                       >= SHIP_MATCH)
    # The overlay is green text in the top left corner, in every frame; a
    # green bullet passing there is in a few at most.
    shown = 0
    for _ in range(20):
        shot = screen.grab()
        if shot is not None and colour_count(shot, OVERLAY_BOX, OVERLAY_RGB, 24) >= TEXT_PIXELS:
            shown += 1
        time.sleep(0.05)
    if shown >= 10:
        raise Failure(f"the frame-rate overlay shows with FPS DISPLAY off ({shown} of 20 frames)")
    log("replayfps: no frame-rate overlay while watching with FPS DISPLAY off")
    screen.focus()
    screen.key("Escape")
    screen.expect_exit(0)


FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
HINT_RGB = (200, 220, 255)
TITLE_HINT = (200, 178)
NAME_AT = (420, 456)
PAUSE_HINT = (200, 342)
HINT_MATCH = 0.5  # a line of other words scores far under this


def ink_of(text):
    """Where the font's strokes fall when `text` is drawn at (0, 0), 16 pixels high."""
    from PIL import ImageDraw, ImageFont
    font = ImageFont.truetype(FONT, 16)
    picture = Image.new("L", (8 * len(text) + 16, 24), 0)
    ImageDraw.Draw(picture).text((0, 0), text, font=font, fill=255)
    return np.asarray(picture) >= 160


def text_match(shot, at, text, rgb):
    """How well the pixels of colour `rgb` near `at` cover `text` and only it
    (1: exactly), the best over a few pixels of offset."""
    ink = ink_of(text)
    x, y = at
    best = 0.0
    for dy in range(-4, 5):
        for dx in range(-4, 5):
            top, left = y + dy, x + dx
            region = shot[top:top + ink.shape[0], left:left + ink.shape[1]]
            if region.shape[:2] != ink.shape:
                continue
            drawn = (np.abs(region - np.array(rgb)) <= TEXT_TOLERANCE).all(axis=2)
            union = (drawn | ink).sum()
            best = max(best, float((drawn & ink).sum()) / union if union else 0.0)
    return best


def bind_keys_for_hints(screen):
    write_settings(screen, "[keys]\nfire = Space\nskip = S\npause = P\n")
    return []


def scenario_hints(screen, shtgame, shtsim, source_dir):
    title = Reference(shtsim, source_dir, "", 3)
    screen.find_window()
    screen.until_shown("the title with its hint", lambda s: shows_pass(s, title, 2) and text_match(
        s, TITLE_HINT, "SPACE: SELECT", HINT_RGB) >= HINT_MATCH)
    shot = screen.shot
    got = {text: text_match(shot, TITLE_HINT, text, HINT_RGB)
           for text in ("SPACE: SELECT", "Z: SELECT")}
    name = text_match(shot, NAME_AT, "VERKUOLIN", (255, 255, 255))
    log(f"hints: the title's hint matches {got}, the name {name:.2f}")
    if got["Z: SELECT"] >= got["SPACE: SELECT"] or name < HINT_MATCH:
        raise Failure("the title's hint does not name the bound fire key, or the name is missing")

    screen.focus()
    screen.key("space")
    ready = Reference(shtsim, source_dir, "1 Z\n", 60).text(2, "Get Ready")
    screen.until_shown("Get Ready", lambda s: shows_text(s, ready))
    time.sleep(1.5)  # into the stage, where a pause can open
    screen.key("p")
    screen.until_shown("the pause's hint", lambda s: text_match(
        s, PAUSE_HINT, "P: RESUME", HINT_RGB) >= HINT_MATCH)
    paused = {text: text_match(screen.shot, PAUSE_HINT, text, HINT_RGB)
              for text in ("P: RESUME", "ESC: RESUME")}
    log(f"hints: the pause's hint matches {paused}")
    if paused["ESC: RESUME"] >= paused["P: RESUME"]:
        raise Failure("the pause's hint does not name the bound pause key")
    screen.send_close()
    screen.expect_exit(0)

    write_settings(screen, "[keys]\nfire = Space\npause = P\n[window]\nhints = off\n")
    screen.launch([])
    screen.find_window()
    screen.until_shown("the title", lambda s: shows_pass(s, title, 2))
    time.sleep(0.5)
    shot = screen.grab()
    left, top = TITLE_HINT
    if colour_count(shot, (left, top, left + 120, top + 20), HINT_RGB) > 0 or text_match(
            shot, NAME_AT, "VERKUOLIN", (255, 255, 255)) >= HINT_MATCH:
        raise Failure("with HINTS off the title still shows a hint or the name")
    log("hints: with HINTS off the title shows neither")


ATTRACT_AFTER = 30.0  # seconds on the title without a key


def scenario_attract(screen, shtgame, shtsim, source_dir):
    screen.find_window()
    title = Reference(shtsim, source_dir, "", 3)
    on_exit = Reference(shtsim, source_dir, "1 DOWN\n", 3)
    screen.until_shown("the title", lambda s: shows_pass(s, title, 2))
    screen.focus()
    screen.key("Down")
    screen.until_shown("the cursor on EXIT", lambda s: shows_pass(s, on_exit, 2))
    left = time.monotonic()
    # The demo begins 1,875 passes after the last key.
    demo_run = Reference(shtsim, source_dir, "5 DOWN\n", 6 + 1875 + 60, extra=("--attract",))
    demo = demo_run.text(6 + 1875 + 59, "DEMO")
    ready = demo_run.text(6 + 1875 + 10, "Get Ready")
    screen.until_shown("the demo", lambda s: shows_text(s, demo),
                       timeout=ATTRACT_AFTER + PATIENCE, interval=0.1)
    waited = time.monotonic() - left
    log(f"attract: the demo began {waited:.1f} s after the last key")
    # Every pass lasts 16 ms or more: the demo cannot come early.
    if waited < ATTRACT_AFTER - 0.5:
        raise Failure(f"the demo began after only {waited:.1f} s")
    if waited > ATTRACT_AFTER + 5 and "ASAN_OPTIONS" not in os.environ:
        log(f"attract: (a loaded machine: {waited - ATTRACT_AFTER:.1f} s late)")
    screen.until_shown("the demo's game", lambda s: lacks_text(s, ready) and shows_text(s, demo))
    time.sleep(1.0)

    screen.key("z")
    # The title's logo reaches into where "DEMO" stood: the menu tells them apart.
    screen.until_shown("the title back with the cursor on EXIT",
                       lambda s: shows_pass(s, on_exit, 2))
    log("attract: Z brought the title back with the cursor on EXIT")
    time.sleep(1.0)
    if screen.game.poll() is not None:
        raise Failure(f"the key that ended the demo chose EXIT (status {screen.game.returncode})")
    if not shows_pass(screen.grab(), on_exit, 2):
        raise Failure("the title did not stay as it was")
    if os.path.exists(screen.profile):
        raise Failure(f"the demo was recorded: {os.listdir(screen.profile)}")
    log("attract: the key did nothing else, and nothing was recorded")

    # Any key at all: F1, which on the title opens the options, only ends the demo.
    screen.until_shown("the demo again", lambda s: shows_text(s, demo),
                       timeout=ATTRACT_AFTER + PATIENCE, interval=0.1)
    screen.key("F1")
    screen.until_shown("the title back after F1", lambda s: shows_pass(s, on_exit, 2))
    time.sleep(1.0)
    if not shows_pass(screen.grab(), on_exit, 2):
        raise Failure("F1 that ended the demo opened the options")
    log("attract: F1 ended the second demo and opened nothing")
    screen.send_close()
    screen.expect_exit(0)


THEATRE_OVERLAY = list(BusyFrame.HIDDEN[1:]) + [(0, 40, 500, 64)]  # and the practice label


class ReplayReference(Reference):
    """What shtsim draws in passes FIRST to LAST of a replay."""

    def __init__(self, shtsim, source_dir, replay, first, last):
        out = subprocess.run([shtsim, "--replay", replay, "--from", str(first), "--to", str(last),
                              "--trace", "-", "--draws"], cwd=source_dir,
                             env=dict(os.environ, DISPLAY="", WAYLAND_DISPLAY=""),
                             capture_output=True, text=True).stdout
        self.passes = {}
        for line in out.splitlines():
            event = json.loads(line)
            if "frame" in event:
                self.passes[event["frame"]] = event
        self.source_dir = source_dir
        self.pictures = {}


def overlaps(box, other):
    return box[0] < other[2] and other[0] < box[2] and box[1] < other[3] and other[1] < box[3]


def shows_pass_under(shot, reference, frame, overlay):
    """shows_pass, but for what lies under the boxes of `overlay`: the
    theatre draws its own there."""
    events = reference.events(frame)
    for i, event in enumerate(events):
        if is_overlay(event) or scrolls_with_the_clock(event):
            continue
        if event["op"] == "text":
            if tuple(event["rgb"]) == (0, 0, 0) or any(overlaps(text_box(event), box)
                                                       for box in overlay):
                continue
            if not shows_text(shot, event):
                return False
        elif event["op"] == "image":
            picture = reference.picture_of(event)
            later = [text_box(e) if e["op"] == "text" else image_box(reference, e)
                     for e in events[i + 1:]]
            if picture.match(shot, event["x"], event["y"], later + [OVERLAY_BOX] + overlay) \
                    < PICTURE_MATCH:
                return False
    return True


def make_whole_game_replay(screen):
    """A whole game's replay: START to the title after the ending."""
    folder = os.path.join(screen.workdir, "made")
    subprocess.run([screen.shtsim, "--frames", "27214", "--input",
                    os.path.join(screen.source_dir, "bench", "whole_game.input"),
                    "--save-replays", folder], cwd=screen.source_dir, check=True,
                   env=dict(os.environ, DISPLAY=""))
    (name,) = [n for n in os.listdir(folder) if n.endswith(".vkr")]
    screen.replay = os.path.join(folder, name)
    return ["--replay", screen.replay, "--profile", screen.profile]


SEEK_30_S = 30 * 1000 // 16  # passes: 30 s of the game at 16 ms a pass


def scenario_theatre(screen, shtgame, shtsim, source_dir):
    screen.find_window()
    screen.focus()
    start = Reference(shtsim, source_dir, "", 3)
    # Keys pressed while the replay is still being read wait until it is.
    screen.key("space", "Home")
    # Paused at pass 0, which has not moved: the title as it was at START.
    screen.until_shown("the replay's start, paused",
                       lambda s: shows_pass_under(s, start, 2, THEATRE_OVERLAY))
    log("theatre: Space paused, Home went to the start")

    def expect(pass_shown, what):
        reference = ReplayReference(shtsim, source_dir, screen.replay, pass_shown, pass_shown)
        screen.until_shown(f"{what}: pass {pass_shown} as shtsim draws it",
                           lambda s: shows_pass_under(s, reference, pass_shown, THEATRE_OVERLAY))
        # Held: a moment later it is still that pass.
        time.sleep(0.3)
        screen.grab()
        if not shows_pass_under(screen.shot, reference, pass_shown, THEATRE_OVERLAY):
            raise Failure(f"{what}: pass {pass_shown} did not stay")
        log(f"theatre: {what} shows pass {pass_shown}, held")

    screen.key("period")
    expect(0, "'.' stepped")  # START chosen: Get Ready
    screen.key("shift+Right", "shift+Right")
    here = 1 + 2 * SEEK_30_S
    expect(here - 1, "Shift+Right twice")
    screen.key("period")
    expect(here, "'.' stepped")
    screen.key("comma")
    expect(here - 1, "',' stepped back")
    screen.key("shift+Left")
    here -= SEEK_30_S
    expect(here - 1, "Shift+Left went back 30 s")

    if os.path.exists(os.path.join(screen.profile, "scores.json")):
        raise Failure("a score table exists before the take-over")
    screen.key("z")
    log(f"theatre: Z took over at pass {here}; the ships are left to be lost")
    # X hurries the continue countdown along; anything else is left alone.
    deadline = time.monotonic() + PATIENCE * 3
    while screen.game.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("the practice game did not end")
        screen.key("x")
        time.sleep(0.5)
    screen.expect_exit(0)
    screen.game_log.flush()
    with open(os.path.join(screen.workdir, "shtgame.log")) as f:
        said = f.read()
    kept = [line.split(" kept as ", 1)[1].strip() for line in said.splitlines()
            if "practice game is kept as" in line]
    if not kept:
        raise Failure(f"the window did not say where the practice game is kept: {said!r}")
    practice = kept[0]
    if os.path.dirname(practice) != os.path.join(screen.profile, "replays"):
        raise Failure(f"the practice game is kept outside the profile's replays: {practice}")
    log(f"theatre: the practice game ended and is kept as {os.path.basename(practice)}")

    played = subprocess.run([shtsim, "--replay", practice, "--marks"], cwd=source_dir,
                            capture_output=True, text=True, env=dict(os.environ, DISPLAY=""))
    lines = [json.loads(line) for line in played.stdout.splitlines()]
    marks = [m for m in lines if "kind" in m]
    result = lines[-1] if lines else {}
    if played.returncode != 0 or not result.get("verified") or result.get("outcome") != "gameover":
        raise Failure(f"the practice game plays back as {played.stdout!r} {played.stderr!r}")
    if {"pass": here, "kind": "hand_over"} not in marks:
        raise Failure(f"no hand-over at pass {here} among the marks {marks}")
    lost = [m["pass"] for m in marks if m["kind"] == "ship_lost" and m["pass"] > here]
    if not lost:
        raise Failure(f"no ship was lost after the hand-over: {marks}")
    log(f"theatre: it replays in shtsim to GAMEOVER, verified, ships lost at {lost}")
    if os.path.exists(os.path.join(screen.profile, "scores.json")):
        raise Failure("the practice game was entered in a score table")
    log("theatre: no score table was written")


PRACTICE_HEADING = (40, 44)
PRACTICE_LABEL = (8, 44)
PRACTICE_PAUSE_LINE = (200, 362)
YELLOW = (255, 255, 0)


def scenario_practice(screen, shtgame, shtsim, source_dir):
    replays = os.path.join(screen.profile, "replays")

    def kept():
        return sorted(n for n in os.listdir(replays) if n.endswith(".vkr")) \
            if os.path.isdir(replays) else []

    def on_screen(s):
        return text_match(s, PRACTICE_HEADING, "PRACTICE", (255, 255, 255)) >= HINT_MATCH

    def practising(section):
        label = f"PRACTICE: {section}   R: RETRY"
        return lambda s: text_match(s, PRACTICE_LABEL, label, YELLOW) >= HINT_MATCH

    screen.find_window()
    screen.focus()
    time.sleep(0.5)
    screen.key("F2")
    screen.until_shown("the practice screen", on_screen)
    # As it opens: the boss, two ships, AUTO RETRY on, the cursor on START.
    screen.key("z")
    started = time.monotonic()
    screen.until_shown("the boss's practice", practising("BOSS"))
    log(f"practice: the boss's section showed {time.monotonic() - started:.2f} s after START")

    # Left alone, the ship is lost, and the section begins again at once.
    wait_for("a ship lost and the section again", lambda: len(kept()) >= 1, timeout=PATIENCE * 2)
    screen.until_shown("the boss's practice again", practising("BOSS"))
    log(f"practice: a lost ship started the section again ({kept()} kept)")
    screen.key("r")
    wait_for("R's retry", lambda: len(kept()) >= 2)
    screen.until_shown("the boss's practice after R", practising("BOSS"))
    log("practice: R started it again")
    time.sleep(0.5)
    screen.key("Escape")
    screen.until_shown("the pause's second line", lambda s: text_match(
        s, PRACTICE_PAUSE_LINE, "Z: BACK TO PRACTICE", YELLOW) >= HINT_MATCH)
    screen.key("z")
    screen.until_shown("the practice screen again", on_screen)
    log("practice: Escape, then Z in the pause, went back to the practice screen")

    # The stage from its start, fired at for a while and retried: its score is a best.
    # One key a pass at the least: the same key twice in a pass is one push.
    for key in ("Up", "Up", "Up", "Left", "Left", "Down", "Down", "Down", "z"):
        screen.key(key)
        time.sleep(0.1)
    screen.until_shown("the stage's practice", practising("STAGE"))
    screen.key_down("z")
    time.sleep(3)
    screen.key_up("z")
    screen.key("r")
    best = os.path.join(screen.profile, "practice.json")
    wait_for("practice.json", lambda: os.path.exists(best))
    screen.send_close()
    screen.expect_exit(0)
    with open(best) as f:
        bests = json.load(f)
    stage = [b for b in bests["best"] if b["section"] == "stage"]
    if not stage or stage[0]["score"] <= 0:
        raise Failure(f"the stage's score is not among the bests: {bests}")
    log(f"practice: practice.json keeps the stage's {stage[0]['score']} points")
    if os.path.exists(os.path.join(screen.profile, "scores.json")):
        raise Failure("practice entered the score table")
    for name in kept():
        played = subprocess.run([shtsim, "--replay", os.path.join(replays, name)], cwd=source_dir,
                                capture_output=True, text=True, env=dict(os.environ, DISPLAY=""))
        if played.returncode != 0 or '"verified": true' not in played.stdout:
            raise Failure(f"{name} plays back as {played.stdout!r} {played.stderr!r}")
    log(f"practice: the table untouched; all {len(kept())} practice games replay as recorded")



SCENARIOS = {"title": scenario_title, "play": scenario_play, "busy": scenario_busy,
             "close": scenario_close, "installed": scenario_close, "scores": scenario_scores,
             "replay": scenario_replay, "replayfps": scenario_replayfps, "hints": scenario_hints,
             "attract": scenario_attract, "theatre": scenario_theatre,
             "practice": scenario_practice}
PREPARE = {"replay": make_replay, "busy": make_busy_replay, "replayfps": replay_without_fps,
           "hints": bind_keys_for_hints, "theatre": make_whole_game_replay}


def main(argv):
    if len(argv) != 5 or argv[4] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    shtgame, shtsim, source_dir, scenario = argv[1:]
    screen = None
    failed = True
    try:
        screen = Screen(shtgame, source_dir, scenario, shtsim, PREPARE.get(scenario))
        SCENARIOS[scenario](screen, shtgame, shtsim, source_dir)
        failed = False
    except Failure as failure:
        log(f"FAILED: {failure}")
        if screen is not None:
            screen.report()
    finally:
        if screen is not None:
            screen.close(keep_files=failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
