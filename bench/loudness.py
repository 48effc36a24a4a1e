#!/usr/bin/python3
"""The loudness of recordings of the game's sound (EBU R128 / ITU-R BS.1770),
measured by libebur128 (Debian package libebur128-1): the integrated loudness
over the first SECONDS and over the whole recording, the true peak (4x
oversampled), the sample peak and the clipped samples (at full scale).

usage: loudness.py [--first SECONDS] FILE...
  FILE is a 16-bit stereo WAV file at 44.1 kHz (as shtmix writes) or the raw
  samples SDL's disk audio driver writes (the same, without a header).
"""
import argparse
import ctypes
import ctypes.util
import math
import sys

import numpy as np

RATE = 44100
CHANNELS = 2
# libebur128's modes: integrated loudness (with its momentary windows) and
# the true peak (with the sample peak).
MODE_I = (1 << 2) | 1
MODE_TRUE_PEAK = (1 << 5) | (1 << 4) | 1
BLOCK = RATE  # frames handed to the library at a time


def library():
    name = ctypes.util.find_library("ebur128")
    if name is None:
        sys.exit("loudness.py: libebur128 is missing (Debian package libebur128-1)")
    lib = ctypes.CDLL(name)
    lib.ebur128_init.restype = ctypes.c_void_p
    lib.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.ebur128_add_frames_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
    lib.ebur128_loudness_global.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
    lib.ebur128_true_peak.argtypes = [ctypes.c_void_p, ctypes.c_uint,
                                      ctypes.POINTER(ctypes.c_double)]
    lib.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
    return lib


def samples_of(path):
    data = np.fromfile(path, dtype="<i2")
    with open(path, "rb") as f:
        if f.read(4) == b"RIFF":
            data = data[22:]  # the 44-byte header shtmix writes
    return data[:len(data) - len(data) % CHANNELS]


def decibels(linear):
    return 20 * math.log10(linear) if linear > 0 else -math.inf


class Meter:
    def __init__(self, lib):
        self.lib = lib
        self.state = ctypes.c_void_p(lib.ebur128_init(CHANNELS, RATE, MODE_I | MODE_TRUE_PEAK))

    def add(self, samples):
        samples = np.ascontiguousarray(samples, dtype=np.int16)
        for at in range(0, len(samples), BLOCK * CHANNELS):
            block = samples[at:at + BLOCK * CHANNELS]
            self.lib.ebur128_add_frames_short(self.state, block.ctypes.data,
                                              len(block) // CHANNELS)

    def integrated(self):
        out = ctypes.c_double()
        self.lib.ebur128_loudness_global(self.state, ctypes.byref(out))
        return out.value

    def true_peak(self):
        peak = 0.0
        for channel in range(CHANNELS):
            out = ctypes.c_double()
            self.lib.ebur128_true_peak(self.state, channel, ctypes.byref(out))
            peak = max(peak, out.value)
        return decibels(peak)

    def close(self):
        self.lib.ebur128_destroy(ctypes.byref(self.state))


def measure(lib, path, first):
    samples = samples_of(path)
    seconds = len(samples) / CHANNELS / RATE
    head = Meter(lib)
    head.add(samples[:int(first * RATE) * CHANNELS])
    whole = Meter(lib)
    whole.add(samples)
    peak = int(np.abs(samples.astype(np.int32)).max()) if len(samples) else 0
    clipped = int(((samples == 32767) | (samples == -32768)).sum())
    print(f"{path}: {seconds:.1f} s; integrated {head.integrated():.1f} LUFS over the first "
          f"{min(first, seconds):.0f} s, {whole.integrated():.1f} LUFS over the whole; true peak "
          f"{whole.true_peak():.2f} dBTP (first {min(first, seconds):.0f} s: "
          f"{head.true_peak():.2f}); sample peak {decibels(peak / 32768):.2f} dBFS; "
          f"{clipped} clipped samples")
    head.close()
    whole.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--first", type=float, default=75.0)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    lib = library()
    for path in args.files:
        measure(lib, path, args.first)


if __name__ == "__main__":
    main()
