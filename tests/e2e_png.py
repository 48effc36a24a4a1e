#!/usr/bin/python3
"""shtsim --png: the pictures of chosen passes, drawn by the SDL backend
offscreen and without a display, show what the trace of the same run says
those passes draw.

usage: e2e_png.py SHTSIM SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

from e2e_window import Reference, lacks_text, shows_pass

# Down and Up on the title, START, then the ship rising behind "Get Ready" and
# the first enemies, bullets, shots and beams of the stage.
SCRIPT = "1 DOWN\n10 UP\n20 Z\n80-300 Z\n"
FRAMES = 310
PASSES = (5, 15, 40, 95, 300)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    shtsim, source_dir = argv[1:]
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
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


def shot_of(tmp, frame):
    return np.asarray(Image.open(os.path.join(tmp, f"{frame}.png")).convert("RGB")).astype(
        np.int16)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
