#!/usr/bin/python3
"""Ships, enemies, the boss, bullets and the warp marker.

Everything is drawn at its final pixel size around the cell centre, because
the game positions sprites by their centre; hulls get a dark rim so they stay
readable over explosions and over the light side panel."""

import math
import os
import struct

import cairo

from style import (OUTLINE, PLAYER_ACCENT, PLAYER_DEEP, PLAYER_HULL, WHITE, context, fill_outline,
                   hsv, light, linear, mirror, mix, paste, poly, radial, surface, with_glow)

TAU = 2 * math.pi


# ---------------------------------------------------------------- player ---

def draw_player(ctx, hull=PLAYER_HULL, accent=PLAYER_ACCENT, deep=PLAYER_DEEP, flame=1.0):
    cx = 16
    # Exhaust first so the hull overlaps its root.
    ctx.set_source(radial(cx, 28.5, 4.5 * flame, [(0, (*WHITE, 1)), (0.4, (*accent, 0.9)), (1, (*accent, 0))]))
    ctx.arc(cx, 28.5, 4.5 * flame, 0, TAU)
    ctx.fill()

    wing = mirror([(cx, 9), (12.5, 14), (3.2, 22.5), (2.6, 26.5), (10, 25), (12, 27)], cx)
    fill_outline(ctx, wing, linear(0, 12, 0, 27, [(0, (*mix(hull, accent, 0.35), 1)), (1, (*deep, 1))]))

    body = mirror([(cx, 1.2), (14.2, 6.5), (13.0, 13), (12.6, 22), (13.2, 28.2)], cx)
    fill_outline(ctx, body, linear(12.5, 0, 19.5, 0, [(0, (*deep, 1)), (0.35, (*hull, 1)),
                                                      (0.55, (*WHITE, 1)), (1, (*mix(hull, deep, 0.6), 1))]))

    # Wing stripes and tip lamps give the silhouette its colour identity.
    ctx.set_line_width(1.1)
    ctx.set_source_rgba(*accent, 1)
    for s in (-1, 1):
        ctx.move_to(cx + s * 5.0, 19.0)
        ctx.line_to(cx + s * 11.0, 24.2)
        ctx.stroke()
    for s in (-1, 1):
        light(ctx, cx + s * 12.6, 24.8, 1.8, accent)

    # Canopy.
    ctx.save()
    ctx.translate(cx, 11.5)
    ctx.scale(1.6, 3.6)
    ctx.arc(0, 0, 1, 0, TAU)
    ctx.restore()
    ctx.set_source(radial(15.4, 10, 4, [(0, (*WHITE, 1)), (0.4, (*accent, 1)), (1, (*deep, 1))]))
    ctx.fill_preserve()
    ctx.set_source_rgba(*OUTLINE, 0.9)
    ctx.set_line_width(0.7)
    ctx.stroke()


def player_ship(**kw):
    return with_glow(lambda c: draw_player(c, **kw), 32, 32, 1.3, PLAYER_ACCENT, 0.55)


def write_bmp(surf, path, bg=(0, 0, 0)):
    """24-bit BMP written by hand: no timestamps or encoder strings, so the
    bytes only change when the artwork does."""
    import numpy as np
    from style import to_array
    a = to_array(surf)
    h, w = a.shape[:2]
    inv = 1.0 - a[..., 3:4] / 255.0
    bgr = a[..., :3] + np.array([bg[2], bg[1], bg[0]], dtype=np.float32) * 255.0 * inv
    bgr = np.clip(np.rint(bgr), 0, 255).astype(np.uint8)
    row = w * 3
    pad = (4 - row % 4) % 4
    pixels = b"".join(bgr[y].tobytes() + b"\0" * pad for y in range(h - 1, -1, -1))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


# --------------------------------------------------------------- enemies ---

# Row tints for the 3x4 sheets: the game animates row 0; the others are the
# same craft in alternative squadron colours.
TINTS = [
    ((0.85, 0.14, 0.24), (0.30, 0.03, 0.10), (1.00, 0.78, 0.22)),   # crimson / amber
    ((0.58, 0.20, 0.85), (0.16, 0.04, 0.30), (0.35, 1.00, 0.85)),   # violet / mint
    ((0.90, 0.50, 0.10), (0.32, 0.12, 0.02), (1.00, 0.30, 0.30)),   # rust / red
    ((0.25, 0.55, 0.45), (0.04, 0.16, 0.14), (1.00, 0.92, 0.35)),   # jade / gold
]


def sheet(draw_cell, glow_col_index=2, sigma=1.2, strength=0.5):
    surf = surface(96, 128)
    ctx = context(surf)
    for row, tint in enumerate(TINTS):
        for frame in range(3):
            cell = with_glow(lambda c: draw_cell(c, tint, frame), 32, 32, sigma, tint[glow_col_index], strength)
            paste(ctx, cell, frame * 32, row * 32)
    return surf


def small_enemy(ctx, tint, frame):
    hull, deep, lamp = tint
    cx = 16
    flick = [1.0, 1.45, 1.2][frame]
    # Engine plumes trail upward because this craft dives down the screen.
    for s in (-1, 1):
        x = cx + s * 5.5
        ctx.save()
        ctx.translate(x, 5.5)
        ctx.scale(1.0, flick)
        ctx.set_source(radial(0, -2.0, 3.6, [(0, (*WHITE, 0.95)), (0.45, (*lamp, 0.85)), (1, (*lamp, 0))]))
        ctx.arc(0, -2.0, 3.6, 0, TAU)
        ctx.fill()
        ctx.restore()
    pts = mirror([(cx, 29.5), (13.0, 23.5), (4.0, 15.5), (3.5, 10.0), (8.0, 8.5), (9.0, 4.5),
                  (12.5, 4.5), (13.0, 8.5)], cx)
    fill_outline(ctx, pts, linear(0, 4, 0, 29, [(0, (*mix(hull, WHITE, 0.35), 1)),
                                               (0.55, (*hull, 1)), (1, (*deep, 1))]))
    # Panel line that reads as a swept wing edge.
    ctx.set_source_rgba(*mix(hull, WHITE, 0.55), 0.8)
    ctx.set_line_width(0.8)
    for s in (-1, 1):
        ctx.move_to(cx + s * 3, 20)
        ctx.line_to(cx + s * 10.5, 12.5)
        ctx.stroke()
    pulse = [0.75, 1.0, 0.85][frame]
    light(ctx, cx, 17.0, 4.0 * pulse + 1.0, lamp)
    ctx.set_source_rgba(*OUTLINE, 0.8)
    ctx.set_line_width(0.6)
    ctx.arc(cx, 17.0, 2.6, 0, TAU)
    ctx.stroke()


def fan_enemy(ctx, tint, frame):
    hull, deep, lamp = tint
    cx = 16
    # A broad crab-like gunship: five muzzles spread in a fan along its belly.
    pts = mirror([(cx, 3.5), (10.5, 4.0), (4.5, 7.5), (1.5, 14.0), (2.0, 21.0), (5.0, 25.5),
                  (8.0, 22.0), (11.0, 27.5), (cx, 29.5)], cx)
    fill_outline(ctx, pts, radial(cx, 10, 20, [(0, (*mix(hull, WHITE, 0.4), 1)), (0.6, (*hull, 1)),
                                              (1, (*deep, 1))]), width=1.3)
    # Armour seams.
    ctx.set_source_rgba(*deep, 0.9)
    ctx.set_line_width(0.9)
    for s in (-1, 1):
        ctx.move_to(cx + s * 6.5, 6.5)
        ctx.curve_to(cx + s * 9, 12, cx + s * 9, 18, cx + s * 6, 24)
        ctx.stroke()
    # Muzzles: the lit one walks across the fan so the ship looks like it is
    # charging up a spread shot.
    for i in range(5):
        ang = math.radians(90 + (i - 2) * 28)
        x = cx + math.cos(ang) * 10.5
        y = 15.5 + math.sin(ang) * 10.5
        ctx.set_source_rgba(*OUTLINE, 1)
        ctx.arc(x, y, 2.1, 0, TAU)
        ctx.fill()
        hot = 1.0 if (i + frame) % 3 == 0 else 0.45
        light(ctx, x, y, 1.2 + 1.3 * hot, mix(lamp, WHITE, 0.2 * hot))
    # Central reactor.
    core_r = [4.0, 4.6, 4.3][frame]
    ctx.set_source_rgba(*OUTLINE, 1)
    ctx.arc(cx, 12.5, 4.2, 0, TAU)
    ctx.fill()
    light(ctx, cx, 12.5, core_r, lamp)


def satellite(ctx, tint, frame):
    hull, deep, lamp = tint
    cx = cy = 16
    # Four-fold symmetric, so a 30 degree step per frame loops seamlessly.
    rot = math.radians(frame * 30)
    for i in range(4):
        a = rot + i * TAU / 4
        tip = (cx + math.cos(a) * 11.5, cy + math.sin(a) * 11.5)
        l = (cx + math.cos(a + 0.45) * 5.5, cy + math.sin(a + 0.45) * 5.5)
        r = (cx + math.cos(a - 0.45) * 5.5, cy + math.sin(a - 0.45) * 5.5)
        fill_outline(ctx, [l, tip, r], linear(cx, cy, tip[0], tip[1], [(0, (*hull, 1)), (1, (*mix(hull, WHITE, 0.5), 1))]),
                     width=0.9)
    ctx.set_source(radial(cx - 1.5, cy - 1.5, 7, [(0, (*mix(hull, WHITE, 0.6), 1)), (0.7, (*hull, 1)), (1, (*deep, 1))]))
    ctx.arc(cx, cy, 6.0, 0, TAU)
    ctx.fill_preserve()
    ctx.set_source_rgba(*OUTLINE, 1)
    ctx.set_line_width(1.1)
    ctx.stroke()
    light(ctx, cx, cy, [3.2, 3.8, 3.5][frame], lamp)


def carrier(ctx, tint, frame):
    hull, deep, lamp = tint
    cx, cy = 16, 15.5
    # Docking arms that hold the orbiting satellites.
    for s in (-1, 1):
        arm = [(cx + s * 8, cy - 4), (cx + s * 14.5, cy - 2), (cx + s * 15, cy + 4), (cx + s * 8, cy + 5)]
        fill_outline(ctx, arm, linear(0, cy - 4, 0, cy + 5, [(0, (*mix(hull, WHITE, 0.3), 1)), (1, (*deep, 1))]), width=1.0)
        ctx.set_source_rgba(*OUTLINE, 1)
        ctx.arc(cx + s * 13, cy + 1, 2.0, 0, TAU)
        ctx.fill()
        light(ctx, cx + s * 13, cy + 1, 1.8 if frame == (0 if s < 0 else 1) else 1.2, lamp)
    hexa = [(cx + math.cos(a) * 11.5, cy + math.sin(a) * 11.5 * 1.12)
            for a in [math.radians(30 + 60 * i) for i in range(6)]]
    fill_outline(ctx, hexa, radial(cx, cy - 4, 15, [(0, (*mix(hull, WHITE, 0.45), 1)), (0.55, (*hull, 1)),
                                                   (1, (*deep, 1))]), width=1.3)
    inner = [(cx + math.cos(a) * 7, cy + math.sin(a) * 7 * 1.12)
             for a in [math.radians(30 + 60 * i) for i in range(6)]]
    poly(ctx, inner)
    ctx.set_source_rgba(*deep, 0.85)
    ctx.fill()
    # A ring of running lights chases round the hull.
    for i in range(6):
        a = math.radians(60 * i)
        on = (i % 3) == frame
        light(ctx, cx + math.cos(a) * 9.2, cy + math.sin(a) * 9.2 * 1.12, 1.9 if on else 1.0,
              lamp if on else mix(lamp, deep, 0.5))
    light(ctx, cx, cy, 4.0 + 0.4 * frame, mix(lamp, WHITE, 0.15))


# ------------------------------------------------------------------ boss ---

def draw_boss(ctx):
    cx = 32
    hull = (0.55, 0.10, 0.30)
    deep = (0.14, 0.02, 0.10)
    trim = (1.00, 0.75, 0.25)
    core = (1.00, 0.25, 0.45)
    # Rear wing blades (top of the sprite, since the boss faces the player below).
    wings = mirror([(cx, 8), (24, 3), (10, 2), (2, 8), (1.5, 20), (6, 30), (12, 34), (15, 44),
                    (20, 38), (24, 46)], cx)
    fill_outline(ctx, wings, linear(0, 0, 0, 46, [(0, (*mix(hull, WHITE, 0.35), 1)), (0.5, (*hull, 1)),
                                                  (1, (*deep, 1))]), width=1.5)
    # Wing cannons.
    for s in (-1, 1):
        x = cx + s * 20
        pod = [(x - 3.2, 18), (x + 3.2, 18), (x + 2.6, 40), (x, 44), (x - 2.6, 40)]
        fill_outline(ctx, pod, linear(x - 3, 0, x + 3, 0, [(0, (*deep, 1)), (0.5, (0.7, 0.72, 0.8, 1)), (1, (*deep, 1))]),
                     width=1.1)
        light(ctx, x, 42, 3.0, trim)
    # Main hull with prow pointing down at the player.
    body = mirror([(cx, 4), (27, 8), (23, 20), (22, 36), (25, 46), (28, 56), (cx, 63)], cx)
    fill_outline(ctx, body, linear(21, 0, 43, 0, [(0, (*deep, 1)), (0.3, (*hull, 1)), (0.5, (*mix(hull, WHITE, 0.45), 1)),
                                                  (0.7, (*hull, 1)), (1, (*deep, 1))]), width=1.5)
    # Gold trim lines along the armour plates.
    ctx.set_source_rgba(*trim, 0.9)
    ctx.set_line_width(1.0)
    for s in (-1, 1):
        ctx.move_to(cx + s * 4.5, 10)
        ctx.line_to(cx + s * 8, 22)
        ctx.line_to(cx + s * 8, 38)
        ctx.line_to(cx + s * 3, 56)
        ctx.stroke()
        ctx.move_to(cx + s * 10, 6)
        ctx.line_to(cx + s * 26, 8)
        ctx.stroke()
    # Vents on the wings.
    ctx.set_source_rgba(*OUTLINE, 0.9)
    for s in (-1, 1):
        for i in range(3):
            y = 12 + i * 5
            ctx.move_to(cx + s * 10, y)
            ctx.line_to(cx + s * 15, y + 2)
            ctx.set_line_width(1.4)
            ctx.stroke()
    # The eye: the weak point everyone aims at.
    ctx.set_source_rgba(*OUTLINE, 1)
    ctx.save()
    ctx.translate(cx, 30)
    ctx.scale(1.0, 1.25)
    ctx.arc(0, 0, 7.0, 0, TAU)
    ctx.restore()
    ctx.fill()
    ctx.set_source(radial(cx, 30, 7, [(0, (*WHITE, 1)), (0.25, (1, 0.7, 0.8, 1)), (0.6, (*core, 1)), (1, (0.4, 0.0, 0.1, 1))]))
    ctx.save()
    ctx.translate(cx, 30)
    ctx.scale(1.0, 1.25)
    ctx.arc(0, 0, 5.8, 0, TAU)
    ctx.restore()
    ctx.fill()
    light(ctx, cx, 60, 2.8, trim)


def boss():
    return with_glow(draw_boss, 64, 64, 1.6, (1.0, 0.3, 0.5), 0.55)


# ----------------------------------------------------------- warp marker ---

def draw_marker(ctx):
    c = (0.85, 0.35, 1.0)
    ctx.set_source(radial(16, 16, 12, [(0, (0.1, 0.0, 0.2, 0.9)), (0.6, (*c, 0.35)), (1, (*c, 0))]))
    ctx.rectangle(6, 6, 20, 20)
    ctx.fill()
    ctx.set_line_join(cairo.LINE_JOIN_MITER)
    ctx.rectangle(7, 7, 18, 18)
    ctx.set_source_rgba(*c, 0.9)
    ctx.set_line_width(1.6)
    ctx.stroke()
    ctx.rectangle(11, 11, 10, 10)
    ctx.set_source_rgba(1, 0.85, 1, 0.7)
    ctx.set_line_width(0.8)
    ctx.stroke()
    # Corner brackets read as a targeting frame even when the fill is faint.
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.set_line_width(1.6)
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        x = 16 - sx * 11
        y = 16 - sy * 11
        ctx.move_to(x + sx * 6, y)
        ctx.line_to(x, y)
        ctx.line_to(x, y + sy * 6)
        ctx.stroke()
    light(ctx, 16, 16, 4, c)


def marker():
    return with_glow(draw_marker, 32, 32, 1.0, (0.8, 0.3, 1.0), 1.0)


# --------------------------------------------------------------- bullets ---

def draw_orb(ctx, cx, cy, r, color, ring=False):
    ctx.set_source(radial(cx, cy, r + 2.0, [(0, (*color, 0.0)), (0.75, (*color, 0.0)), (0.85, (*color, 0.55)), (1, (*color, 0))]))
    ctx.arc(cx, cy, r + 2.0, 0, TAU)
    ctx.fill()
    # Dark rim keeps the bullet legible over explosions and bright hulls.
    ctx.arc(cx, cy, r, 0, TAU)
    ctx.set_source_rgba(*OUTLINE, 1)
    ctx.fill()
    inner = r - max(1.0, r * 0.14)
    if ring:
        stops = [(0, (*color, 1)), (0.45, (*mix(color, WHITE, 0.85), 1)), (0.7, (*color, 1)), (1, (*mix(color, OUTLINE, 0.5), 1))]
    else:
        stops = [(0, (*WHITE, 1)), (0.35, (*mix(color, WHITE, 0.6), 1)), (0.75, (*color, 1)), (1, (*mix(color, OUTLINE, 0.45), 1))]
    ctx.set_source(radial(cx, cy, inner, stops))
    ctx.arc(cx, cy, inner, 0, TAU)
    ctx.fill()
    # Gem highlight.
    ctx.set_source(radial(cx - r * 0.35, cy - r * 0.4, r * 0.35, [(0, (1, 1, 1, 0.9)), (1, (1, 1, 1, 0))]))
    ctx.arc(cx - r * 0.35, cy - r * 0.4, r * 0.35, 0, TAU)
    ctx.fill()


def bullet(color, r=9.6, ring=False):
    s = surface(24, 24)
    draw_orb(context(s), 12, 12, r, color, ring)
    return s


def fragments():
    s = surface(480, 24)
    ctx = context(s)
    for i in range(20):
        # The wheel is turned so cell 14, the one the game fires most, lands
        # on gold: the most legible hue on black and unlike the big bullets.
        col = hsv((i - 14) / 20.0 + 0.13, 0.85, 1.0)
        draw_orb(ctx, i * 24 + 12, 12, 5.4, col)
    return s


def draw_shot(ctx):
    # Teardrop bolt: sharp tip up, round tail down.
    def bolt(w, top, bottom):
        ctx.move_to(12, top)
        ctx.curve_to(12 + w * 0.6, top + 5, 12 + w, bottom - w * 1.5, 12 + w, bottom - w)
        ctx.arc(12, bottom - w, w, 0, math.pi)
        ctx.curve_to(12 - w, bottom - w * 1.5, 12 - w * 0.6, top + 5, 12, top)
        ctx.close_path()
    bolt(4.2, 1.0, 23.0)
    ctx.set_source(linear(0, 1, 0, 23, [(0, (0.55, 0.85, 1.0, 0.9)), (1, (0.2, 0.45, 1.0, 0.5))]))
    ctx.fill()
    bolt(2.4, 2.5, 21.0)
    ctx.set_source(linear(0, 2, 0, 21, [(0, (1, 1, 1, 1)), (0.6, (0.8, 0.95, 1, 1)), (1, (0.5, 0.8, 1, 0.9))]))
    ctx.fill()


def shot():
    return with_glow(draw_shot, 24, 24, 1.2, (0.4, 0.8, 1.0), 0.7)


def beam():
    import numpy as np
    from style import from_array
    # Built from a horizontal profile only, so stacked copies every 6 px read
    # as a seamless column of light.
    x = np.arange(24, dtype=np.float32) + 0.5 - 12.0
    core = np.exp(-(x / 2.0) ** 2)
    mid = np.exp(-(x / 4.2) ** 2)
    halo = np.exp(-(x / 7.5) ** 2) * (np.abs(x) < 11.5)
    r = np.clip(0.15 * halo + 0.35 * mid + 1.0 * core, 0, 1)
    g = np.clip(0.45 * halo + 0.75 * mid + 1.0 * core, 0, 1)
    b = np.clip(1.0 * halo + 1.0 * mid + 1.0 * core, 0, 1)
    a = np.clip(0.35 * halo + 0.5 * mid + 1.0 * core, 0, 1)
    # Soften the first and last rows so the beam tip is not a hard edge.
    ends = np.ones(24, dtype=np.float32)
    ends[:2] = [0.55, 0.85]
    ends[-2:] = [0.85, 0.55]
    A = ends[:, None] * a[None, :]
    arr = np.zeros((24, 24, 4), dtype=np.float32)
    arr[..., 3] = A * 255
    arr[..., 2] = A * r[None, :] * 255
    arr[..., 1] = A * g[None, :] * 255
    arr[..., 0] = A * b[None, :] * 255
    return from_array(arr)


# ----------------------------------------------------------------- build ---

def build(out):
    img = os.path.join(out, "image")
    os.makedirs(img, exist_ok=True)
    player_ship().write_to_png(os.path.join(img, "MyShip.png"))
    # Unused alternate livery; kept as a BMP because that is what the loader asks for.
    variant = player_ship(hull=(1.0, 0.92, 0.75), accent=(1.0, 0.6, 0.15), deep=(0.55, 0.2, 0.05))
    write_bmp(variant, os.path.join(img, "MyShip2.bmp"))
    sheet(small_enemy).write_to_png(os.path.join(img, "Actor6_0.png"))
    sheet(fan_enemy, sigma=1.3, strength=0.55).write_to_png(os.path.join(img, "Actor9.png"))
    sheet(satellite, sigma=1.2, strength=0.6).write_to_png(os.path.join(img, "Actor10.png"))
    sheet(carrier, sigma=1.3, strength=0.55).write_to_png(os.path.join(img, "Actor11.png"))
    boss().write_to_png(os.path.join(img, "boss.png"))
    marker().write_to_png(os.path.join(img, "aes.png"))
    bullet((1.0, 0.25, 0.85)).write_to_png(os.path.join(img, "jewel2k-5.png"))
    bullet((1.0, 0.38, 0.12)).write_to_png(os.path.join(img, "jewel2m-5.png"))
    bullet((0.30, 1.0, 0.35)).write_to_png(os.path.join(img, "jewel2o-5.png"))
    bullet((0.30, 0.60, 1.0)).write_to_png(os.path.join(img, "jewel2i-5.png"))
    bullet((0.30, 1.0, 0.35), r=7.5, ring=True).write_to_png(os.path.join(img, "jewel2o-2.png"))
    fragments().write_to_png(os.path.join(img, "2.png"))
    shot().write_to_png(os.path.join(img, "jewel2a-4.png"))
    beam().write_to_png(os.path.join(img, "beam.png"))


if __name__ == "__main__":
    import sys
    build(sys.argv[1])
