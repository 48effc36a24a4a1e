#!/usr/bin/env python3
"""Whether two recordings of the game's music (bench/record.sh with
MUTE_EFFECTS=1, before and after a change) sound the same, level aside.

  - The level of each, and their difference (a deliberate change of level is
    allowed for: everything else is compared at equal level).
  - Sample for sample, each tune: 20 s of the after recording, from 5 s
    into the tune (found from the pass it starts at, as a share of the
    recording), is looked for in the before recording within 40 s either
    side by cross-correlation, and the difference of the two at that lag,
    after the best gain, is given against the music: identical synthesis
    leaves only rounding. A tune restarts from its first note, so the two
    games' different timing does not matter.

usage: compare_music.py BEFORE.raw AFTER.raw [PASS...]   (16-bit stereo, 44.1 kHz)
  PASS: the passes at which tunes start (default: those of bench/whole_game.input)"""
import sys

import numpy as np

RATE = 44100


def load(path):
    samples = np.fromfile(path, dtype="<i2").astype(np.float64) / 32768
    return samples.reshape(-1, 2).mean(axis=1)


def db(power):
    return 10 * np.log10(max(power, 1e-30))


TUNE_PASSES = [51, 4849, 14611]  # the stage's, the boss's and the ending's tunes
PASSES = 27400  # the whole game, 16 ms each
EXCERPT = 20 * RATE
SEARCH = 40 * RATE


def find(excerpt, signal, around):
    """Where in `signal`, within SEARCH of `around`, `excerpt` fits best."""
    start = max(0, around - SEARCH)
    window = signal[start:around + SEARCH + len(excerpt)]
    size = 1 << int(np.ceil(np.log2(len(window) + len(excerpt))))
    correlation = np.fft.irfft(np.fft.rfft(window, size) * np.conj(np.fft.rfft(excerpt, size)), size)
    return start + int(np.argmax(correlation[:len(window) - len(excerpt)]))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    before, after = load(sys.argv[1]), load(sys.argv[2])
    passes = [int(p) for p in sys.argv[3:]] or TUNE_PASSES
    level_before, level_after = db(np.mean(before ** 2)), db(np.mean(after ** 2))
    print(f"level over the whole recording: before {level_before:.2f} dBFS, after"
          f" {level_after:.2f} dBFS ({level_after - level_before:+.2f} dB; the games' timing differs)")
    for tune, pass_ in enumerate(passes):
        at_after = int(pass_ / PASSES * len(after)) + 5 * RATE
        at_before = int(pass_ / PASSES * len(before)) + 5 * RATE
        excerpt = after[at_after:at_after + EXCERPT]
        found = find(excerpt, before, at_before)
        match = before[found:found + len(excerpt)]
        gain = np.dot(match, excerpt) / np.dot(excerpt, excerpt)
        residual = match - gain * excerpt
        print(f"tune {tune + 1} (pass {pass_}): after x {gain:.4f} ({20 * np.log10(gain):+.2f} dB)"
              f" matches before to {db(np.mean(residual ** 2)) - db(np.mean(match ** 2)):.1f} dB under"
              f" the music")


if __name__ == "__main__":
    main()
