"""Drawing helpers over Cairo and numpy shared by the picture makers.

A picture is drawn with anti-aliasing on a transparent ARGB surface and then either kept with
its alpha (PNG, .pps, icons) or flattened for a colour-keyed loader: pixels at least half
covered become opaque, the others take the key colour exactly, so a keyed picture has no
blended fringe around its shapes.
"""

import math

import cairo
import numpy as np

CJK = "WenQuanYi Zen Hei"
LATIN = "DejaVu Sans"


class GeneratorError(Exception):
    pass


def surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(s)
    opts = cairo.FontOptions()
    opts.set_antialias(cairo.ANTIALIAS_GRAY)
    opts.set_hint_style(cairo.HINT_STYLE_NONE)
    opts.set_hint_metrics(cairo.HINT_METRICS_OFF)
    ctx.set_font_options(opts)
    return s, ctx


def rgba(s):
    """Straight (not premultiplied) RGBA array of a surface, top row first."""
    s.flush()
    h, w, stride = s.get_height(), s.get_width(), s.get_stride()
    raw = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride)[:, :w * 4]
    bgra = raw.reshape(h, w, 4).astype(np.float64)
    a = bgra[:, :, 3:4]
    safe = np.where(a > 0, a, 1.0)
    rgb = np.where(a > 0, np.clip(np.round(bgra[:, :, 2::-1] * 255.0 / safe), 0, 255), 0)
    out = np.zeros((h, w, 4), dtype=np.uint8)
    out[:, :, :3] = rgb.astype(np.uint8)
    out[:, :, 3] = bgra[:, :, 3].astype(np.uint8)
    return out


def keyed(pic, key, name="picture"):
    """Flattens an RGBA array onto a key colour (r, g, b) with hard edges.

    Opaque pixels that come within reach of the key colour are an error of the drawing: the
    loader would take them for the key, or they would look like a fringe."""
    out = pic.copy()
    solid = pic[:, :, 3] >= 128
    out[~solid, 0:3] = key
    out[:, :, 3] = 255
    near = np.abs(out[:, :, :3].astype(int) - np.array(key)).sum(axis=2) < 96
    if np.any(near & solid):
        y, x = np.argwhere(near & solid)[0]
        raise GeneratorError("%s: colour %s at (%d, %d) is too near the key colour %s" %
                             (name, tuple(out[y, x, :3]), x, y, key))
    return out


def opaque(pic, name="picture", key=(255, 0, 255)):
    """A picture that must cover every pixel and must not hold the loader's key colour."""
    if np.any(pic[:, :, 3] < 255):
        raise GeneratorError("%s: not opaque" % name)
    if np.any(np.all(pic[:, :, :3] == np.array(key), axis=2)):
        raise GeneratorError("%s: holds the key colour" % name)
    return pic


def over(pic, rgb):
    """An RGBA array composed over a solid colour (opaque result)."""
    a = pic[:, :, 3:4].astype(np.float64) / 255.0
    out = np.empty_like(pic)
    out[:, :, :3] = np.round(pic[:, :, :3] * a + np.array(rgb) * (1 - a)).astype(np.uint8)
    out[:, :, 3] = 255
    return out


def hexrgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def set_rgb(ctx, colour, alpha=1.0):
    if isinstance(colour, str):
        colour = hexrgb(colour)
    ctx.set_source_rgba(colour[0], colour[1], colour[2], alpha)


def fill_outline(ctx, colour, width, alpha=1.0):
    """Fills the current path with the current source, then strokes it in colour."""
    ctx.fill_preserve()
    set_rgb(ctx, colour, alpha)
    ctx.set_line_width(width)
    ctx.stroke()


def mix(a, b, t):
    a, b = hexrgb(a) if isinstance(a, str) else a, hexrgb(b) if isinstance(b, str) else b
    return tuple(a[i] * (1 - t) + b[i] * t for i in range(3))


def rounded(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def vgradient(y0, y1, stops):
    g = cairo.LinearGradient(0, y0, 0, y1)
    for t, c in stops:
        c = hexrgb(c) if isinstance(c, str) else c
        g.add_color_stop_rgba(t, c[0], c[1], c[2], c[3] if len(c) > 3 else 1.0)
    return g


def hgradient(x0, x1, stops):
    g = cairo.LinearGradient(x0, 0, x1, 0)
    for t, c in stops:
        c = hexrgb(c) if isinstance(c, str) else c
        g.add_color_stop_rgba(t, c[0], c[1], c[2], c[3] if len(c) > 3 else 1.0)
    return g


def text(ctx, s, cx, cy, size, colour, font=CJK, bold=False, outline=None, outline_width=0.0,
         scale_x=1.0):
    """Draws s centred by its ink on (cx, cy); returns its ink width and height."""
    ctx.save()
    ctx.select_font_face(font, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    xb, yb, w, h, _, _ = ctx.text_extents(s)
    ctx.translate(cx, cy)
    ctx.scale(scale_x, 1.0)
    ctx.move_to(-xb - w / 2, -yb - h / 2)
    ctx.text_path(s)
    if outline is not None and outline_width > 0:
        set_rgb(ctx, outline)
        ctx.set_line_width(outline_width)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.stroke_preserve()
    set_rgb(ctx, colour)
    ctx.fill()
    ctx.restore()
    return w * scale_x, h


def noise(h, w, seed, scale=1.0):
    """Deterministic smooth-ish noise in -1..1 (numpy's seeded legacy generator)."""
    rs = np.random.RandomState(seed)
    base = rs.uniform(-1, 1, (h, w))
    if scale > 1:
        small = rs.uniform(-1, 1, (int(h / scale) + 2, int(w / scale) + 2))
        yi = np.arange(h) / scale
        xi = np.arange(w) / scale
        y0, x0 = yi.astype(int), xi.astype(int)
        fy, fx = (yi - y0)[:, None], (xi - x0)[None, :]
        a = small[y0][:, x0]
        b = small[y0][:, x0 + 1]
        c = small[y0 + 1][:, x0]
        d = small[y0 + 1][:, x0 + 1]
        base = (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy
    return base


def from_array(pic):
    """A Cairo surface (premultiplied) holding an RGBA array, to be painted into others."""
    h, w = pic.shape[:2]
    a = pic[:, :, 3:4].astype(np.float64) / 255.0
    bgra = np.empty((h, w, 4), dtype=np.uint8)
    bgra[:, :, :3] = np.round(pic[:, :, 2::-1] * a).astype(np.uint8)
    bgra[:, :, 3] = pic[:, :, 3]
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = s.get_stride()
    buf = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, stride)
    buf[:, :w * 4] = bgra.reshape(h, w * 4)
    s.mark_dirty()
    return s


def hstack(pics):
    return np.concatenate(pics, axis=1)
