#!/usr/bin/python3
"""Side panel, the options pane and the ending credits picture.

The game prints the score, the lives label and the ship icons onto the panel
in black, so those spots are kept as plain light cards; everything else is
decoration in the same dark-metal-and-neon look as the sprites. The options
pane covers the field while the options screen is open; the game prints its
lines on it in white and red, between the rules drawn here."""

import math
import os

import cairo

from style import (PANEL_DARK, PANEL_LIGHT, PLAYER_ACCENT, WHITE, context, linear, mix, paste,
                   radial, set_font, starfield, surface, text_centered, with_glow)
from sprites import draw_player

TITLE = "ヴェルクオリン"
# The title logo's picture; the game draws it at (80, 4), centred over the
# field (x 0-499), clear of the frame-rate overlay (x < 80) and above the
# menu (y 100).
LOGO_SIZE = (340, 90)
TAU = 2 * math.pi
NEON = PLAYER_ACCENT


def rounded(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def card(ctx, x, y, w, h):
    """Light plate for text the game prints in black."""
    rounded(ctx, x, y, w, h, 5)
    ctx.set_source(linear(0, y, 0, y + h, [(0, (*WHITE, 1)), (1, (*PANEL_LIGHT, 1))]))
    ctx.fill_preserve()
    ctx.set_source_rgba(*NEON, 1)
    ctx.set_line_width(1.5)
    ctx.stroke()


def docked_card(ctx, y, w, h):
    """Light plate that grows out of the seam at the panel's left edge, for
    text the game prints from that very edge: square and unbordered on the
    seam's side, so the seam runs past it unbroken and nothing looks cut."""
    r = 5
    ctx.move_to(0, y)
    ctx.arc(w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(w - r, y + h - r, r, 0, math.pi / 2)
    ctx.line_to(0, y + h)
    ctx.set_source(linear(0, y, 0, y + h, [(0, (*WHITE, 1)), (1, (*PANEL_LIGHT, 1))]))
    ctx.fill_preserve()
    ctx.set_source_rgba(*NEON, 1)
    ctx.set_line_width(1.5)
    ctx.stroke()


def seam(ctx, h):
    """The neon edge against the play field, the panel's whole height."""
    ctx.set_source(linear(0, 0, 4, 0, [(0, (*NEON, 1)), (1, (*NEON, 0))]))
    ctx.rectangle(0, 0, 4, h)
    ctx.fill()


def label(ctx, s, x, baseline, size, color):
    set_font(ctx, size)
    ctx.move_to(x, baseline)
    ctx.text_path(s)
    ctx.set_source_rgba(*color, 1)
    ctx.fill()


def glow_text(s, w, h, cx, baseline, size, color, sigma=2.5, strength=1.3):
    def draw(ctx):
        set_font(ctx, size)
        text_centered(ctx, s, cx, baseline)
        ctx.set_source(linear(0, baseline - size, 0, baseline, [(0, (*WHITE, 1)), (1, (*mix(color, WHITE, 0.5), 1))]))
        ctx.fill()
    return with_glow(draw, w, h, sigma, color, strength)


def side_panel():
    W, H = 140, 480
    surf = surface(W, H)
    ctx = context(surf)
    ctx.set_source(linear(0, 0, W, H, [(0, (0.10, 0.12, 0.26, 1)), (0.5, (*PANEL_DARK, 1)), (1, (0.02, 0.03, 0.08, 1))]))
    ctx.paint()
    # Faint diagonal plating so the dark areas are not a flat fill.
    ctx.set_line_width(1)
    ctx.set_source_rgba(1, 1, 1, 0.035)
    for k in range(-H, W + H, 12):
        ctx.move_to(k, 0)
        ctx.line_to(k - H, H)
        ctx.stroke()
    # Score: printed at (50,30), 16 px tall.
    card(ctx, 4, 14, 134, 46)
    label(ctx, "SCORE", 9, 43, 11, (0.15, 0.25, 0.55))
    # Lives: label at (0,170), ship icons at y=200..232, both from the
    # panel's very edge; the card grows out of the seam to take them.
    docked_card(ctx, 150, 138, 90)
    label(ctx, "LIFE", 104, 164, 10, (0.15, 0.25, 0.55))
    seam(ctx, H)

    # Stage plate between the two cards.
    rounded(ctx, 14, 82, 112, 44, 6)
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.fill_preserve()
    ctx.set_source_rgba(*NEON, 0.6)
    ctx.set_line_width(1)
    ctx.stroke()
    paste(ctx, glow_text("STAGE 1", W, H, 70, 112, 17, NEON, 1.5, 1.0), 0, 0)

    # Emblem: a radar ring with the player's ship at its heart.
    cx, cy = 70, 322
    ctx.set_source(radial(cx, cy, 60, [(0, (*NEON, 0.25)), (0.7, (*NEON, 0.06)), (1, (*NEON, 0))]))
    ctx.arc(cx, cy, 60, 0, TAU)
    ctx.fill()
    for r, a in ((52, 0.8), (40, 0.35), (28, 0.25)):
        ctx.arc(cx, cy, r, 0, TAU)
        ctx.set_source_rgba(*NEON, a)
        ctx.set_line_width(1.2)
        ctx.stroke()
    for k in range(24):
        ang = k * TAU / 24
        r0 = 46 if k % 6 else 42
        ctx.move_to(cx + math.cos(ang) * r0, cy + math.sin(ang) * r0)
        ctx.line_to(cx + math.cos(ang) * 52, cy + math.sin(ang) * 52)
        ctx.set_source_rgba(*NEON, 0.7)
        ctx.set_line_width(1)
        ctx.stroke()
    def big_ship(c):
        c.translate(16, 16)
        c.scale(2, 2)
        draw_player(c)
    paste(ctx, with_glow(big_ship, 96, 96, 3, NEON, 0.8), cx - 48, cy - 48)

    draw_logo(ctx, W, H, 70, 420, 1.0)
    return surf


def draw_logo(ctx, w, h, cx, baseline, scale):
    """The game's name over a neon rule and the subtitle, centred on cx with
    the name's baseline at `baseline`. The panel shows it at scale 1; the
    title screen's is larger, with its spacing and subtitle grown less so
    that it fits above the menu."""
    soft = scale ** 0.5
    paste(ctx, glow_text(TITLE, w, h, cx, baseline, 19 * scale, NEON, 2.5 * soft), 0, 0)
    half = 60 * scale
    rule = baseline + 10 * soft
    ctx.set_source(linear(cx - half, 0, cx + half, 0, [(0, (*NEON, 0)), (0.5, (*NEON, 1)), (1, (*NEON, 0))]))
    ctx.rectangle(cx - half, rule, 2 * half, 1.5 * soft)
    ctx.fill()
    paste(ctx, glow_text("SPACE SHOOTING", w, h, cx, rule + 18 * soft, 9 * scale ** 0.6, NEON,
                         1.0 * soft, 0.6), 0, 0)


def title_logo():
    """The logo above the title menu: the panel's, larger. It must end above
    the menu's first line (y 100) and keep clear of the frame-rate overlay."""
    W, H = LOGO_SIZE
    surf = surface(W, H)
    draw_logo(context(surf), W, H, W / 2, 40, 2.0)
    return surf


def options_pane():
    W, H = 500, 480
    surf = surface(W, H)
    ctx = context(surf)
    # The side panel's metal, a shade darker so that white and red text stand out.
    ctx.set_source(linear(0, 0, W, H, [(0, (0.07, 0.08, 0.19, 1)), (0.5, (0.03, 0.04, 0.11, 1)),
                                       (1, (0.01, 0.02, 0.06, 1))]))
    ctx.paint()
    ctx.set_line_width(1)
    ctx.set_source_rgba(1, 1, 1, 0.025)
    for k in range(-H, W + H, 12):
        ctx.move_to(k, 0)
        ctx.line_to(k - H, H)
        ctx.stroke()
    # A neon frame inside the field's edges.
    rounded(ctx, 12, 12, W - 24, H - 24, 10)
    ctx.set_source_rgba(*NEON, 0.55)
    ctx.set_line_width(1.5)
    ctx.stroke()

    def rule(y, alpha):
        ctx.set_source(linear(28, 0, W - 28, 0, [(0, (*NEON, 0)), (0.25, (*NEON, alpha)),
                                                 (0.75, (*NEON, alpha)), (1, (*NEON, 0))]))
        ctx.rectangle(28, y, W - 56, 1.5)
        ctx.fill()

    # Under the heading (text at y 44), between the settings and the keys
    # (the last setting at 225, the keys' header at 252), and above the help
    # lines (the last key line at 405, the help from 432).
    rule(66, 1.0)
    rule(246, 0.5)
    rule(425, 0.5)
    return surf


def staff_picture():
    W, H = 640, 480
    surf = surface(W, H)
    ctx = context(surf)
    ctx.set_source(linear(0, 0, 0, H, [(0, (0.02, 0.02, 0.07, 1)), (1, (0.06, 0.03, 0.12, 1))]))
    ctx.paint()
    # Nebula washes.
    for x, y, r, col in ((120, 140, 260, (0.35, 0.15, 0.55)), (420, 360, 240, (0.10, 0.30, 0.55)),
                         (300, 60, 180, (0.15, 0.35, 0.60))):
        ctx.set_source(radial(x, y, r, [(0, (*col, 0.35)), (1, (*col, 0))]))
        ctx.paint()
    starfield(ctx, W, H, 260, seed=7)
    # A planet rim low on the left gives the scene depth.
    ctx.set_source(radial(60, 620, 260, [(0, (0.05, 0.1, 0.25, 1)), (0.9, (0.1, 0.25, 0.5, 1)), (0.97, (0.5, 0.8, 1, 1)), (1, (0.5, 0.8, 1, 0))]))
    ctx.arc(60, 620, 260, 0, TAU)
    ctx.fill()

    cx = 250  # the side panel hides x >= 500
    paste(ctx, glow_text(TITLE, W, H, cx, 100, 46, NEON, 4, 1.4), 0, 0)
    ctx.set_source(linear(cx - 170, 0, cx + 170, 0, [(0, (*NEON, 0)), (0.5, (*NEON, 1)), (1, (*NEON, 0))]))
    ctx.rectangle(cx - 170, 118, 340, 2)
    ctx.fill()
    paste(ctx, glow_text("STAFF", W, H, cx, 168, 26, (1.0, 0.75, 0.3), 2.5, 1.2), 0, 0)

    rows = [("Programming", "The " + TITLE + " team"),
            ("Graphics", "The " + TITLE + " team"),
            ("Music", "The " + TITLE + " team")]
    y = 220
    for role, who in rows:
        paste(ctx, glow_text(role, W, H, cx, y, 15, (0.6, 0.8, 1.0), 1.5, 0.8), 0, 0)
        paste(ctx, glow_text(who, W, H, cx, y + 26, 20, NEON, 2, 1.0), 0, 0)
        y += 64
    paste(ctx, glow_text("Thank you for playing!", W, H, cx, 440, 24, (1.0, 0.6, 0.85), 3, 1.3), 0, 0)
    return surf


def build(out):
    img = os.path.join(out, "image")
    os.makedirs(img, exist_ok=True)
    side_panel().write_to_png(os.path.join(img, "stg.png"))
    options_pane().write_to_png(os.path.join(img, "options.png"))
    staff_picture().write_to_png(os.path.join(img, "staff.png"))
    title_logo().write_to_png(os.path.join(img, "logo.png"))


if __name__ == "__main__":
    import sys
    build(sys.argv[1])
