#!/usr/bin/python3
"""Shared palette and drawing helpers so every sprite shares one look:
neon-lit hulls with a dark rim and a soft bloom, readable on the black
play field and on the light side panel alike."""

import math
import random

import cairo
import numpy as np

FONT_PATH = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
FONT_FACE = "IPAGothic"

# Palette (r, g, b) in 0..1.  Player side is cold (cyan/blue), enemies warm
# (crimson/amber) so the two camps never get confused mid-fight.
WHITE = (1.0, 1.0, 1.0)
OUTLINE = (0.03, 0.04, 0.10)
PLAYER_HULL = (0.80, 0.90, 1.00)
PLAYER_ACCENT = (0.20, 0.75, 1.00)
PLAYER_DEEP = (0.10, 0.25, 0.65)
ENEMY_HULL = (0.78, 0.12, 0.22)
ENEMY_DEEP = (0.30, 0.03, 0.10)
ENEMY_LIGHT = (1.00, 0.75, 0.20)
PANEL_DARK = (0.05, 0.07, 0.16)
PANEL_LIGHT = (0.90, 0.93, 0.98)


def hsv(h, s, v):
    """Hue in turns (0..1) to rgb; used for the fragment-bullet rainbow."""
    h = (h % 1.0) * 6.0
    i = int(h)
    f = h - i
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i % 6]


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def surface(w, h):
    return cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)


def context(surf):
    ctx = cairo.Context(surf)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    return ctx


def to_array(surf):
    """Premultiplied BGRA pixels as float32 copy (h, w, 4)."""
    surf.flush()
    w, h, stride = surf.get_width(), surf.get_height(), surf.get_stride()
    buf = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(h, stride)
    return buf[:, : w * 4].reshape(h, w, 4).astype(np.float32)


def from_array(arr):
    arr = np.clip(np.rint(arr), 0, 255).astype(np.uint8)
    h, w = arr.shape[:2]
    # Premultiplied colour may never exceed alpha, or cairo composites garbage.
    arr[..., :3] = np.minimum(arr[..., :3], arr[..., 3:4])
    surf = surface(w, h)
    stride = surf.get_stride()
    buf = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(h, stride)
    buf[:, : w * 4] = arr.reshape(h, w * 4)
    surf.mark_dirty()
    return surf


def _kernel(sigma):
    r = max(1, int(math.ceil(sigma * 3)))
    x = np.arange(-r, r + 1, dtype=np.float32)
    k = np.exp(-(x * x) / (2 * sigma * sigma))
    return k / k.sum()


def blur(arr, sigma):
    """Separable gaussian; edges treated as transparent so glows fade out
    inside the cell instead of wrapping into the neighbour."""
    if sigma <= 0:
        return arr.copy()
    k = _kernel(sigma)
    r = len(k) // 2
    out = np.zeros_like(arr)
    pad = np.pad(arr, ((0, 0), (r, r), (0, 0)))
    for i, kv in enumerate(k):
        out += kv * pad[:, i : i + arr.shape[1]]
    pad = np.pad(out, ((r, r), (0, 0), (0, 0)))
    out2 = np.zeros_like(arr)
    for i, kv in enumerate(k):
        out2 += kv * pad[i : i + arr.shape[0]]
    return out2


def with_glow(draw, w, h, sigma, color, strength=1.0):
    """Render `draw(ctx)` into a fresh surface with a coloured bloom behind it.
    The bloom takes its shape from the drawing's alpha so any silhouette gets
    a matching halo without hand-made glow paths."""
    src = surface(w, h)
    draw(context(src))
    a = to_array(src)
    alpha = blur(a[..., 3:4], sigma) * strength
    alpha = np.clip(alpha, 0, 255)
    glow = np.zeros_like(a)
    # BGRA order in memory on little-endian machines.
    glow[..., 0:1] = alpha * color[2]
    glow[..., 1:2] = alpha * color[1]
    glow[..., 2:3] = alpha * color[0]
    glow[..., 3:4] = alpha
    # Source over glow.
    out = a + glow * (1.0 - a[..., 3:4] / 255.0)
    return from_array(out)


def paste(ctx, surf, x, y):
    ctx.save()
    ctx.set_source_surface(surf, x, y)
    ctx.paint()
    ctx.restore()


def radial(cx, cy, r, stops):
    g = cairo.RadialGradient(cx, cy, 0, cx, cy, r)
    for off, col in stops:
        g.add_color_stop_rgba(off, *col)
    return g


def linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *col)
    return g


def poly(ctx, pts):
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()


def mirror(pts, cx):
    """Left half outline -> full symmetric outline (right side reversed)."""
    right = [(2 * cx - x, y) for (x, y) in reversed(pts)]
    return pts + right


def fill_outline(ctx, pts, fill, outline=OUTLINE, width=1.2, alpha=1.0):
    poly(ctx, pts)
    ctx.set_source(fill)
    ctx.fill_preserve()
    ctx.set_source_rgba(*outline, alpha)
    ctx.set_line_width(width)
    ctx.stroke()


def light(ctx, x, y, r, color, core=WHITE):
    """Small glowing lamp: hot white centre fading to the colour."""
    ctx.set_source(radial(x, y, r, [(0, (*core, 1)), (0.35, (*color, 1)), (1, (*color, 0))]))
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.fill()


def set_font(ctx, size):
    ctx.select_font_face(FONT_FACE, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_GRAY)
    fo.set_hint_style(cairo.HINT_STYLE_NONE)
    fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(fo)


def text_centered(ctx, s, cx, baseline):
    ext = ctx.text_extents(s)
    ctx.move_to(cx - ext.x_advance / 2, baseline)
    ctx.text_path(s)


def rng(seed):
    """Every random choice goes through a seeded generator so regeneration is
    byte-for-byte repeatable."""
    return random.Random(seed)


def starfield(ctx, w, h, count, seed, xmax=None):
    r = rng(seed)
    xmax = w if xmax is None else xmax
    for _ in range(count):
        x, y = r.uniform(0, xmax), r.uniform(0, h)
        b = r.random() ** 2
        size = 0.5 + 1.4 * b
        tint = mix(WHITE, hsv(r.choice([0.58, 0.62, 0.1, 0.75]), 0.6, 1.0), r.random() * 0.5)
        ctx.set_source(radial(x, y, size * 2.2, [(0, (*tint, 0.4 + 0.6 * b)), (1, (*tint, 0))]))
        ctx.arc(x, y, size * 2.2, 0, 2 * math.pi)
        ctx.fill()


def write_png(surf, path):
    surf.write_to_png(path)
