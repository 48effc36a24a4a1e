#!/usr/bin/python3
"""The options screen and the settings file in the real game, under Xvfb.

Built on e2e_window.py: each run starts a private Xvfb and shtgame with a
settings file of its own ($XDG_CONFIG_HOME in a temporary folder), presses
keys with xdotool and reads the window's pixels back. Where the options
screen draws its lines is fixed (the layout constants below, as in
source/frontend/OptionsScreen.cpp); the chosen line is the red one.

usage: e2e_options.py SHTGAME SHTSIM SOURCE_DIR SCENARIO
  rebind  F1 on the title opens the options; fire is bound to A there and
          saved; the screen's help then names A, and A works there; back on
          the title Z no longer starts a game and A does; in the stage Z
          fires nothing and A fires the beam
  fit     (with openbox, on a 1280x960 screen) WINDOW SIZE at FIT started
          fullscreen: F11 leaves it for a window that fits the screen with
          its frame, 640x480, not 1280x960
  music   SDL's disk audio driver records the sound: with the music at 10
          (effects at 0) the stage's tune is heard; with the music turned
          down to 0 on the options screen, nothing is
  window  (with openbox, which fullscreen needs) the window size ×2 chosen on
          the options screen resizes the window to 1280×960 and it opens at
          that size on the next start; fullscreen chosen there is fullscreen
          on the next start too, and F11 then leaves it for 1280×960 and is
          remembered as well; at ×2, fullscreen, back from it and at 800×700
          the title is shtsim's picture, enlarged nearest-neighbour by a whole
          number and centred between black bands
  focus   losing the focus in mid-stage opens the pause; getting it back
          leaves it paused until Escape; with the option off (in a file given
          with --settings) nothing happens
"""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from Xlib import X

from e2e_window import (OPTIONS_HINT_BOX, OVERLAY_BOX, PATIENCE, TITLE_HINT_BOXES, Failure,
                        Reference, Screen, log, colour_count, lacks_text, passes_since_launch,
                        same_as_shtsim, shows_pass, shows_text, text_match, wait_for,
                        TEXT_PIXELS)

RED = (255, 0, 0)
# The options screen's layout (OptionsScreen.cpp): label column, the first
# setting line and, after the keys' header, the first key line, all 17 pixels apart.
LABEL_X = 40
FIRST_LINE_Y = 72
LINE_SPACING = 17
SETTING_LINES = 10
FIRST_KEY_Y = FIRST_LINE_Y + LINE_SPACING * SETTING_LINES + 10 + LINE_SPACING
KEY_SPACING = LINE_SPACING
ABOUT_Y = 432
HELP_Y = 454
LINE_MUSIC, LINE_WINDOW_SIZE, LINE_FULLSCREEN, LINE_FIRE = 0, 2, 3, SETTING_LINES + 4
WHITE = (255, 255, 255)

BEAM_MATCH = 0.9
SILENCE = 64  # largest sample (of 32767) still taken for silence
HEARD = 1000  # a tune playing reaches well past this


def line_y(line):
    if line < SETTING_LINES:
        return FIRST_LINE_Y + LINE_SPACING * line
    return FIRST_KEY_Y + KEY_SPACING * (line - SETTING_LINES)


def chosen(shot, line):
    """Whether the line's label is drawn in red, as the chosen one is."""
    y = line_y(line)
    return colour_count(shot, (LABEL_X, y, LABEL_X + 140, y + 20), RED) >= TEXT_PIXELS


def settings_path(config):
    return os.path.join(config, "verkuolin", "settings.ini")


def write_settings(config, text):
    os.makedirs(os.path.join(config, "verkuolin"), exist_ok=True)
    with open(settings_path(config), "w") as f:
        f.write("[verkuolin]\nversion = 1\n" + text)


def setting(config, section, key):
    """The value of a key in the settings file, or None."""
    try:
        with open(settings_path(config)) as f:
            text = f.read()
    except FileNotFoundError:
        return None
    current = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            current = line.strip("[]").strip()
        elif "=" in line and current == section:
            name, _, value = line.partition("=")
            if name.strip() == key:
                return value.strip()
    return None


def until_saved(config, section, key, value):
    wait_for(f"[{section}] {key} = {value} in the settings file",
             lambda: setting(config, section, key) == value)


class Game(Screen):
    """The game with its own settings folder, and pictures read whatever the
    window's size: the picture is found where the game puts it, a whole
    multiple of 640x480 centred in the window, and read back at 640x480."""

    def __init__(self, shtgame, source_dir, scenario, config, **kwargs):
        env = dict(kwargs.pop("env", {}), XDG_CONFIG_HOME=config)
        super().__init__(shtgame, source_dir, scenario, env=env, **kwargs)

    def size(self):
        geometry = self.window.get_geometry()
        return geometry.width, geometry.height

    def grab(self):
        try:
            width, height = self.size()
            scale = max(1, min(width // 640, height // 480))
            left, top = (width - 640 * scale) // 2, (height - 480 * scale) // 2
            image = self.window.get_image(left, top, 640 * scale, 480 * scale, X.ZPixmap,
                                          0xFFFFFFFF)
        except Exception:
            return None  # not viewable (yet), or resized under our feet
        pixels = np.frombuffer(image.data, dtype=np.uint8)
        if pixels.size != 640 * scale * 480 * scale * 4:
            return None
        bgrx = pixels.reshape(480 * scale, 640 * scale, 4)[::scale, ::scale]
        self.shot = bgrx[..., 2::-1].astype(np.int16)
        return self.shot

    def grab_whole(self):
        """The whole client area as rows of RGB, whatever its size, or None."""
        try:
            width, height = self.size()
            image = self.window.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        except Exception:
            return None
        pixels = np.frombuffer(image.data, dtype=np.uint8)
        if pixels.size != width * height * 4:
            return None
        return pixels.reshape(height, width, 4)[..., 2::-1].astype(np.int16)

    def open_options(self):
        self.key("F1")
        self.until_shown("the options screen, MUSIC chosen", lambda s: chosen(s, LINE_MUSIC))

    def choose(self, line):
        """Down until `line` is the red one, one key at a time."""
        for at in range(LINE_MUSIC + 1, line + 1):
            self.key("Down")
            self.until_shown(f"options line {at} chosen", lambda s, at=at: chosen(s, at))

    def window_state(self):
        return subprocess.run(["xprop", "-id", str(self.window.id), "_NET_WM_STATE"],
                              env=self.env, capture_output=True, text=True).stdout


@contextlib.contextmanager
def running(game):
    """The game until the block ends; its files are kept when a check fails."""
    passed = False
    try:
        yield game
        passed = True
    except Failure:
        game.report()
        raise
    finally:
        game.close(keep_files=not passed)


def title_reference(shtsim, source_dir):
    return Reference(shtsim, source_dir, "", 3)


def start_game(game, shtsim, source_dir, key="z"):
    """From the title through "Get Ready" until the ship is home; where it is."""
    run = Reference(shtsim, source_dir, "1 Z\n", 60)
    ready = run.text(2, "Get Ready")
    ship = run.picture("data/image/MyShip.png")
    home = [e for e in run.events(59) if e["op"] == "image"
            and e["file"].endswith("MyShip.png") and e["x"] < 500][0]
    game.key(key)
    game.until_shown("Get Ready", lambda s: shows_text(s, ready))
    game.until_shown("the ship in its place", lambda s: ship.match(s, home["x"], home["y"]) >= 0.85)
    return home


def enlarged(whole):
    """Where the window's picture is, as the game places it: a whole multiple
    of 640x480 centred in the window (or 640x480 when the window is smaller),
    and why it is not there when it isn't: bands around it not black, or its
    pixels not enlarged nearest-neighbour."""
    height, width = whole.shape[:2]
    scale = max(1, min(width // 640, height // 480))
    left, top = (width - 640 * scale) // 2, (height - 480 * scale) // 2
    place = (slice(top, top + 480 * scale), slice(left, left + 640 * scale))
    bands = whole.copy()
    bands[place] = 0
    if bands.any():
        return None, f"{int(bands.any(axis=2).sum())} pixels of the bands are not black"
    picture = whole[place]
    shot = picture[::scale, ::scale]
    blocks = np.repeat(np.repeat(shot, scale, axis=0), scale, axis=1)
    if (blocks != picture).any():
        return None, (f"{int((blocks != picture).any(axis=2).sum())} pixels of the picture are "
                      f"not enlarged {scale} times nearest-neighbour")
    return (shot, scale, left, top), None


def title_as_shtsim(game, shtsim, source_dir, what):
    """The window shows the title scaled by a whole number, nearest-neighbour,
    centred between black bands, and the picture is shtsim's."""
    found = {}

    def placed():
        whole = game.grab_whole()
        if whole is None:
            return False
        found["last"] = passes_since_launch(game)
        found["place"], found["fault"] = enlarged(whole)
        found["size"] = whole.shape[1::-1]
        return found["place"] is not None
    try:
        # A window just resized shows its old picture until the game draws anew.
        wait_for(f"{what} in its place", placed)
    except Failure:
        raise Failure(f"{what}: {found.get('fault', 'the window cannot be read')}")
    shot, scale, left, top = found["place"]
    log(f"{what}: {found['size'][0]}x{found['size'][1]}, the picture {scale} times at "
        f"({left}, {top}), nearest-neighbour, black bands")
    last = found["last"]
    same_as_shtsim(game, Reference(shtsim, source_dir, "", last + 1), shot, what, last,
                   hidden=(OVERLAY_BOX, OPTIONS_HINT_BOX, *TITLE_HINT_BOXES))


# ------------------------------------------------------------- scenarios ---

def scenario_rebind(workdir, shtgame, shtsim, source_dir):
    config = os.path.join(workdir, "config")
    game = Game(shtgame, source_dir, "rebind", config)
    with running(game):
        game.find_window()
        title = title_reference(shtsim, source_dir)
        game.until_shown("the title", lambda s: shows_pass(s, title, 2))
        game.focus()
        game.open_options()
        game.choose(LINE_FIRE)
        game.key("z")
        waiting = {"x": LABEL_X, "y": ABOUT_Y, "s": "PRESS THE NEW KEY FOR FIRE", "rgb": RED}
        game.until_shown("the wait for fire's new key", lambda s: shows_text(s, waiting))
        game.key("a")
        until_saved(config, "keys", "fire", "A")
        log("rebind: fire = A saved")
        game.until_shown("the wait to end", lambda s: lacks_text(s, waiting))
        # The help names the key that now changes a line, and it does so here.
        help_a = "↑↓: CHOOSE   ←→ A: CHANGE   ESC: BACK"
        help_z = "↑↓: CHOOSE   ←→ Z: CHANGE   ESC: BACK"
        game.until_shown("the help naming A", lambda s: text_match(
            s, (LABEL_X, HELP_Y), help_a, WHITE) > text_match(s, (LABEL_X, HELP_Y), help_z, WHITE))
        game.key("a")
        game.until_shown("A waiting for fire's new key again", lambda s: shows_text(s, waiting))
        game.key("Escape")
        game.until_shown("the wait to end", lambda s: lacks_text(s, waiting))
        log("rebind: the help names A, and A works on the options screen")
        game.key("Escape")
        game.until_shown("the title again", lambda s: shows_pass(s, title, 2))

        # Z is nobody's key now: the menu stays.
        game.key("z")
        time.sleep(0.7)
        game.until_shown("the title", lambda s: shows_pass(s, title, 2))
        home = start_game(game, shtsim, source_dir, key="a")
        log("rebind: Z did nothing on the title, A started the game")

        fired = Reference(shtsim, source_dir, "1 Z\n60-129 Z\n", 129)
        beam = fired.picture("data/image/beam.png")
        beam_x = [e for e in fired.events(128) if e["op"] == "image"
                  and e["file"].endswith("beam.png")][0]["x"]

        def beams(shot):
            return max(beam.match(shot, beam_x, y) for y in range(0, home["y"]))

        game.key_down("z")
        time.sleep(0.7)
        game.grab()
        game.key_up("z")
        if beams(game.shot) >= BEAM_MATCH:
            raise Failure("Z, no longer fire, fired a beam")
        game.key_down("a")
        game.until_shown("the beam climbing from the ship", lambda s: beams(s) >= BEAM_MATCH)
        game.key_up("a")
        log("rebind: in the stage Z fires nothing, A fires the beam")
        game.send_close()
        game.expect_exit(0)


def peak_after(path, offset, seconds):
    """The loudest sample the disk driver writes over `seconds` from `offset`
    bytes into its file (signed 16-bit samples)."""
    deadline = time.monotonic() + PATIENCE
    wanted = offset + int(seconds * 44100 * 4)
    while os.path.getsize(path) < wanted:
        if time.monotonic() > deadline:
            raise Failure(f"the disk audio file stopped growing at {os.path.getsize(path)} bytes")
        time.sleep(0.1)
    with open(path, "rb") as f:
        f.seek(offset - offset % 4)
        data = f.read(wanted - offset)
    samples = np.frombuffer(data[:len(data) - len(data) % 2], dtype="<i2")
    return int(np.abs(samples.astype(np.int32)).max()) if samples.size else 0


def stage_peak(game, config, shtsim, source_dir, audio):
    start_game(game, shtsim, source_dir)
    # The tune starts with the stage, just after "Get Ready"; give it a moment.
    time.sleep(1.0)
    offset = os.path.getsize(audio)
    return peak_after(audio, offset, 3.0)


def scenario_music(workdir, shtgame, shtsim, source_dir):
    if not os.path.exists("/usr/share/sounds/sf2/TimGM6mb.sf2"):
        raise Failure("the soundfont timgm6mb-soundfont is not installed: no tune to hear")
    peaks = {}
    for volume in (10, 0):
        config = os.path.join(workdir, f"config-{volume}")
        audio = os.path.join(workdir, f"sound-{volume}.raw")
        # Effects off in both runs: whatever is heard is the tune.
        write_settings(config, "[sound]\nmusic = 10\neffects = 0\n")
        game = Game(shtgame, source_dir, f"music-{volume}", config,
                    env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio})
        with running(game):
            game.find_window()
            title = title_reference(shtsim, source_dir)
            game.until_shown("the title", lambda s: shows_pass(s, title, 2))
            game.focus()
            if volume == 0:
                game.open_options()
                for _ in range(10):
                    game.key("Left")
                    time.sleep(0.1)
                until_saved(config, "sound", "music", "0")
                game.key("Escape")
                game.until_shown("the title again", lambda s: shows_pass(s, title, 2))
            peaks[volume] = stage_peak(game, config, shtsim, source_dir, audio)
            log(f"music: at {volume} the stage's loudest sample is {peaks[volume]}")
            game.send_close()
            game.expect_exit(0)
    if peaks[10] < HEARD:
        raise Failure(f"the tune at music 10 is not heard (loudest sample {peaks[10]})")
    if peaks[0] > SILENCE:
        raise Failure(f"the tune at music 0 is still heard (loudest sample {peaks[0]})")


def scenario_window(workdir, shtgame, shtsim, source_dir):
    config = os.path.join(workdir, "config")
    big = "2048x1536x24"

    def start(name):
        return Game(shtgame, source_dir, name, config, screen_size=big, window_manager=True)

    game = start("window-1")
    with running(game):
        game.find_window()
        wait_for("a 640x480 window", lambda: game.size() == (640, 480))
        title = title_reference(shtsim, source_dir)
        game.until_shown("the title", lambda s: shows_pass(s, title, 2))
        game.focus()
        game.open_options()
        game.choose(LINE_WINDOW_SIZE)
        game.key("Right")
        until_saved(config, "window", "scale", "2")
        wait_for("the window at twice the size", lambda: game.size() == (1280, 960))
        log("window: ×2 resized the window to 1280x960 and was saved")
        game.send_close()
        game.expect_exit(0)

    game = start("window-2")
    with running(game):
        game.find_window()
        wait_for("the window at twice the size again", lambda: game.size() == (1280, 960))
        game.until_shown("the title", lambda s: shows_pass(s, title, 2))
        title_as_shtsim(game, shtsim, source_dir, "the title at x2")
        log("window: the next start opened it at 1280x960")
        game.focus()
        game.open_options()
        game.choose(LINE_FULLSCREEN)
        game.key("z")
        until_saved(config, "window", "fullscreen", "on")
        wait_for("the window fullscreen", lambda: "FULLSCREEN" in game.window_state())
        game.send_close()
        game.expect_exit(0)

    game = start("window-3")
    with running(game):
        game.find_window()
        wait_for("the window fullscreen from the start",
                 lambda: "FULLSCREEN" in game.window_state())
        game.until_shown("the title", lambda s: shows_pass(s, title, 2))
        log(f"window: the next start is fullscreen ({game.window_state().strip()}, "
            f"{game.size()[0]}x{game.size()[1]})")
        title_as_shtsim(game, shtsim, source_dir, "the title fullscreen")
        # F11 out of it: back to the chosen size, and remembered as well.
        game.focus()
        game.key("F11")
        until_saved(config, "window", "fullscreen", "off")
        wait_for("the window back at twice the size", lambda: game.size() == (1280, 960))
        log("window: F11 left fullscreen for 1280x960, and the file says so")
        title_as_shtsim(game, shtsim, source_dir, "the title back from fullscreen")
        # A size that is no multiple of the picture's: black bands all round.
        game.xdotool("windowsize", str(game.window.id), "800", "700")
        wait_for("the window at 800x700", lambda: game.size() == (800, 700))
        title_as_shtsim(game, shtsim, source_dir, "the title at 800x700")
        game.send_close()
        game.expect_exit(0)


def frame_extents(game):
    """The window manager's frame round the window: left, right, top, bottom."""
    out = subprocess.run(["xprop", "-id", str(game.window.id), "_NET_FRAME_EXTENTS"],
                         env=game.env, capture_output=True, text=True).stdout
    if "=" not in out:
        return None
    return [int(v) for v in out.split("=")[1].split(",")]


def scenario_fit(workdir, shtgame, shtsim, source_dir):
    config = os.path.join(workdir, "config")
    write_settings(config, "[window]\nscale = fit\nfullscreen = on\n")
    game = Game(shtgame, source_dir, "fit", config, screen_size="1280x960x24",
                window_manager=True)
    with running(game):
        game.find_window()
        wait_for("the window fullscreen", lambda: "FULLSCREEN" in game.window_state())
        title = title_reference(shtsim, source_dir)
        game.until_shown("the title", lambda s: shows_pass(s, title, 2))
        game.focus()
        game.key("F11")
        wait_for("the window out of fullscreen", lambda: "FULLSCREEN" not in game.window_state())
        # The frame comes after the window: the size is settled once it has.
        time.sleep(3)
        extents = frame_extents(game)
        width, height = game.size()
        log(f"fit: out of fullscreen the window is {width}x{height}, its frame {extents}")
        if extents is None or sum(extents) == 0:
            raise Failure("openbox put no frame round the window")
        left, right, top, bottom = extents
        if width + left + right > 1280 or height + top + bottom > 960:
            raise Failure(f"the window, {width}x{height} in a frame of {extents}, runs off the "
                          "1280x960 screen")
        if (width, height) != (640, 480):
            raise Failure(f"FIT gave {width}x{height}, not the 640x480 that fits with the frame")
        game.send_close()
        game.expect_exit(0)


class Elsewhere:
    """Another window that takes the keyboard's focus, as a window manager
    gives it to whatever the player clicks next."""

    def __init__(self, display):
        screen = display.screen()
        self.display = display
        self.window = screen.root.create_window(0, 0, 40, 40, 0, screen.root_depth,
                                                X.InputOutput, X.CopyFromParent,
                                                background_pixel=screen.white_pixel)
        self.window.map()
        display.sync()

    def take_focus(self):
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()


def scenario_focus(workdir, shtgame, shtsim, source_dir):
    paused = Reference(shtsim, source_dir, "1 Z\n60 ESC\n", 62)
    pause = paused.text(61, "Pause\u3000状態です。")
    for option in ("on", "off"):
        config = os.path.join(workdir, f"config-{option}")
        args = []
        if option == "off":
            # Given with --settings, in place of the one in the configuration folder.
            elsewhere = os.path.join(workdir, "elsewhere")
            write_settings(elsewhere, "[window]\npause_on_focus_loss = off\n")
            args = ["--settings", settings_path(elsewhere)]
        game = Game(shtgame, source_dir, f"focus-{option}", config, args=args)
        with running(game):
            game.find_window()
            title = title_reference(shtsim, source_dir)
            game.until_shown("the title", lambda s: shows_pass(s, title, 2))
            game.focus()
            start_game(game, shtsim, source_dir)
            elsewhere = Elsewhere(game.display)
            elsewhere.take_focus()
            if option == "off":
                time.sleep(1.0)
                game.until_shown("the stage going on", lambda s: lacks_text(s, pause))
                log("focus: with the option off (from --settings), losing the focus does not pause")
            else:
                game.until_shown("the pause", lambda s: shows_text(s, pause))
                log("focus: losing the focus in mid-stage opened the pause")
                game.focus()
                time.sleep(0.7)
                game.until_shown("the pause still", lambda s: shows_text(s, pause))
                game.key("Escape")
                game.until_shown("the pause to end", lambda s: lacks_text(s, pause))
                log("focus: the focus back left it paused; Escape ended the pause")
            game.send_close()
            game.expect_exit(0)


SCENARIOS = {"rebind": scenario_rebind, "music": scenario_music, "window": scenario_window,
             "fit": scenario_fit,
             "focus": scenario_focus}


def main(argv):
    if len(argv) != 5 or argv[4] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    shtgame, shtsim, source_dir, scenario = argv[1:]
    workdir = tempfile.mkdtemp(prefix=f"e2e-options-{scenario}-")
    try:
        SCENARIOS[scenario](workdir, shtgame, shtsim, source_dir)
    except Failure as failure:
        log(f"FAILED: {failure}")
        log(f"the settings and sound files are kept in {workdir}")
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
