#!/usr/bin/python3
"""The play field's starfield: three layers the game scrolls down at
different speeds, far stars slowest.

Each layer is one field (500x480) tall and wraps top to bottom, so the game
draws it twice, one copy above the other. The far layer is the sky itself:
opaque, near-black with a faint nebula, so that it is copied rather than
blended (a fraction of the cost). The two nearer layers are stored as light:
a star's tint as colour, its brightness as alpha, so they only ever lighten
what lies under them. The stars are kept dim on purpose: every bullet has to
stand out against the brightest of them at a glance (check_assets.py
measures it).

Every star of a layer lies in columns that no other layer's stars use.
Layers slide past each other vertically, so two stars of different layers
can never meet, and the brightest point of the field is one layer's
brightest star over the nebula, whatever the scroll offsets."""

import os

import numpy as np

from style import from_array, mix, rng

W, H = 500, 480

# No star may be brighter than this (relative luminance of the light it adds
# over black), nor the nebula; check_assets.py holds each bullet to 3:1
# against the two together.
MAX_LUMINANCE = 0.048
NEBULA_LUMINANCE = 0.003

# name, stars, peak luminance range (share of MAX_LUMINANCE), gaussian radius
# (px), footprint half-width (px), share of the columns, glints.
LAYERS = [
    ("stars-far.png", 420, (0.22, 0.55), 0.5, 1, 0.55, False),
    ("stars-mid.png", 140, (0.40, 0.80), 0.6, 1, 0.30, False),
    ("stars-near.png", 36, (0.65, 0.97), 0.8, 2, 0.15, True),
]
# Tints: mostly blue, where the eye sees a star well at little luminance,
# and a few warm ones so the sky doesn't read as dust.
TINTS = [(0.55, 0.70, 1.00), (0.45, 0.55, 1.00), (0.70, 0.85, 1.00), (0.65, 0.55, 1.00),
         (1.00, 0.90, 0.75), (0.50, 0.90, 1.00)]


def srgb_to_linear(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def luminance(rgb):
    lin = srgb_to_linear(rgb)
    return 0.2126 * lin[..., 0] + 0.7152 * lin[..., 1] + 0.0722 * lin[..., 2]


def column_owners(seed):
    """Which layer owns each column: runs of 4 to 12 columns, handed out at
    random in proportion to each layer's share, so no pattern shows."""
    r = rng(seed)
    shares = [layer[5] for layer in LAYERS]
    owners = np.zeros(W, dtype=np.int32)
    x = 0
    while x < W:
        run = r.randint(4, 12)
        owners[x:x + run] = r.choices(range(len(LAYERS)), weights=shares)[0]
        x += run
    return owners


def star_columns(owners, layer, reach):
    """Centre columns whose whole footprint (centre +- reach) is the layer's."""
    ok = []
    for x in range(reach, W - reach):
        if all(owners[x - reach:x + reach + 1] == layer):
            ok.append(x)
    return ok


def nebula(seed):
    """Faint clouds of deep blue and violet, in sRGB (H, W, 3), wrapping top
    to bottom like the layers; their brightest point is NEBULA_LUMINANCE."""
    r = rng(seed)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
    wash = np.zeros((H, W, 3), dtype=np.float64)
    colours = [(0.30, 0.40, 1.00), (0.55, 0.30, 1.00), (0.25, 0.60, 0.90)]
    for _ in range(7):
        cx, cy = r.uniform(0, W), r.uniform(0, H)
        sx, sy = r.uniform(50, 130), r.uniform(60, 150)
        colour = np.array(r.choice(colours)) * r.uniform(0.5, 1.0)
        for wrap in (-H, 0, H):
            g = np.exp(-(((xx - cx) / sx) ** 2 + ((yy - cy - wrap) / sy) ** 2) / 2)
            wash += g[..., None] * colour[None, None, :]
    # Scale so the brightest point has the luminance wanted, in linear light.
    lin = srgb_to_linear(wash / wash.max())
    lum = 0.2126 * lin[..., 0] + 0.7152 * lin[..., 1] + 0.0722 * lin[..., 2]
    lin *= NEBULA_LUMINANCE / lum.max()
    return np.where(lin <= 0.0031308, lin * 12.92, 1.055 * lin ** (1 / 2.4) - 0.055)


def star_patch(sigma, reach, glint):
    """A star's light around its centre pixel, 1 at the centre."""
    d = np.arange(-reach, reach + 1, dtype=np.float64)
    dy, dx = np.meshgrid(d, d, indexing="ij")
    patch = np.exp(-(dx * dx + dy * dy) / (2 * sigma * sigma))
    if glint:
        # A faint cross: the brightest stars twinkle without growing brighter.
        cross = np.where((dx == 0) | (dy == 0), np.exp(-np.abs(dx + dy) / 1.2) * 0.55, 0)
        patch = np.maximum(patch, cross)
    return patch


def layer_image(index, owners, seed):
    name, count, (lo, hi), sigma, reach, _, glint = LAYERS[index]
    r = rng(seed)
    columns = star_columns(owners, index, reach)
    light = np.zeros((H, W, 3), dtype=np.float64)
    offsets = np.arange(-reach, reach + 1)
    patch = star_patch(sigma, reach, glint)
    for _ in range(count):
        x = r.choice(columns)
        y = r.randrange(H)
        # Most stars are faint; a few reach the top of the layer's range.
        target = MAX_LUMINANCE * (lo + (hi - lo) * r.random() ** 1.5)
        tint = np.array(mix((1.0, 1.0, 1.0), r.choice(TINTS), r.uniform(0.6, 1.0)))
        # Scale the tint to the luminance wanted: luminance is linear in light,
        # so solve in linear light and go back to sRGB.
        lin = srgb_to_linear(tint)
        lin *= target / float(luminance(tint[None, :])[0])
        colour = np.where(lin <= 0.0031308, lin * 12.92, 1.055 * lin ** (1 / 2.4) - 0.055)
        rows = (y + offsets) % H  # wraps, so the layer tiles top to bottom
        cols = x + offsets
        light[np.ix_(rows, cols)] = np.maximum(light[np.ix_(rows, cols)],
                                               patch[:, :, None] * colour[None, None, :])
    if index == 0:
        # The sky: light added to the nebula, opaque. The nebula's gradients
        # are a few steps of 255 deep and would show as bands; half a step of
        # hashed noise (the same on every run) breaks them up.
        sky = np.minimum(nebula(seed) + light, 1.0) * 255
        yy, xx = np.mgrid[0:H, 0:W].astype(np.int64)
        noise = ((xx * 73856093) ^ (yy * 19349663)) % 1021 / 1021.0 - 0.5
        sky = np.clip(sky + noise[..., None], 0, 255)
        arr = np.zeros((H, W, 4), dtype=np.float64)
        arr[..., 3] = 255
        arr[..., 0] = sky[..., 2]
        arr[..., 1] = sky[..., 1]
        arr[..., 2] = sky[..., 0]
        return name, from_array(arr.astype(np.float32))
    # Light over black: alpha is the brightest channel, colour the tint.
    alpha = light.max(axis=2)
    arr = np.zeros((H, W, 4), dtype=np.float64)
    arr[..., 3] = alpha * 255
    # Premultiplied BGRA: the premultiplied colour is the light itself.
    arr[..., 0] = light[..., 2] * 255
    arr[..., 1] = light[..., 1] * 255
    arr[..., 2] = light[..., 0] * 255
    return name, from_array(arr.astype(np.float32))


def build(out):
    img = os.path.join(out, "image")
    os.makedirs(img, exist_ok=True)
    owners = column_owners(480)
    for i in range(len(LAYERS)):
        name, surf = layer_image(i, owners, 500 + i)
        surf.write_to_png(os.path.join(img, name))


if __name__ == "__main__":
    import sys
    build(sys.argv[1])
