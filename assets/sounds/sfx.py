#!/usr/bin/python3
"""Sound effects synthesised from noise and sine sweeps.

Noise comes from a hashed sample counter rather than numpy's RNG so the
bytes never change between numpy releases.  Peaks stay around -7 dBFS:
several explosions often overlap in the mixer."""

import os
import sys
import wave

import numpy as np

RATE = 44100


def noise(n, seed):
    """White noise in [-1, 1) from a splitmix64 hash of the sample index."""
    with np.errstate(over="ignore"):
        x = np.arange(n, dtype=np.uint64) + np.uint64(seed) * np.uint64(0x9E3779B97F4A7C15)
        x = (x ^ (x >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        x = (x ^ (x >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        x = x ^ (x >> np.uint64(31))
    return (x >> np.uint64(11)).astype(np.float64) / float(1 << 53) * 2.0 - 1.0


def lowpass(sig, cutoff):
    """One-pole low-pass with a per-sample cutoff (Hz) so bursts can darken as they decay."""
    cutoff = np.broadcast_to(np.asarray(cutoff, dtype=np.float64), sig.shape)
    a = 1.0 - np.exp(-2.0 * np.pi * cutoff / RATE)
    out = np.empty_like(sig)
    y = 0.0
    for i in range(len(sig)):
        y += a[i] * (sig[i] - y)
        out[i] = y
    return out


def sweep(f0, f1, dur, t):
    """Sine whose pitch glides exponentially from f0 to f1 over dur seconds."""
    k = np.log(f1 / f0) / dur
    tt = np.minimum(t, dur)
    phase = 2 * np.pi * f0 * (np.exp(k * tt) - 1) / k + 2 * np.pi * f1 * np.maximum(t - dur, 0)
    return np.sin(phase)


def attack(t, ms):
    return np.minimum(1.0, t / (ms / 1000.0))


def normalise(sig, peak):
    return sig * (peak / np.max(np.abs(sig)))


def bang():
    """Small enemy popping: bright crack, darkening hiss, short low thump."""
    dur = 0.42
    t = np.arange(int(dur * RATE)) / RATE
    hiss = lowpass(noise(len(t), 61), 7000 * np.exp(-t / 0.08) + 400) * np.exp(-t / 0.085)
    thump = sweep(150, 48, 0.18, t) * np.exp(-t / 0.09)
    crack = noise(len(t), 62) * np.exp(-t / 0.008)
    sig = (2.2 * hiss + 0.8 * thump + 0.3 * crack) * attack(t, 1.5)
    # Release tail so the file ends in silence, not a click.
    sig *= np.clip((dur - t) / 0.05, 0, 1)
    return normalise(sig, 0.45)


def bang2():
    """The player's ship going down: deep boom, long rumble, crackling debris."""
    dur = 1.6
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    boom = sweep(95, 28, 0.7, t) * np.exp(-t / 0.45)
    rumble = lowpass(noise(n, 51), 250 + 1800 * np.exp(-t / 0.25)) * np.exp(-t / 0.5)
    roar = lowpass(noise(n, 52), 4000 * np.exp(-t / 0.15) + 300) * np.exp(-t / 0.2)
    # Sparse crackles scattered through the tail.
    pops = (noise(n, 53) > 0.9992).astype(np.float64) * (noise(n, 54) * 0.5 + 0.5)
    crackle = lowpass(pops, 3000) * 12 * np.exp(-t / 0.6) * (t > 0.12)
    sig = (0.8 * boom + 2.6 * rumble + 2.0 * roar + 0.8 * crackle) * attack(t, 3)
    sig *= np.clip((dur - t) / 0.25, 0, 1)
    return normalise(sig, 0.5)


def blip():
    """Two-note menu chirp."""
    dur = 0.16
    t = np.arange(int(dur * RATE)) / RATE
    f = np.where(t < 0.06, 880.0, 1320.0)
    phase = 2 * np.pi * np.cumsum(f) / RATE
    tone = np.sin(phase) + 0.25 * np.sin(2 * phase)
    env = attack(t, 3) * np.exp(-t / 0.07) * np.clip((dur - t) / 0.02, 0, 1)
    return normalise(tone * env, 0.35)


def write_wav(path, sig):
    pcm = np.clip(np.rint(sig * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def build(out):
    d = os.path.join(out, "sound")
    os.makedirs(d, exist_ok=True)
    write_wav(os.path.join(d, "bang.wav"), bang())
    write_wav(os.path.join(d, "bang2.wav"), bang2())
    write_wav(os.path.join(d, "14.wav"), blip())


if __name__ == "__main__":
    build(sys.argv[1])
