#!/usr/bin/python3
"""The real game in a real X window, played with real key events.

Each run starts a private Xvfb (on a display number it picks itself), starts
shtgame in it with SDL's dummy audio driver, finds the window by its class,
presses keys with xdotool (XTEST, as a keyboard would) and reads the window's
pixels back. What the pixels should show comes from shtsim at the same state
of the game: where each text and picture is drawn, in which colour, and from
which file; the pixels are compared region by region with that, so the art
and the font may change without touching this test.

usage: e2e_window.py SHTGAME SHTSIM SOURCE_DIR SCENARIO
  title   the window (caption, 640x480 client area, close button), the menu as
          the trace draws it, Down moves the cursor, Z on EXIT ends the process
          with status 0 within a second
  play    START, Get Ready, the ship rises and moves while a cursor key is held,
          Escape pauses (the field freezes) and resumes, closing the window in
          mid-stage ends the process with status 0
  close   closing the window on the title ends the process with status 0
  installed  SHTGAME is an installed copy, started in an empty directory: it
          finds its data by itself and shows the title as shtsim draws it
  scores  a short game played to GAMEOVER: its score is kept in the profile's
          table and shows on the title under the menu as shtsim draws that
          table, and its replay plays back in shtsim to the same result
  replay  shtgame --replay plays a replay made by shtsim: Tab held plays it
          four times as fast and the window closes by itself at its end,
          Escape ends it early, and nothing is recorded while watching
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

import numpy as np
from PIL import Image
from Xlib import X, display, error, protocol

CAPTION = "ヴェルクオリン"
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
    """What shtsim draws in each pass of a run with the given key script."""

    def __init__(self, shtsim, source_dir, script, frames, extra=()):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(script)
        try:
            out = subprocess.run([shtsim, "--frames", str(frames), "--input", f.name,
                                  "--trace", "-", "--draws", *extra], cwd=source_dir,
                                 env=dict(os.environ, DISPLAY="", WAYLAND_DISPLAY=""),
                                 capture_output=True, text=True, check=True).stdout
        finally:
            os.unlink(f.name)
        self.passes = [json.loads(line) for line in out.splitlines()]
        self.source_dir = source_dir
        self.pictures = {}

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
            ids = self.xdotool("search", "--onlyvisible", "--classname", "shtgame").split()
            return ids[0] if ids else None
        self.window = self.display.create_resource_object("window", int(wait_for(
            "the game's window", probe, interval=0.1)))
        return self.window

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

    def until_shown(self, what, check):
        """Grabs the window until check(shot) holds."""
        def probe():
            if self.game.poll() is not None:
                raise Failure(f"shtgame ended with status {self.game.returncode} while "
                              f"waiting for {what}")
            shot = self.grab()
            return shot is not None and check(shot)
        wait_for(what, probe)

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


# ------------------------------------------------------------- scenarios ---

def check_window(screen):
    window = screen.find_window()
    name = screen.xdotool("getwindowname", str(window.id)).strip()
    props = subprocess.run(["xprop", "-id", str(window.id), "_NET_WM_NAME", "WM_PROTOCOLS"],
                           env=screen.env, capture_output=True, text=True).stdout
    if f'_NET_WM_NAME(UTF8_STRING) = "{CAPTION}"' not in props:
        raise Failure(f"caption is not {CAPTION}: {props.strip()} / {name}")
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


def make_replay(screen):
    """A replay of START, firing and moving, cut off while in play."""
    script = os.path.join(screen.workdir, "replay.input")
    with open(script, "w") as f:
        f.write("1 Z\n60-400 Z\n400-700 Z LEFT\n")
    folder = os.path.join(screen.workdir, "made")
    subprocess.run([screen.shtsim, "--frames", str(REPLAY_PASSES + 1), "--input", script,
                    "--save-replays", folder], cwd=screen.source_dir, check=True,
                   env=dict(os.environ, DISPLAY=""))
    (name,) = [n for n in os.listdir(folder) if n.endswith(".vkr")]
    screen.replay = os.path.join(folder, name)
    screen.watch_profile = os.path.join(screen.workdir, "watch-profile")
    return ["--replay", screen.replay, "--profile", screen.watch_profile]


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
    screen.launch(["--replay", screen.replay, "--profile", screen.watch_profile])
    screen.find_window()
    screen.focus()
    shown = time.monotonic()
    screen.until_shown("the replay's ship", lambda s: ship.match(s, home["x"], home["y"])
                       >= SHIP_MATCH)
    screen.key("Escape")
    screen.expect_exit(0)
    took = time.monotonic() - shown
    log(f"replay: the ship flew in, Escape ended the replay {took:.1f} s after the window showed")
    if took >= normal and "ASAN_OPTIONS" not in os.environ:
        raise Failure(f"Escape: the replay ran on for {took:.1f} s, to its end")
    if os.path.exists(screen.watch_profile):
        raise Failure(f"watching recorded: {os.listdir(screen.watch_profile)}")
    log("replay: nothing was recorded while watching")


THEATRE_OVERLAY = [(0, 380, 500, 480),    # the status, the timeline, the help, the keys
                   (500, 450, 640, 480),  # the keys on the panel
                   (0, 40, 500, 64)]      # the practice label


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


SCENARIOS = {"title": scenario_title, "play": scenario_play, "close": scenario_close,
             "installed": scenario_close, "scores": scenario_scores, "replay": scenario_replay,
             "theatre": scenario_theatre}
PREPARE = {"replay": make_replay, "theatre": make_whole_game_replay}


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
