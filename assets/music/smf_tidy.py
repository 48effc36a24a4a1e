#!/usr/bin/python3
"""Pull every track's end-of-track marker back to the last note.

abc2midi writes the tempo track's end marker at an arbitrary tick; after a
ritardando it can land over a minute past the music, and since the game
waits for the tune to finish, that would be a minute of dead air.

    smf_tidy.py FILE.mid   (rewritten in place)"""

import struct
import sys


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def read_vlq(data, i):
    value = 0
    while True:
        b = data[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, i


def split_track(body):
    """-> list of [tick, raw_event_bytes]; running status is expanded so the
    events can be re-timed independently."""
    events, i, tick, status = [], 0, 0, 0
    while i < len(body):
        delta, i = read_vlq(body, i)
        tick += delta
        start = i
        if body[i] & 0x80:
            status = body[i]
            i += 1
        if status == 0xFF:
            mlen, j = read_vlq(body, i + 1)
            i = j + mlen
            raw = body[start:i]
        elif status in (0xF0, 0xF7):
            slen, j = read_vlq(body, i)
            i = j + slen
            raw = body[start:i]
        else:
            n = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
            raw = bytes([status]) + body[i:i + n]
            i += n
        events.append([tick, raw])
    return events


def tidy(data):
    hlen, fmt, ntracks, division = struct.unpack(">IHHH", data[4:14])
    pos = 8 + hlen
    tracks = []
    for _ in range(ntracks):
        (tlen,) = struct.unpack(">I", data[pos + 4:pos + 8])
        tracks.append(split_track(data[pos + 8:pos + 8 + tlen]))
        pos += 8 + tlen
    # The voice tracks end where the score ends (trailing rests included, so
    # the last chord can ring); only the tempo track overshoots.
    ends = [tr[-1][0] for tr in tracks[1:] if tr]
    music_end = max(ends) if ends else tracks[0][-1][0]
    out = [data[:8 + hlen]]
    for tr in tracks:
        body, prev = [], 0
        for tick, raw in tr:
            if raw[:2] == b"\xff\x2f":
                tick = max(prev, min(tick, music_end))
            body.append(vlq(tick - prev) + raw)
            prev = tick
        body = b"".join(body)
        out.append(b"MTrk" + struct.pack(">I", len(body)) + body)
    return b"".join(out)


if __name__ == "__main__":
    path = sys.argv[1]
    with open(path, "rb") as f:
        fixed = tidy(f.read())
    with open(path, "wb") as f:
        f.write(fixed)
