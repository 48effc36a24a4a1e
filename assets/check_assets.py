#!/usr/bin/python3
"""Verify every picture, sound and tune the game loads.

    /usr/bin/python3 assets/check_assets.py DATA_DIR [--regen-check]

Exits 0 when everything is fine; otherwise prints one line per problem and
exits 1.  --regen-check additionally rebuilds the data into a temporary
directory with assets/generate and demands byte-identical files, which
catches hand-edited outputs and non-deterministic generators."""

import filecmp
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# name -> (width, height, needs transparency).  Grids are fixed by the game's
# cell arithmetic, so the exact size matters, not just "big enough".
IMAGES = {
    "MyShip.png": (32, 32, True),
    "mavu-btleffect051.png": (1200, 120, True),
    "mavu-btleffect061.png": (1200, 120, True),
    "mavu-btleffect045.png": (1200, 120, True),
    "3.png": (512, 64, True),
    "jewel2k-5.png": (24, 24, True),
    "jewel2m-5.png": (24, 24, True),
    "jewel2o-5.png": (24, 24, True),
    "jewel2i-5.png": (24, 24, True),
    "jewel2o-2.png": (24, 24, True),
    "2.png": (480, 24, True),
    "jewel2a-4.png": (24, 24, True),
    "beam.png": (24, 24, True),
    "Actor6_0.png": (96, 128, True),
    "Actor9.png": (96, 128, True),
    "Actor10.png": (96, 128, True),
    "Actor11.png": (96, 128, True),
    "aes.png": (32, 32, True),
    "boss.png": (64, 64, True),
    "stg.png": (140, 480, False),
    "options.png": (500, 480, False),
    "staff.png": (640, 480, False),
    "logo.png": (340, 90, True),
}
# The starfield's layers, far to near: one field each, checked on their own
# terms (see check_starfield). The far one is the sky, opaque; the others are
# light over nothing.
STAR_LAYERS = ["stars-far.png", "stars-mid.png", "stars-near.png"]
FIELD_SIZE = (500, 480)
# Every bullet and shot the game draws must stand out against the brightest
# star: its colour against the star's at least 3:1, the contrast asked of
# graphics that must be seen (WCAG 2.1, non-text contrast). name -> the
# 24x24 cells the game draws, or None for the whole picture. Of the fragment
# wheel the game draws cell 14 alone (SplitKind in Bullet.cpp); the deep
# blue cells 4-7 would not pass, so a change of fragment colour comes here.
BULLETS = {"jewel2k-5.png": None, "jewel2m-5.png": None, "jewel2o-5.png": None,
           "jewel2i-5.png": None, "jewel2o-2.png": None, "2.png": [14],
           "jewel2a-4.png": None, "beam.png": None}
BULLET_CONTRAST = 3.0
# A sprite's dark rim is what sets it off from explosions, not its colour.
RIM_LUMINANCE = 0.02
# Explosion sheets: ten 120x120 cells, five passes each. At its widest a blast
# must cover at least EXPLOSION_ACROSS px (half opaque or more); it must stay
# bright (a pixel over half white) for the first EXPLOSION_BRIGHT_CELLS cells,
# still show (alpha 32 or more) in its last cell, and keep off the cell's edge.
EXPLOSIONS = ["mavu-btleffect051.png", "mavu-btleffect061.png", "mavu-btleffect045.png"]
EXPLOSION_CELL = 120
EXPLOSION_ACROSS = 100
EXPLOSION_BRIGHT_CELLS = 6
EXPLOSION_LAST_ALPHA = 32
BMPS = {"MyShip2.bmp": (32, 32)}
SOUNDS = ["bang.wav", "bang2.wav", "14.wav"]
# name -> (minimum, maximum) seconds from the first event to the last note's
# end. A tune is played once: the stage's and the boss's must last as long as
# their phase can (the stage runs 4,601 passes to the boss, 73.6 s); the
# ending's must be over, its last chord fully sounded, before the ending's
# 12,601 passes (201.6 s) are, with room for the synthesiser's release and
# for opening the tune.
TUNES = {"hosinokirameki.mid": (80.0, None), "entenka.mid": (140.0, None),
         "mattaribiyori.mid": (180.0, 198.0)}

# Regions of stg.png the game prints black text / ship icons onto: (x0, y0, x1, y1).
PANEL_TEXT_AREAS = [(50, 30, 130, 46), (0, 170, 80, 186), (0, 200, 128, 232)]
# Their card reaches this far past them on every side the panel has room on.
PANEL_MARGIN = 4


def check_png(path, w, h, needs_alpha, errors):
    try:
        import cairo
    except ImportError:
        return check_png_header(path, w, h, errors)
    try:
        surf = cairo.ImageSurface.create_from_png(path)
    except Exception as e:  # cairo raises MemoryError/IOError on junk
        errors.append(f"{path}: cannot decode PNG ({e})")
        return None
    if (surf.get_width(), surf.get_height()) != (w, h):
        errors.append(f"{path}: size {surf.get_width()}x{surf.get_height()}, expected {w}x{h}")
    if needs_alpha:
        if surf.get_format() != cairo.FORMAT_ARGB32:
            errors.append(f"{path}: no alpha channel (background must be transparent)")
            return surf
        alphas = alpha_values(surf)
        if 0 not in alphas:
            errors.append(f"{path}: no fully transparent pixels (background must be transparent)")
        if max(alphas) < 200:
            errors.append(f"{path}: nothing opaque drawn")
    return surf


def alpha_values(surf):
    surf.flush()
    data = bytes(surf.get_data())
    stride, w, h = surf.get_stride(), surf.get_width(), surf.get_height()
    # ARGB32 is native-endian 32-bit; alpha is the high byte.
    off = 3 if sys.byteorder == "little" else 0
    return {data[y * stride + x * 4 + off] for y in range(h) for x in range(w)}


def check_png_header(path, w, h, errors):
    with open(path, "rb") as f:
        head = f.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        errors.append(f"{path}: not a PNG")
        return None
    pw, ph = struct.unpack(">II", head[16:24])
    if (pw, ph) != (w, h):
        errors.append(f"{path}: size {pw}x{ph}, expected {w}x{h}")
    return None


def check_panel(surf, path, errors):
    """Black 16px text must be readable where the game prints it, on a card
    that reaches past it, and the seam against the field must run the
    panel's whole height."""
    surf.flush()
    data = bytes(surf.get_data())
    stride = surf.get_stride()
    w, h = surf.get_width(), surf.get_height()
    m = PANEL_MARGIN
    areas = [(max(0, x0 - m), max(0, y0 - m), min(w, x1 + m), min(h, y1 + m))
             for x0, y0, x1, y1 in PANEL_TEXT_AREAS]
    for y in range(h):
        b, g, r, a = data[y * stride: y * stride + 4]
        if not (b > r and b > 200 and g > 120):
            errors.append(f"{path}: the seam at x 0 is broken at y {y}")
            break
    for x0, y0, x1, y1 in areas:
        dark = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                b, g, r, a = data[y * stride + x * 4: y * stride + x * 4 + 4]
                if a < 250 or (r * 0.3 + g * 0.59 + b * 0.11) < 170:
                    dark += 1
        if dark > (x1 - x0) * (y1 - y0) * 0.02:
            errors.append(f"{path}: area {x0},{y0}-{x1},{y1} is not light enough for black text")


def pixels(surf):
    """(premultiplied bytes BGRA as stored by cairo on little-endian, stride)."""
    surf.flush()
    return bytes(surf.get_data()), surf.get_stride()


def luminance(r, g, b):
    """WCAG relative luminance of an sRGB colour given in 0..255."""
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def brightest_star(layers):
    """The brightest light the starfield can show at any scroll offsets, as
    (luminance, column, name of the layer brightest there). The layers only
    slide up and down, so a column's light never leaves it: per column,
    adding up each layer's brightest values bounds whatever the layers show
    there stacked."""
    w, h = FIELD_SIZE
    sums = [[0, 0, 0] for _ in range(w)]
    brightest = [(0.0, "") for _ in range(w)]
    for name, surf in layers:
        data, stride = pixels(surf)
        top = [[0, 0, 0] for _ in range(w)]
        for y in range(h):
            row = data[y * stride: y * stride + w * 4]
            for x in range(w):
                b, g, r = row[4 * x], row[4 * x + 1], row[4 * x + 2]
                t = top[x]
                if r > t[0]:
                    t[0] = r
                if g > t[1]:
                    t[1] = g
                if b > t[2]:
                    t[2] = b
        for x in range(w):
            for c in range(3):
                sums[x][c] += top[x][c]
            brightest[x] = max(brightest[x], (luminance(*top[x]), name))
    best = (0.0, 0, "")
    for x in range(w):
        lum = luminance(*(min(255, v) for v in sums[x]))
        if lum > best[0]:
            best = (lum, x, brightest[x][1])
    return best


def sprite_colour(surf, x0, y0, w, h):
    """A bullet's colour: the mean of its fully opaque pixels, leaving out its
    dark rim; None if it has none."""
    data, stride = pixels(surf)
    total, n = [0, 0, 0], 0
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            b, g, r, a = data[y * stride + 4 * x: y * stride + 4 * x + 4]
            if a == 255 and luminance(r, g, b) > RIM_LUMINANCE:
                total = [total[0] + r, total[1] + g, total[2] + b]
                n += 1
    return tuple(v / n for v in total) if n else None


def check_starfield(data_dir, errors):
    """Each layer is faint light over dark sky, and every bullet stands out
    against the brightest star; returns that star's luminance (None if the
    layers could not all be read)."""
    layers = []
    for name in STAR_LAYERS:
        path = os.path.join(data_dir, "image", name)
        if not os.path.isfile(path):
            errors.append(f"{path}: missing")
            continue
        surf = check_png(path, *FIELD_SIZE, False, errors)
        if surf is None or (surf.get_width(), surf.get_height()) != FIELD_SIZE:
            continue
        import cairo  # check_png decoded it, so cairo is there
        sky = name == STAR_LAYERS[0]
        if sky and surf.get_format() != cairo.FORMAT_RGB24 and min(alpha_values(surf)) < 255:
            errors.append(f"{path}: the sky has holes (it is copied, not blended, over the field)")
            continue
        if not sky:
            if surf.get_format() != cairo.FORMAT_ARGB32:
                errors.append(f"{path}: no alpha channel (a star layer only adds light)")
                continue
            alphas = alpha_values(surf)
            if 0 not in alphas or max(alphas) < 16:
                errors.append(f"{path}: no stars, or no dark sky between them")
                continue
        layers.append((name, surf))
    if len(layers) != len(STAR_LAYERS):
        return None
    star, column, layer = brightest_star(layers)
    for name, cells in BULLETS.items():
        path = os.path.join(data_dir, "image", name)
        try:
            surf = cairo.ImageSurface.create_from_png(path)
        except Exception:
            continue  # reported with the pictures
        for cell in cells or [None]:
            x0 = 0 if cell is None else cell * 24
            w = surf.get_width() if cell is None else 24
            colour = sprite_colour(surf, x0, 0, w, surf.get_height())
            label = name if cell is None else f"{name} cell {cell}"
            if colour is None:
                errors.append(f"{path}: {label} has no opaque body to see")
                continue
            ratio = (luminance(*colour) + 0.05) / (star + 0.05)
            if ratio < BULLET_CONTRAST:
                errors.append(f"{path}: {label} stands out {ratio:.2f}:1 against the brightest "
                              f"star ({layer}, column {column}), needs {BULLET_CONTRAST:.0f}:1")
    return star


def check_explosion(surf, path, errors):
    data, stride = pixels(surf)
    cell = EXPLOSION_CELL
    widest = 0
    for i in range(surf.get_width() // cell):
        opaque_x, opaque_y, bright, top, edge = set(), set(), False, 0, 0
        for y in range(cell):
            for x in range(cell):
                o = y * stride + 4 * (i * cell + x)
                b, g, r, a = data[o: o + 4]
                top = max(top, a)
                if a >= 128:
                    opaque_x.add(x)
                    opaque_y.add(y)
                if r * 0.3 + g * 0.59 + b * 0.11 >= 128:
                    bright = True
                if x in (0, cell - 1) or y in (0, cell - 1):
                    edge = max(edge, a)
        if opaque_x:
            widest = max(widest, max(opaque_x) - min(opaque_x) + 1,
                         max(opaque_y) - min(opaque_y) + 1)
        if i < EXPLOSION_BRIGHT_CELLS and not bright:
            errors.append(f"{path}: cell {i} has nothing bright left: the blast is over too soon")
        if edge > 8:
            errors.append(f"{path}: cell {i} reaches its edge (alpha {edge}): the square shows")
        if i == surf.get_width() // cell - 1 and top < EXPLOSION_LAST_ALPHA:
            errors.append(f"{path}: the last cell is empty (alpha {top}): the blast blinks out")
    if widest < EXPLOSION_ACROSS:
        errors.append(f"{path}: at its widest the blast covers {widest} px, "
                      f"needs {EXPLOSION_ACROSS}")


def check_bmp(path, w, h, errors):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        errors.append(f"{path}: not a BMP")
        return
    size, _, _, offset = struct.unpack("<IHHI", data[2:14])
    hdr, bw, bh, planes, bpp, comp = struct.unpack("<IiiHHI", data[14:34])
    if size != len(data) or offset >= len(data) or planes != 1 or hdr < 40:
        errors.append(f"{path}: inconsistent BMP header")
    if (bw, abs(bh)) != (w, h):
        errors.append(f"{path}: size {bw}x{abs(bh)}, expected {w}x{h}")
    if bpp not in (24, 32) or comp not in (0, 3):
        errors.append(f"{path}: unexpected BMP format ({bpp} bpp, compression {comp})")
    row = ((bw * bpp + 31) // 32) * 4
    if offset + row * abs(bh) > len(data):
        errors.append(f"{path}: pixel data truncated")


def check_wav(path, errors):
    try:
        with wave.open(path, "rb") as w:
            rate, width, ch, n = w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()
            frames = w.readframes(n)
    except (wave.Error, EOFError) as e:
        errors.append(f"{path}: cannot decode WAV ({e})")
        return
    if rate not in (22050, 44100):
        errors.append(f"{path}: sample rate {rate}, expected 22050 or 44100")
    if width != 2 or ch not in (1, 2):
        errors.append(f"{path}: expected 16-bit mono/stereo, got {width * 8}-bit x{ch}")
        return
    samples = struct.unpack(f"<{len(frames) // 2}h", frames)
    if not samples:
        errors.append(f"{path}: empty")
        return
    peak = max(abs(s) for s in samples) / 32768.0
    if peak < 0.05:
        errors.append(f"{path}: silent (peak {peak:.3f})")
    if peak > 0.9:
        errors.append(f"{path}: too hot, peak {peak:.3f} leaves no headroom for overlapping sounds")


def read_vlq(data, i):
    value = 0
    while True:
        b = data[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, i


def parse_smf(data):
    """Return (division, tempo_changes, last_tick, note_count, programs) of a
    Standard MIDI File; raises ValueError on malformed input."""
    if data[:4] != b"MThd":
        raise ValueError("missing MThd")
    hlen, fmt, ntracks, division = struct.unpack(">IHHH", data[4:14])
    if fmt not in (0, 1) or division & 0x8000 or division == 0:
        raise ValueError(f"unsupported format {fmt} / division {division:#x}")
    pos = 8 + hlen
    tempos, last, notes, programs = [], 0, 0, set()
    for _ in range(ntracks):
        if data[pos:pos + 4] != b"MTrk":
            raise ValueError(f"missing MTrk at byte {pos}")
        (tlen,) = struct.unpack(">I", data[pos + 4:pos + 8])
        i, end = pos + 8, pos + 8 + tlen
        if end > len(data):
            raise ValueError("track runs past end of file")
        tick, status, ended = 0, 0, False
        while i < end:
            delta, i = read_vlq(data, i)
            tick += delta
            b = data[i]
            if b & 0x80:
                status = b
                i += 1
            if status == 0xFF:
                mtype = data[i]
                mlen, i = read_vlq(data, i + 1)
                if mtype == 0x51:
                    tempos.append((tick, int.from_bytes(data[i:i + 3], "big")))
                if mtype == 0x2F:
                    ended = True
                i += mlen
            elif status in (0xF0, 0xF7):
                slen, i = read_vlq(data, i)
                i += slen
            else:
                kind = status & 0xF0
                nbytes = 1 if kind in (0xC0, 0xD0) else 2
                if kind == 0x90 and data[i + 1] > 0:
                    notes += 1
                if kind == 0xC0:
                    programs.add(data[i])
                i += nbytes
            last = max(last, tick)
        if not ended:
            raise ValueError("track without end-of-track event")
        pos = end
    return division, sorted(tempos), last, notes, programs


def smf_seconds(division, tempos, tick_end):
    seconds, tick, tempo = 0.0, 0, 500000
    for t, new in tempos:
        if t >= tick_end:
            break
        seconds += (t - tick) * tempo / 1e6 / division
        tick, tempo = t, new
    return seconds + (tick_end - tick) * tempo / 1e6 / division


def check_midi(path, limits, errors):
    with open(path, "rb") as f:
        data = f.read()
    try:
        division, tempos, last, notes, _ = parse_smf(data)
    except (ValueError, IndexError, struct.error) as e:
        errors.append(f"{path}: not a valid Standard MIDI File ({e})")
        return None
    secs = smf_seconds(division, tempos, last)
    if notes < 100:
        errors.append(f"{path}: only {notes} notes")
    minimum, maximum = limits
    if secs < minimum:
        errors.append(f"{path}: lasts {secs:.1f} s, needs at least {minimum:.0f} s")
    if maximum is not None and secs > maximum:
        errors.append(f"{path}: lasts {secs:.1f} s, must end within {maximum:.0f} s")
    return secs


def check_replay(path, errors):
    """The demo: a replay file whose checksum, its last four bytes, is right.
    That it is the game demo.input plays is --regen-check's to say."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 68 or data[:8] != b"VKREPLAY":
        errors.append(f"{path}: not a replay")
        return
    (crc,) = struct.unpack_from("<I", data, len(data) - 4)
    if zlib.crc32(data[:-4]) != crc:
        errors.append(f"{path}: wrong checksum")


def check_dir(data_dir):
    errors, info = [], []
    for name, (w, h, alpha) in IMAGES.items():
        path = os.path.join(data_dir, "image", name)
        if not os.path.isfile(path):
            errors.append(f"{path}: missing")
            continue
        surf = check_png(path, w, h, alpha, errors)
        if name == "stg.png" and surf is not None:
            check_panel(surf, path, errors)
        if name in EXPLOSIONS and surf is not None and (surf.get_width(), surf.get_height()) == (w, h):
            check_explosion(surf, path, errors)
    star = check_starfield(data_dir, errors)
    if star is not None:
        info.append(f"starfield: brightest star luminance {star:.4f}")
    for name, (w, h) in BMPS.items():
        path = os.path.join(data_dir, "image", name)
        if not os.path.isfile(path):
            errors.append(f"{path}: missing")
        else:
            check_bmp(path, w, h, errors)
    for name in SOUNDS:
        path = os.path.join(data_dir, "sound", name)
        if not os.path.isfile(path):
            errors.append(f"{path}: missing")
        else:
            check_wav(path, errors)
    demo = os.path.join(data_dir, "demo.vkr")
    if not os.path.isfile(demo):
        errors.append(f"{demo}: missing")
    else:
        check_replay(demo, errors)
    for name, limits in TUNES.items():
        path = os.path.join(data_dir, "sound", name)
        if not os.path.isfile(path):
            errors.append(f"{path}: missing")
            continue
        secs = check_midi(path, limits, errors)
        if secs is not None:
            info.append(f"{name}: {secs:.1f} s")
    return errors, info


def regen_check(data_dir):
    errors = []
    with tempfile.TemporaryDirectory() as tmp:
        res = subprocess.run([os.path.join(HERE, "generate"), tmp], capture_output=True, text=True)
        if res.returncode != 0:
            return [f"generator failed: {res.stderr.strip()[-500:]}"]
        for root, _, files in os.walk(tmp):
            for f in sorted(files):
                rel = os.path.relpath(os.path.join(root, f), tmp)
                mine = os.path.join(data_dir, rel)
                if not os.path.isfile(mine):
                    errors.append(f"{mine}: generator makes it but it is missing")
                elif not filecmp.cmp(os.path.join(root, f), mine, shallow=False):
                    errors.append(f"{mine}: differs from a fresh regeneration")
    return errors


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__.strip())
        return 2
    data_dir = args[0]
    errors, info = check_dir(data_dir)
    if "--regen-check" in argv:
        errors += regen_check(data_dir)
    for line in info:
        print(line)
    for line in errors:
        print("FAIL " + line)
    if errors:
        print(f"{len(errors)} problem(s) in {data_dir}")
        return 1
    print(f"all assets in {data_dir} look good")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
