#!/usr/bin/python3
"""The desktop icon: the player's ship over a patch of night sky, in the
badge of the side panel; and the icon of a replay file: a sheet with its
corner turned down, the badge's night sky and a play mark. Drawn on a 64-unit
grid and rendered at every size the install puts in the icon theme, so each
size is sharp."""

import math
import os

from sprites import draw_player
from style import (PANEL_DARK, PLAYER_ACCENT, WHITE, context, linear, mix, paste, poly, radial, rng,
                   surface, with_glow, write_png)

SIZES = (64, 128, 256)
TAU = 2 * math.pi
NEON = PLAYER_ACCENT


def rounded_square(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -TAU / 4, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, TAU / 4)
    ctx.arc(x + r, y + h - r, r, TAU / 4, TAU / 2)
    ctx.arc(x + r, y + r, r, TAU / 2, 3 * TAU / 4)
    ctx.close_path()


def night_sky(ctx, fill, seed, count, xs, ys):
    """Fills the current path with `fill` and scatters `count` stars over it,
    at x in `xs` and y in `ys`; the path is used up."""
    ctx.set_source(fill)
    ctx.fill_preserve()
    ctx.save()
    ctx.clip()
    stars = rng(seed)
    for _ in range(count):
        x, y, r = stars.uniform(*xs), stars.uniform(*ys), stars.uniform(0.25, 0.7)
        ctx.arc(x, y, r, 0, TAU)
        ctx.set_source_rgba(*mix(WHITE, NEON, stars.random() * 0.6), stars.uniform(0.5, 1))
        ctx.fill()
    ctx.restore()


def icon(size):
    scale = size / 64
    surf = surface(size, size)
    ctx = context(surf)
    ctx.scale(scale, scale)

    rounded_square(ctx, 2, 2, 60, 60, 12)
    night_sky(ctx, radial(32, 28, 44, [(0, (*mix(PANEL_DARK, NEON, 0.25), 1)),
                                       (1, (*PANEL_DARK, 1))]), 11, 28, (4, 60), (4, 60))

    ctx.arc(32, 33, 21, 0, TAU)
    ctx.set_source_rgba(*NEON, 0.45)
    ctx.set_line_width(1)
    ctx.stroke()

    def ship(c):
        c.scale(scale, scale)
        c.translate(8, 9)
        c.scale(1.5, 1.5)
        draw_player(c)
    ctx.identity_matrix()
    paste(ctx, with_glow(ship, size, size, 2 * scale, NEON, 0.8), 0, 0)
    return surf


def replay_icon(size):
    scale = size / 64
    surf = surface(size, size)
    ctx = context(surf)
    ctx.scale(scale, scale)
    fold = 14
    sheet = [(10, 4), (54 - fold, 4), (54, 4 + fold), (54, 60), (10, 60)]
    poly(ctx, sheet)
    night_sky(ctx, linear(0, 4, 0, 60, [(0, (*mix(PANEL_DARK, NEON, 0.3), 1)),
                                        (1, (*PANEL_DARK, 1))]), 12, 18, (12, 52), (6, 58))
    ctx.set_source_rgba(*NEON, 0.9)
    ctx.set_line_width(1.5)
    poly(ctx, sheet)
    ctx.stroke()
    poly(ctx, [(54 - fold, 4), (54 - fold, 4 + fold), (54, 4 + fold)])
    ctx.set_source_rgba(*mix(PANEL_DARK, NEON, 0.6), 1)
    ctx.fill_preserve()
    ctx.set_source_rgba(*NEON, 0.9)
    ctx.stroke()

    poly(ctx, [(24, 22), (24, 48), (46, 35)])
    ctx.set_source_rgba(*WHITE, 0.95)
    ctx.fill_preserve()
    ctx.set_source_rgba(*NEON, 1)
    ctx.set_line_width(1.2)
    ctx.stroke()
    return surf


def build(out):
    for size in SIZES:
        write_png(icon(size), os.path.join(out, f"verkuolin-{size}.png"))
        write_png(replay_icon(size), os.path.join(out, f"verkuolin-replay-{size}.png"))


if __name__ == "__main__":
    import sys
    build(sys.argv[1])
