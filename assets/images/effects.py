#!/usr/bin/python3
"""Explosion strips and the hit spark.

Each strip is a pure function of (frame, seed), so the animation is smooth
frame to frame and identical on every regeneration.  Fire is added with
OPERATOR_ADD so overlapping blobs bloom toward white like real flame."""

import math
import os

import cairo

from style import OUTLINE, WHITE, context, mix, radial, rng, surface

TAU = 2 * math.pi
CELL = 120
FRAMES = 10
REACH = 57  # px from the cell's centre that any part of a blast may reach


def ease_out(t):
    return 1 - (1 - t) ** 2


def blob(ctx, x, y, r, stops):
    if r <= 0.05:
        return
    ctx.set_source(radial(x, y, r, stops))
    ctx.arc(x, y, r, 0, TAU)
    ctx.fill()


def ring(ctx, x, y, r, width, color, alpha):
    if alpha <= 0.003 or r <= 0:
        return
    g = cairo.RadialGradient(x, y, max(0.0, r - width), x, y, r + width)
    g.add_color_stop_rgba(0, *color, 0)
    g.add_color_stop_rgba(0.5, *color, alpha)
    g.add_color_stop_rgba(1, *color, 0)
    ctx.set_source(g)
    ctx.arc(x, y, r + width, 0, TAU)
    ctx.fill()


def streak(ctx, x0, y0, x1, y1, width, color, alpha):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    g.add_color_stop_rgba(0, *color, 0)
    g.add_color_stop_rgba(1, *mix(color, WHITE, 0.6), alpha)
    ctx.set_source(g)
    ctx.set_line_width(width)
    ctx.move_to(x0, y0)
    ctx.line_to(x1, y1)
    ctx.stroke()


class Burst:
    """One explosion design; `palette` is hot -> cool (core, mid, edge, smoke).

    It fills its cell: the fireball is over 100 px across at its peak, a
    third of the way in, and the shock ring, the smoke, the sparks and the
    embers carry on to the last cell, faint but still there, so the blast
    dies away instead of blinking out. Nothing reaches past REACH from the
    centre, so the square of the cell never shows."""

    def __init__(self, seed, palette, rings, sparks, embers, shards):
        self.core, self.mid, self.edge, self.smoke = palette
        self.rings = rings
        r = rng(seed)
        # Sub-fireballs: direction, distance, size, delay (all as shares).
        self.puffs = [(k * TAU / 11 + r.uniform(-0.3, 0.3), r.uniform(0.5, 0.8),
                       r.uniform(0.25, 0.38), r.uniform(0.0, 0.15)) for k in range(11)]
        self.smokes = [(r.uniform(0, TAU), r.uniform(0.3, 0.65), r.uniform(0.25, 0.4))
                       for _ in range(9)]
        self.sparks = [(r.uniform(0, TAU), r.uniform(0.7, 1.0), r.uniform(0.9, 1.8)) for _ in range(sparks)]
        self.embers = [(r.uniform(0, TAU), r.uniform(0.45, 0.92), r.uniform(1.2, 2.2), r.uniform(0.5, 1.0))
                       for _ in range(embers)]
        self.shards = [(r.uniform(0, TAU), r.uniform(0.5, 0.85), r.uniform(2.5, 4.5), r.uniform(-6, 6),
                        r.uniform(0, TAU)) for _ in range(shards)]

    def frame(self, ctx, t):
        c = CELL / 2
        R = REACH
        # Light that lingers: from full to a fifth over the animation.
        linger = 1 - 0.8 * t
        # Smoke first (drawn OVER) so the fire sits on top of it; it rises
        # out of the fire and is what is left at the end.
        for ang, dist, sz in self.smokes:
            d = R * dist * ease_out(min(1.0, t * 1.2))
            rr = R * sz * (0.6 + 0.6 * t)
            a = 0.55 * min(1.0, t * 3) * linger
            blob(ctx, c + math.cos(ang) * d, c + math.sin(ang) * d, min(rr, R - d),
                 [(0, (*self.smoke, a)), (0.6, (*self.smoke, a * 0.5)), (1, (*self.smoke, 0))])
        ctx.set_operator(cairo.OPERATOR_ADD)
        # The flash: white-hot and wide at once.
        if t < 0.4:
            f = 1 - t / 0.4
            blob(ctx, c, c, R * (0.55 + 0.4 * t), [(0, (*WHITE, f)), (0.4, (*WHITE, f * 0.85)),
                                                  (0.75, (*self.core, f * 0.5)), (1, (*self.core, 0))])
        # The fireball swells to its widest a third of the way in, then
        # cools from the core colour to the edge colour and thins out.
        grow = ease_out(min(1.0, t / 0.33))
        rr = R * (0.36 + 0.32 * grow)
        heat = max(0.0, 1 - t * 1.5)
        fire = min(1.0, 1.6 * (1 - t)) ** 1.4
        blob(ctx, c, c, rr, [(0, (*mix(self.mid, self.core, heat), fire)),
                             (0.5, (*mix(self.mid, self.core, heat * 0.6), fire)),
                             (0.82, (*self.mid, fire * 0.8)),
                             (1, (*self.edge, 0))])
        for ang, dist, sz, delay in self.puffs:
            tt = max(0.0, t - delay)
            d = R * dist * ease_out(min(1.0, tt * 2.6))
            pr = min(R * sz * (0.8 + 0.5 * tt), R - d)
            a = fire
            blob(ctx, c + math.cos(ang) * d, c + math.sin(ang) * d, pr,
                 [(0, (*mix(self.mid, self.core, heat), a)), (0.7, (*mix(self.mid, self.edge, 0.5), a * 0.85)),
                  (1, (*self.edge, 0))])
        # Shock rings: out to the rim over the whole animation, fast at first,
        # thinning and fading as they go, never quite gone before the last cell.
        for lead, width, col in self.rings:
            w = width * (1 - 0.55 * t)
            rt = lead + (1 - lead) * t ** 0.6
            ring(ctx, c, c, (R - w) * rt, w, col, 0.95 * (1 - 0.75 * t))
        # Sparks: streaks flying out to the rim, dimming all the way.
        for ang, spd, w in self.sparks:
            d1 = (R - 2) * spd * ease_out(min(1.0, 0.15 + t * 1.1))
            d0 = d1 * (0.6 + 0.3 * t)
            streak(ctx, c + math.cos(ang) * d0, c + math.sin(ang) * d0,
                   c + math.cos(ang) * d1, c + math.sin(ang) * d1, w, self.mid, linger)
        # Embers: hot specks that drift out, sag a little and glow on to the end.
        for ang, spd, sz, bright in self.embers:
            d = R * spd * ease_out(t)
            x, y = c + math.cos(ang) * d, c + math.sin(ang) * d + 4 * t * t
            if math.hypot(x - c, y - c) > R - sz:
                continue
            a = bright * linger
            blob(ctx, x, y, sz * 1.6, [(0, (*mix(self.core, WHITE, 0.5), a)), (0.4, (*self.mid, a * 0.8)),
                                       (1, (*self.edge, 0))])
        ctx.set_operator(cairo.OPERATOR_OVER)
        # Tumbling hull shards (only the player's ship leaves debris).
        for ang, spd, sz, spin, phase in self.shards:
            d = R * spd * ease_out(t)
            # Hidden inside the flash at first, then they tumble clear of it.
            a = min(1.0, max(0.0, t - 0.1) * 5) * linger
            if a < 0.02:
                continue
            x, y = c + math.cos(ang) * d, c + math.sin(ang) * d
            ctx.save()
            ctx.translate(x, y)
            ctx.rotate(phase + spin * t)
            ctx.move_to(-sz, -sz * 0.4)
            ctx.line_to(sz * 0.8, -sz * 0.7)
            ctx.line_to(sz * 0.5, sz * 0.6)
            ctx.close_path()
            ctx.set_source_rgba(*mix(WHITE, self.mid, 0.3), a)
            ctx.fill_preserve()
            ctx.set_source_rgba(*OUTLINE, a * 0.8)
            ctx.set_line_width(0.8)
            ctx.stroke()
            ctx.restore()


def strip(burst):
    surf = surface(CELL * FRAMES, CELL)
    ctx = context(surf)
    for i in range(FRAMES):
        ctx.save()
        ctx.rectangle(i * CELL, 0, CELL, CELL)
        ctx.clip()
        ctx.translate(i * CELL, 0)
        # Frame 9 lands at t=1: the fire is out, the ring and embers linger.
        burst.frame(ctx, i / (FRAMES - 1))
        ctx.restore()
    return surf


def player_burst():
    return Burst(51, ((0.95, 1.0, 1.0), (0.35, 0.8, 1.0), (0.15, 0.3, 0.95), (0.12, 0.16, 0.35)),
                 rings=[(0.5, 5.0, (0.6, 0.9, 1.0)), (0.3, 2.5, (1.0, 1.0, 1.0))], sparks=24, embers=18,
                 shards=10)


def enemy_burst():
    return Burst(61, ((1.0, 0.97, 0.75), (1.0, 0.62, 0.12), (0.85, 0.18, 0.04), (0.25, 0.12, 0.08)),
                 rings=[(0.45, 4.0, (1.0, 0.7, 0.3))], sparks=16, embers=16, shards=0)


def plasma_burst():
    return Burst(45, ((1.0, 0.9, 1.0), (0.85, 0.35, 1.0), (0.45, 0.1, 0.8), (0.2, 0.08, 0.3)),
                 rings=[(0.45, 4.5, (0.9, 0.5, 1.0))], sparks=18, embers=14, shards=0)


def spark_sheet():
    """32 steps, 16 per row: a star flash that shrinks, with sparks dropping
    away below the impact point."""
    surf = surface(512, 64)
    ctx = context(surf)
    r = rng(3)
    bits = [(r.uniform(-1, 1), r.uniform(0.2, 1.0), r.uniform(0.6, 1.0)) for _ in range(7)]
    for i in range(32):
        t = i / 31.0
        ox, oy = (i % 16) * 32, (i // 16) * 32
        ctx.save()
        ctx.rectangle(ox, oy, 32, 32)
        ctx.clip()
        ctx.translate(ox + 16, oy + 16)
        a = (1 - t) ** 2.2
        ctx.set_operator(cairo.OPERATOR_ADD)
        if a > 0.002:
            blob(ctx, 0, 0, 10 * (1 - 0.6 * t), [(0, (*WHITE, a)), (0.3, (1.0, 0.9, 0.5, a * 0.7)),
                                                 (1, (1.0, 0.6, 0.2, 0))])
            # Four-point star, long rays shrinking fast.
            L = 14 * (1 - t) ** 1.2
            for k in range(4):
                ang = k * math.pi / 2
                ctx.save()
                ctx.rotate(ang)
                g = cairo.LinearGradient(0, 0, L, 0)
                g.add_color_stop_rgba(0, 1, 1, 1, a)
                g.add_color_stop_rgba(1, 0.5, 0.85, 1.0, 0)
                ctx.set_source(g)
                ctx.move_to(0, -1.3)
                ctx.line_to(L, 0)
                ctx.line_to(0, 1.3)
                ctx.close_path()
                ctx.fill()
                ctx.restore()
            for dx, spd, b in bits:
                x = dx * 10 * t
                y = 13 * spd * t + 6 * t * t
                ba = a * b
                blob(ctx, x, y, 1.8, [(0, (1, 0.95, 0.7, ba)), (1, (1, 0.6, 0.2, 0))])
        ctx.set_operator(cairo.OPERATOR_OVER)
        ctx.restore()
    return surf


def build(out):
    img = os.path.join(out, "image")
    os.makedirs(img, exist_ok=True)
    strip(player_burst()).write_to_png(os.path.join(img, "mavu-btleffect051.png"))
    strip(enemy_burst()).write_to_png(os.path.join(img, "mavu-btleffect061.png"))
    strip(plasma_burst()).write_to_png(os.path.join(img, "mavu-btleffect045.png"))
    spark_sheet().write_to_png(os.path.join(img, "3.png"))


if __name__ == "__main__":
    import sys
    build(sys.argv[1])
