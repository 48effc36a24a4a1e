#!/usr/bin/python3
"""The asset checker must pass the shipped data and catch each kind of
breakage we have actually worried about: wrong grid size, lost alpha, a
panel that hides the black score text or covers its seam, a starfield that
drowns the bullets, explosions that stay small or blink out,
broken/silent/clipped audio, and tunes too short for the phase they
accompany or, for the ending, too long for it.

    /usr/bin/python3 assets/test_check_assets.py [DATA_DIR]"""

import os
import shutil
import struct
import sys
import tempfile
import unittest
import wave

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, HERE)
import check_assets  # noqa: E402

DATA = os.path.join(HERE, "..", "data")


def png(path, w, h, rgba):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    c = cairo.Context(s)
    c.set_source_rgba(*rgba)
    c.paint()
    s.write_to_png(path)


def wav(path, value, n=4410):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(struct.pack("<h", value) * n)


def short_tune(path):
    """Valid SMF with 120 short notes at 120 bpm: about 30 s."""
    ev = b"\x00\xff\x51\x03\x07\xa1\x20"
    for _ in range(120):
        ev += b"\x00\x90\x3c\x64" + b"\x83\x60\x80\x3c\x00"
    ev += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(ev)) + ev)


def long_tune(path):
    """Valid SMF with 110 notes of two beats at 30 bpm: 440 s."""
    ev = b"\x00\xff\x51\x03\x3d\x09\x00"
    for _ in range(110):
        ev += b"\x00\x90\x3c\x64" + b"\x87\x40\x80\x3c\x00"
    ev += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(ev)) + ev)


def bright_star(path):
    """A star layer with one star as bright as the bullets."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, 500, 480)
    c = cairo.Context(s)
    c.set_source_rgba(0.8, 0.8, 0.8, 1)
    c.rectangle(250, 240, 2, 2)
    c.fill()
    s.write_to_png(path)


def small_blast(path):
    """An explosion strip whose blast stays a 40 px ball and is gone by its
    fourth cell."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1200, 120)
    c = cairo.Context(s)
    for i in range(3):
        c.set_source_rgba(1, 0.9, 0.6, 1)
        c.arc(i * 120 + 60, 60, 20, 0, 6.3)
        c.fill()
    s.write_to_png(path)


def card_over_seam(path):
    """The shipped panel with a light card painted over its left edge."""
    s = cairo.ImageSurface.create_from_png(path)
    c = cairo.Context(s)
    c.set_source_rgba(1, 1, 1, 1)
    c.rectangle(0, 150, 30, 90)
    c.fill()
    s.write_to_png(path)


def truncate(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[: len(data) // 2])


# (file under the data dir, how to break it, text the report must contain)
CASES = [
    ("image/boss.png", lambda p: png(p, 63, 64, (1, 0, 0, 0.5)), "expected 64x64"),
    ("image/MyShip.png", lambda p: png(p, 32, 32, (1, 1, 1, 0.9)), "no fully transparent"),
    ("image/stg.png", lambda p: png(p, 140, 480, (0.1, 0.1, 0.2, 1)), "not light enough"),
    ("image/MyShip2.bmp", truncate, "MyShip2.bmp"),
    ("image/3.png", os.remove, "missing"),
    ("sound/bang.wav", lambda p: wav(p, 3), "silent"),
    ("sound/bang2.wav", lambda p: wav(p, 32767), "too hot"),
    ("sound/entenka.mid", truncate, "not a valid Standard MIDI"),
    ("sound/mattaribiyori.mid", short_tune, "needs at least 180"),
    ("sound/mattaribiyori.mid", long_tune, "must end within 198"),
    ("image/stars-near.png", bright_star, "against the brightest star"),
    ("image/stars-far.png", os.remove, "missing"),
    ("image/stars-far.png", lambda p: png(p, 500, 480, (0, 0, 0, 0)), "the sky has holes"),
    ("image/mavu-btleffect061.png", small_blast, "the blast covers 40 px"),
    ("image/mavu-btleffect061.png", small_blast, "the last cell is empty"),
    ("image/mavu-btleffect061.png", small_blast, "cell 3 has nothing bright"),
    ("image/stg.png", card_over_seam, "the seam at x 0 is broken"),
]


class CheckAssetsTest(unittest.TestCase):
    def test_shipped_data_passes(self):
        errors, _ = check_assets.check_dir(DATA)
        self.assertEqual(errors, [])

    def test_each_breakage_is_reported(self):
        for rel, breaker, expected in CASES:
            with self.subTest(file=rel), tempfile.TemporaryDirectory() as tmp:
                shutil.copytree(DATA, os.path.join(tmp, "data"))
                target = os.path.join(tmp, "data", rel)
                breaker(target)
                errors, _ = check_assets.check_dir(os.path.join(tmp, "data"))
                hits = [e for e in errors if expected in e and os.path.basename(rel) in e]
                self.assertTrue(hits, f"{rel}: wanted '{expected}', got {errors}")

    def test_duration_follows_tempo_changes(self):
        # 960 ticks at 500000 us/beat, then 960 ticks at 1000000 us/beat.
        secs = check_assets.smf_seconds(480, [(0, 500000), (960, 1000000)], 1920)
        self.assertAlmostEqual(secs, 1.0 + 2.0)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        DATA = sys.argv.pop(1)
    unittest.main()
