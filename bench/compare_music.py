#!/usr/bin/env python3
"""Whether two recordings of the game's music (bench/record.sh with
MUTE_EFFECTS=1, before and after a change) sound the same, level aside.

  - The level of each, and their difference (a deliberate change of level is
    allowed for: everything else is compared at equal level).
  - Sample for sample: the first tune of each is found (the first sound after
    the title's silence), the two are aligned to the sample by
    cross-correlation over 20 s, and the difference of the two over the
    tune's first 60 s, after the best gain, is given against the music:
    identical synthesis leaves only rounding.
  - Over the whole game: the spread of the two long-term spectra in
    third-octave bands from 50 Hz to 16 kHz, at equal level.

usage: compare_music.py BEFORE.raw AFTER.raw   (16-bit stereo, 44.1 kHz)"""
import sys

import numpy as np

RATE = 44100


def load(path):
    samples = np.fromfile(path, dtype="<i2").astype(np.float64) / 32768
    return samples.reshape(-1, 2).mean(axis=1)


def db(power):
    return 10 * np.log10(max(power, 1e-30))


def first_sound(signal):
    return int(np.argmax(np.abs(signal) > 1e-3))


def bands(signal):
    """Mean power in third-octave bands, from a long-term spectrum."""
    size = 1 << 15
    frames = len(signal) // size
    window = np.hanning(size)
    power = np.zeros(size // 2 + 1)
    for i in range(frames):
        power += np.abs(np.fft.rfft(signal[i * size:(i + 1) * size] * window)) ** 2
    freqs = np.fft.rfftfreq(size, 1 / RATE)
    centres = 1000 * 2 ** (np.arange(-13, 13) / 3)
    return np.array([power[(freqs >= c / 2 ** (1 / 6)) & (freqs < c * 2 ** (1 / 6))].sum()
                     for c in centres])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    before, after = load(sys.argv[1]), load(sys.argv[2])
    level_before, level_after = db(np.mean(before ** 2)), db(np.mean(after ** 2))
    print(f"level: before {level_before:.2f} dBFS, after {level_after:.2f} dBFS"
          f" ({level_after - level_before:+.2f} dB)")

    start_before, start_after = first_sound(before), first_sound(after)
    span = 20 * RATE
    a = before[start_before:start_before + span]
    b = after[start_after:start_after + span]
    size = 1 << int(np.ceil(np.log2(2 * span)))
    correlation = np.fft.irfft(np.fft.rfft(a, size) * np.conj(np.fft.rfft(b, size)), size)
    lag = int(np.argmax(correlation))
    lag = lag - size if lag > size // 2 else lag
    length = 60 * RATE
    a = before[start_before + lag:start_before + lag + length]
    b = after[start_after:start_after + length]
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    gain = np.dot(a, b) / np.dot(b, b)
    residual = a - gain * b
    print(f"first tune, {n / RATE:.0f} s aligned to the sample (lag {lag}): after x {gain:.4f}"
          f" ({20 * np.log10(gain):+.2f} dB) matches before to"
          f" {db(np.mean(residual ** 2)) - db(np.mean(a ** 2)):.1f} dB under the music")

    spectrum_before, spectrum_after = bands(before), bands(after)
    spread = 10 * np.log10(spectrum_after / spectrum_before)
    spread -= np.median(spread)
    print(f"whole game, third-octave bands 50 Hz to 16 kHz at equal level: after differs by"
          f" {spread.min():+.2f} to {spread.max():+.2f} dB")


if __name__ == "__main__":
    main()
