#!/usr/bin/env python3
"""Every data file damaged in turn: the game must play on, never crash.

Each image, sound and tune is in turn missing, empty, cut to half its length,
replaced by random bytes, kept only up to its header with random bytes after
it, or replaced by a well-formed file of the same kind that is far too small
(a 1x1 picture, a sound of no samples, a tune of no notes). For each, a copy of data/ with that one file damaged is the working
directory of two runs of 1000 passes: shtsim (the headless backend) and
shtsdloffscreen (the SDL backend, with SDL's dummy video and audio drivers and
its software renderer, so the real decoders read the damaged file). A run fails
on a non-zero exit, any sanitizer report, a hang, or fewer passes than asked;
a missing file must also load as nothing (the headless trace never shows it, the
SDL backend counts a failed load) while the game plays on.

usage: corrupt_data.py SHTSIM SHTSDLOFFSCREEN DATA_DIR [ONLY]
  ONLY: run just the cases whose label contains it, e.g. "tiny" or "boss.png"
"""
import concurrent.futures
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PASSES = 1000
SEED = 7  # the SDL run's keys
HEADER_BYTES = 64
TIMEOUT = 300  # seconds; a hang is a failure
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "task list ")

# Start, fly and fire, pause and resume: enough to draw every kind of object
# and play the sounds and the stage tune.
KEYS = """1 Z
60-300 Z LEFT
300-600 Z RIGHT UP
600-605 ESC
650-655 ESC
660-999 Z DOWN
"""


def tiny_file(path):
    """A well-formed file of the path's kind with next to nothing in it."""
    if path.endswith(".png"):
        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body)))
        header = struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)  # 1x1 RGBA
        pixels = zlib.compress(b"\0\0\0\0\0")
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) +
                chunk(b"IEND", b""))
    if path.endswith(".bmp"):
        info = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, 4, 2835, 2835, 0, 0)
        return b"BM" + struct.pack("<IHHI", 14 + 40 + 4, 0, 0, 14 + 40) + info + b"\0" * 4
    if path.endswith(".wav"):
        fmt = struct.pack("<HHIIHH", 1, 1, 22050, 44100, 2, 16)
        return (b"RIFF" + struct.pack("<I", 4 + 8 + 16 + 8) + b"WAVEfmt " +
                struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", 0))
    if path.endswith(".mid"):
        track = b"\x00\xff\x2f\x00"  # end of track, nothing before it
        return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" +
                struct.pack(">I", len(track)) + track)
    raise ValueError(path)


def damage(path, how, rng):
    size = os.path.getsize(path)
    if how == "missing":
        os.remove(path)
        return
    with open(path, "rb") as f:
        data = f.read()
    if how == "empty":
        data = b""
    elif how == "truncated":
        data = data[: size // 2]
    elif how == "random":
        data = rng.randbytes(size)
    elif how == "garbled":
        data = data[:HEADER_BYTES] + rng.randbytes(max(size - HEADER_BYTES, 0))
    elif how == "tiny":
        data = tiny_file(path)
    with open(path, "wb") as f:
        f.write(data)


def sanitizer_lines(text):
    return [line for line in text.splitlines() if any(m in line for m in SANITIZER_MARKS)]


def run(command, cwd, env):
    try:
        done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                              errors="replace", timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None
    return done


def check_headless(shtsim, work, relative, how):
    with open(os.path.join(work, "keys.txt"), "w") as f:
        f.write(KEYS)
    done = run([shtsim, "--frames", str(PASSES), "--input", "keys.txt", "--trace", "trace.jsonl",
                "--draws"], work, os.environ)
    if done is None:
        return ["headless: hung"]
    problems = [f"headless: {line}" for line in sanitizer_lines(done.stderr)]
    if done.returncode != 0:
        problems.append(f"headless: exit status {done.returncode}: {done.stderr[-2000:]}")
        return problems
    files = set()
    passes = 0
    with open(os.path.join(work, "trace.jsonl")) as f:
        for line in f:
            passes += 1
            for event in json.loads(line)["events"]:
                if event["op"] in ("image", "sound"):
                    files.add(event["file"])
    if passes != PASSES:
        problems.append(f"headless: {passes} passes instead of {PASSES}")
    if how == "missing" and relative in files:
        problems.append(f"headless: the missing {relative} was drawn or played")
    if "data/image/stg.png" != relative and "data/image/stg.png" not in files:
        problems.append("headless: the game stopped drawing (no side panel)")
    return problems


def check_sdl(offscreen, work, relative, how):
    # Full stacks, so that tests/lsan.supp matches the libraries' reports exactly.
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "fast_unwind_on_malloc=0"]))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               SDL_RENDER_DRIVER="software", ASAN_OPTIONS=asan)
    done = run([offscreen, str(PASSES), str(SEED)], work, env)
    if done is None:
        return ["sdl: hung"]
    problems = [f"sdl: {line}" for line in sanitizer_lines(done.stderr)]
    if done.returncode != 0:
        problems.append(f"sdl: exit status {done.returncode}: {done.stderr[-3000:]}")
        return problems
    report = re.search(r"(\d+) passes; (\d+) of \d+ images and (\d+) of \d+ sounds", done.stdout)
    if report is None or int(report[1]) != PASSES:
        problems.append(f"sdl: ran short: {done.stdout[-500:]!r}")
        return problems
    failed_images, failed_sounds = int(report[2]), int(report[3])
    report = report[0]
    if how is None and failed_images + failed_sounds != 0:
        problems.append(f"sdl: intact data failed to load: {report} {done.stderr[-2000:]}")
    if how == "missing" and relative.startswith("data/image/") and failed_images == 0:
        problems.append(f"sdl: the missing {relative} loaded")
    if how == "missing" and relative.endswith(".wav") and failed_sounds == 0:
        problems.append(f"sdl: the missing {relative} loaded")
    return problems


def one_case(shtsim, offscreen, data, relative, how, index):
    try:
        with tempfile.TemporaryDirectory(prefix="sht-corrupt-") as work:
            shutil.copytree(data, os.path.join(work, "data"))
            if how is not None:
                damage(os.path.join(work, relative), how, random.Random(index))
            return (check_headless(shtsim, work, relative, how) +
                    check_sdl(offscreen, work, relative, how))
    except OSError as error:
        return [f"could not run: {error}"]


def main():
    shtsim, offscreen, data = (os.path.abspath(a) for a in sys.argv[1:4])
    # What the runs load: the demo game (demo.vkr) is read only by the title's
    # attract mode, whose reader the fuzzer takes care of.
    files = sorted(os.path.relpath(os.path.join(root, name), os.path.dirname(data))
                   for root, _, names in os.walk(data) for name in names
                   if name.endswith((".png", ".bmp", ".wav", ".mid")))
    cases = [("intact data", None)] + [(f, how) for f in files
                                       for how in ("missing", "empty", "truncated", "random",
                                                   "garbled", "tiny")]
    only = sys.argv[4] if len(sys.argv) > 4 else ""
    cases = [(f, how) for f, how in cases if only in (f if how is None else f"{f} {how}")]
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        futures = [pool.submit(one_case, shtsim, offscreen, data, f, how, i)
                   for i, (f, how) in enumerate(cases)]
        for (f, how), future in zip(cases, futures):
            problems = future.result()
            label = f if how is None else f"{f} {how}"
            print(("FAIL " if problems else "ok   ") + label, flush=True)
            for p in problems:
                print("     " + p)
            failures += bool(problems)
    damaged = sum(how is not None for _, how in cases)
    print(f"{len(files)} files, {damaged} damaged copies, {2 * len(cases)} runs "
          f"of {PASSES} passes: {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
