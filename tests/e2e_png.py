#!/usr/bin/python3
"""shtsim --png: the pictures of chosen passes, drawn by the SDL backend
offscreen and without a display, show what the trace of the same run says
those passes draw; and a text drawn over a light field keeps a dark outline.

usage: e2e_png.py SHTSIM SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

from e2e_window import Reference, lacks_text, shows_pass, shows_text, text_box

# Down and Up on the title, START, then the ship rising behind "Get Ready" and
# the first enemies, bullets, shots and beams of the stage.
SCRIPT = "1 DOWN\n10 UP\n20 Z\n80-300 Z\n"
FRAMES = 310
PASSES = (5, 15, 40, 95, 300)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    shtsim, source_dir = os.path.abspath(argv[1]), argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        pictures = [f"{frame}:{os.path.join(tmp, f'{frame}.png')}" for frame in PASSES]
        try:
            trace = Reference(shtsim, source_dir, SCRIPT, FRAMES,
                              [arg for picture in pictures for arg in ("--png", picture)])
        except subprocess.CalledProcessError as failure:
            print(f"shtsim ended with status {failure.returncode}: {failure.stderr}")
            return 1
        for frame in PASSES:
            image = Image.open(os.path.join(tmp, f"{frame}.png"))
            if image.size != (640, 480):
                failures.append(f"pass {frame}: the picture is {image.size}, not 640x480")
                continue
            shot = np.asarray(image.convert("RGB")).astype(np.int16)
            if not shows_pass(shot, trace, frame, same_clock=True):
                failures.append(f"pass {frame}: the picture does not show what the trace draws")
        # Only the chosen line is red.
        if not lacks_text(shot_of(tmp, 5), dict(trace.text(5, "START"), rgb=[255, 0, 0])):
            failures.append("pass 5: START is red with the cursor on EXIT")
        if not lacks_text(shot_of(tmp, 15), dict(trace.text(15, "EXIT"), rgb=[255, 0, 0])):
            failures.append("pass 15: EXIT is red with the cursor on START")
    failures += outline_failures(shtsim, source_dir)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


# Darker than any part of the light ground the outline test lays under the field.
OUTLINE_DARK = 64
OUTLINE_PIXELS = 20  # a word's outline has hundreds; stray dark pixels none


def outline_failures(shtsim, source_dir):
    """With the far star layer swapped for an even light grey, each text of
    the title (red and white) must show its colour inside a ring of dark
    pixels; without the outline, nothing in its box is dark."""
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copytree(os.path.join(source_dir, "data"), os.path.join(tmp, "data"))
        Image.new("RGBA", (500, 480), (150, 150, 150, 255)).save(
            os.path.join(tmp, "data", "image", "stars-far.png"))
        picture = os.path.join(tmp, "title.png")
        try:
            trace = Reference(shtsim, tmp, "", 3, ["--png", f"2:{picture}"])
        except subprocess.CalledProcessError as failure:
            return [f"shtsim on a light field ended with status {failure.returncode}"]
        shot = shot_of(tmp, 2, picture)
        for s in ("⇒START", "EXIT"):
            event = trace.text(2, s)
            left, top, right, bottom = text_box(event)
            region = shot[top:bottom, left:right]
            dark = int((region.max(axis=2) < OUTLINE_DARK).sum())
            if not shows_text(shot, event) or dark < OUTLINE_PIXELS:
                failures.append(f"{s} over a light field: {dark} dark pixels around it, "
                                f"wanted {OUTLINE_PIXELS} or more")
    return failures


def shot_of(tmp, frame, path=None):
    path = path or os.path.join(tmp, f"{frame}.png")
    return np.asarray(Image.open(path).convert("RGB")).astype(np.int16)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
