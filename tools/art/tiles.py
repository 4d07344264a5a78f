"""Tile pictures: the 47 faces in the client's cell order and every tile strip of a style.

Cell order (the table scene's face index): 0..8 characters one to nine, 9..17 bamboos, 18..26
dots, 27..33 east, south, west, north, red, green, white dragon, 34..41 the flowers spring to
chrysanthemum, 42..45 four further flowers, 46 the blank face.
"""

import math

import numpy as np

from canvas import (LATIN, fill_outline, hexrgb, hstack, keyed, mix, rgba, rounded, set_rgb,
                    surface, text, vgradient)

CELLS = 47
RED, GREEN, BLUE, NAVY = "#c4232b", "#17803d", "#1f55b0", "#1b2553"
NUMERALS = "一二三四五六七八九"
WINDS = "东南西北"
FLOWERS = "春夏秋冬梅兰竹菊琴棋书画"


def _stick(ctx, cx, cy, w, h, colour):
    """One bamboo stick centred on (cx, cy)."""
    c = hexrgb(colour)
    dark = mix(c, (0, 0, 0), 0.35)
    light = mix(c, (1, 1, 1), 0.45)
    rounded(ctx, cx - w / 2, cy - h / 2, w, h, w / 2.2)
    set_rgb(ctx, c)
    fill_outline(ctx, dark, max(0.6, w * 0.12))
    # highlight down the middle and a node across it
    ctx.set_line_width(max(0.5, w * 0.16))
    set_rgb(ctx, light)
    ctx.move_to(cx, cy - h / 2 + w * 0.5)
    ctx.line_to(cx, cy + h / 2 - w * 0.5)
    ctx.stroke()
    set_rgb(ctx, dark)
    ctx.set_line_width(max(0.6, h * 0.07))
    ctx.move_to(cx - w / 2, cy)
    ctx.line_to(cx + w / 2, cy)
    ctx.stroke()


def _dot(ctx, cx, cy, r, colour, detail):
    c = hexrgb(colour)
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    set_rgb(ctx, c)
    ctx.fill()
    if detail:
        ctx.set_line_width(max(0.5, r * 0.22))
        set_rgb(ctx, (1, 1, 1), 0.9)
        ctx.arc(cx, cy, r * 0.62, 0, 2 * math.pi)
        ctx.stroke()
        ctx.arc(cx, cy, r * 0.22, 0, 2 * math.pi)
        set_rgb(ctx, mix(c, (0, 0, 0), 0.3))
        ctx.fill()


def _grid(w, h, rows, cols, mx=0.2, my=0.16):
    """Centres of a rows x cols grid in a w x h box."""
    xs = [w * (mx + (1 - 2 * mx) * (0.5 if cols == 1 else i / (cols - 1))) for i in range(cols)]
    ys = [h * (my + (1 - 2 * my) * (0.5 if rows == 1 else j / (rows - 1))) for j in range(rows)]
    return [(x, y) for y in ys for x in xs]


def _bamboo(ctx, n, w, h, small):
    sw, sh = w * (0.2 if small else 0.17), h * (0.34 if small else 0.3)
    layouts = {
        2: [(0.5, 0.28), (0.5, 0.72)],
        3: [(0.5, 0.28), (0.28, 0.72), (0.72, 0.72)],
        4: [(0.3, 0.28), (0.7, 0.28), (0.3, 0.72), (0.7, 0.72)],
        5: [(0.22, 0.26), (0.78, 0.26), (0.5, 0.5), (0.22, 0.74), (0.78, 0.74)],
        6: [(0.2, 0.28), (0.5, 0.28), (0.8, 0.28), (0.2, 0.72), (0.5, 0.72), (0.8, 0.72)],
        7: [(0.5, 0.18), (0.2, 0.5), (0.5, 0.5), (0.8, 0.5), (0.2, 0.82), (0.5, 0.82),
            (0.8, 0.82)],
        8: [(0.14, 0.28), (0.38, 0.28), (0.62, 0.28), (0.86, 0.28), (0.14, 0.72), (0.38, 0.72),
            (0.62, 0.72), (0.86, 0.72)],
        9: [(x, y) for y in (0.18, 0.5, 0.82) for x in (0.2, 0.5, 0.8)],
    }
    if n == 1:
        # one tall stalk with two leaves, red-knotted: the one of bamboos stands out
        ctx.save()
        set_rgb(ctx, GREEN)
        for side in (-1, 1):
            ctx.move_to(w * 0.5, h * 0.45)
            ctx.curve_to(w * (0.5 + side * 0.25), h * 0.25, w * (0.5 + side * 0.42), h * 0.3,
                         w * (0.5 + side * 0.44), h * 0.18)
            ctx.curve_to(w * (0.5 + side * 0.3), h * 0.42, w * (0.5 + side * 0.12), h * 0.5,
                         w * 0.5, h * 0.5)
            ctx.fill()
        ctx.restore()
        _stick(ctx, w * 0.5, h * 0.55, w * 0.24, h * 0.78, GREEN)
        for y in (0.32, 0.78):
            set_rgb(ctx, RED)
            ctx.rectangle(w * 0.38, h * y - h * 0.025, w * 0.24, h * 0.05)
            ctx.fill()
        return
    if n == 8:
        sw = w * (0.16 if small else 0.13)
    for i, (x, y) in enumerate(layouts[n]):
        colour = GREEN
        if (n == 5 and i == 2) or (n == 7 and i == 0) or (n == 9 and i in (1, 4, 7)):
            colour = RED
        if n == 9 and i in (0, 3, 6):
            colour = BLUE
        height = sh * (0.8 if n in (7, 9) else 1.0)
        _stick(ctx, w * x, h * y, sw, height, colour)


def _dots(ctx, n, w, h, small):
    detail = not small
    if n == 1:
        r = min(w, h) * 0.42
        cx, cy = w / 2, h / 2
        for rr, c in ((1.0, GREEN), (0.72, "#ffffff"), (0.6, RED), (0.36, "#ffffff"),
                      (0.24, BLUE)):
            ctx.arc(cx, cy, r * rr, 0, 2 * math.pi)
            set_rgb(ctx, c)
            ctx.fill()
        if detail:
            set_rgb(ctx, "#ffffff")
            for k in range(8):
                a = k * math.pi / 4
                ctx.arc(cx + math.cos(a) * r * 0.86, cy + math.sin(a) * r * 0.86, r * 0.07, 0,
                        2 * math.pi)
                ctx.fill()
        return
    rmax = min(w, h)
    spec = {
        2: (0.2, [(0.5, 0.27, GREEN), (0.5, 0.73, BLUE)]),
        3: (0.16, [(0.24, 0.2, BLUE), (0.5, 0.5, RED), (0.76, 0.8, GREEN)]),
        4: (0.17, [(0.28, 0.27, BLUE), (0.72, 0.27, GREEN), (0.28, 0.73, GREEN),
                   (0.72, 0.73, BLUE)]),
        5: (0.15, [(0.25, 0.22, BLUE), (0.75, 0.22, GREEN), (0.5, 0.5, RED), (0.25, 0.78, GREEN),
                   (0.75, 0.78, BLUE)]),
        6: (0.14, [(0.28, 0.17, GREEN), (0.72, 0.17, GREEN), (0.28, 0.55, RED),
                   (0.72, 0.55, RED), (0.28, 0.83, RED), (0.72, 0.83, RED)]),
        7: (0.12, [(0.2, 0.13, GREEN), (0.5, 0.23, GREEN), (0.8, 0.33, GREEN), (0.3, 0.6, RED),
                   (0.7, 0.6, RED), (0.3, 0.85, RED), (0.7, 0.85, RED)]),
        8: (0.12, [(x, y, BLUE) for y in (0.13, 0.38, 0.62, 0.87) for x in (0.3, 0.7)]),
        9: (0.12, [(x, y, c) for y, c in ((0.18, BLUE), (0.5, RED), (0.82, GREEN))
                   for x in (0.2, 0.5, 0.8)]),
    }
    r, dots = spec[n]
    for x, y, c in dots:
        _dot(ctx, w * x, h * y, rmax * r, c, detail)


def draw_symbol(ctx, cell, w, h, small=False):
    """Draws the symbol of a face cell upright in the box (0, 0, w, h)."""
    if cell < 9:
        if small:  # the numeral first: it must read at the smallest sizes
            size = min(w * 0.98, h * 0.56)
            text(ctx, NUMERALS[cell], w / 2, h * 0.29, size, NAVY, bold=True)
            text(ctx, "萬", w / 2, h * 0.78, size * 0.76, RED, bold=True)
        else:
            size = min(w * 0.9, h * 0.42)
            text(ctx, NUMERALS[cell], w / 2, h * 0.27, size, NAVY, bold=True)
            text(ctx, "萬", w / 2, h * 0.72, size * 1.02, RED, bold=True)
    elif cell < 18:
        _bamboo(ctx, cell - 8, w, h, small)
    elif cell < 27:
        _dots(ctx, cell - 17, w, h, small)
    elif cell < 31:
        text(ctx, WINDS[cell - 27], w / 2, h / 2, min(w * 0.9, h * 0.62), NAVY, bold=True)
    elif cell == 31:
        text(ctx, "中", w / 2, h / 2, min(w * 0.95, h * 0.66), RED, bold=True)
    elif cell == 32:
        text(ctx, "發", w / 2, h / 2, min(w * 0.95, h * 0.66), GREEN, bold=True)
    elif cell == 33:
        ctx.set_line_width(max(1.0, w * 0.07))
        set_rgb(ctx, BLUE)
        rounded(ctx, w * 0.16, h * 0.14, w * 0.68, h * 0.72, w * 0.06)
        ctx.stroke()
        ctx.set_line_width(max(0.6, w * 0.03))
        rounded(ctx, w * 0.26, h * 0.22, w * 0.48, h * 0.56, w * 0.04)
        ctx.stroke()
    elif cell < 46:
        k = cell - 34
        colour = ("#d2491b", "#2f8a3b", "#7a2fa3")[k // 4] if k < 8 else "#1f55b0"
        text(ctx, FLOWERS[k], w / 2, h * 0.56, min(w * 0.92, h * 0.55), colour, bold=True)
        text(ctx, str(k % 4 + 1), w * 0.2, h * 0.14, h * 0.2, colour, font=LATIN, bold=True)


class Style:
    """The colours of one table style's tiles."""

    def __init__(self, back, back_dark, back_line, face_top, face_bottom, edge):
        self.back, self.back_dark, self.back_line = back, back_dark, back_line
        self.face_top, self.face_bottom, self.edge = face_top, face_bottom, edge


def _back_pattern(ctx, style, x, y, w, h):
    """The back of a tile: its colour with a sheen and a faint lattice."""
    ctx.save()
    ctx.rectangle(x, y, w, h)
    ctx.clip()
    ctx.set_source(vgradient(y, y + h, [(0, mix(style.back, "#ffffff", 0.25)),
                                        (0.5, hexrgb(style.back)),
                                        (1, hexrgb(style.back_dark))]))
    ctx.paint()
    if min(w, h) >= 12:
        set_rgb(ctx, style.back_line, 0.35)
        ctx.set_line_width(0.8)
        step = max(5.0, min(w, h) / 3.0)
        k = -h
        while k < w + h:
            ctx.move_to(x + k, y)
            ctx.line_to(x + k + h, y + h)
            ctx.move_to(x + k + h, y)
            ctx.line_to(x + k, y + h)
            k += step
        ctx.stroke()
    ctx.restore()


def _face(ctx, style, x, y, w, h):
    ctx.set_source(vgradient(y, y + h, [(0, hexrgb(style.face_top)),
                                        (1, hexrgb(style.face_bottom))]))
    ctx.rectangle(x, y, w, h)
    ctx.fill()


def _symbol_in(ctx, cell, x, y, w, h, turn, small=False):
    """Draws the symbol into the screen box (x, y, w, h), turned by turn quarter turns
    clockwise."""
    ctx.save()
    ctx.translate(x + w / 2, y + h / 2)
    ctx.rotate(turn * math.pi / 2)
    bw, bh = (h, w) if turn % 2 else (w, h)
    ctx.translate(-bw / 2, -bh / 2)
    draw_symbol(ctx, cell, bw, bh, small)
    ctx.restore()


def _outline(ctx, style, x, y, w, h, r):
    rounded(ctx, x + 0.5, y + 0.5, w - 1, h - 1, r)
    set_rgb(ctx, style.edge)
    ctx.set_line_width(1.0)
    ctx.stroke()


def standing_own(style, cell, w, h):
    """An own standing tile (w x h): a back-coloured top edge, then the face."""
    s, ctx = surface(w, h)
    band = max(4, round(h * 0.09))
    r = max(3, w // 10)
    rounded(ctx, 0, 0, w, h, r)
    ctx.save()
    ctx.clip()
    _back_pattern(ctx, style, 0, 0, w, band + 2)
    _face(ctx, style, 0, band, w, h - band)
    # bevel: a lighter line under the band, a darker rim at the bottom
    set_rgb(ctx, "#ffffff", 0.7)
    ctx.rectangle(0, band, w, 1)
    ctx.fill()
    ctx.set_source(vgradient(h - 6, h, [(0, (0, 0, 0, 0)), (1, (0.45, 0.4, 0.3, 0.45))]))
    ctx.rectangle(0, h - 6, w, 6)
    ctx.fill()
    ctx.restore()
    if cell is not None:
        mx = w * 0.1
        _symbol_in(ctx, cell, mx, band + h * 0.05, w - 2 * mx, h - band - h * 0.12, 0,
                   small=w < 45)
    _outline(ctx, style, 0, 0, w, h, r)
    return rgba(s)


def lying(style, cell, w, top, side, turn, face_up=True):
    """A tile lying on the table seen from above: a top of w x top (face or back) and its
    near side of `side` rows below (face layer and back layer)."""
    h = top + side
    s, ctx = surface(w, h)
    r = 3
    rounded(ctx, 0, 0, w, h, r)
    ctx.save()
    ctx.clip()
    split = top + side * (0.45 if face_up else 0.55)
    if face_up:
        _face(ctx, style, 0, 0, w, top)
        set_rgb(ctx, mix(style.face_bottom, "#000000", 0.12))
        ctx.rectangle(0, top, w, split - top)
        ctx.fill()
        set_rgb(ctx, style.back_dark)
        ctx.rectangle(0, split, w, h - split)
        ctx.fill()
    else:
        _back_pattern(ctx, style, 0, 0, w, top)
        set_rgb(ctx, style.back_dark)
        ctx.rectangle(0, top, w, split - top)
        ctx.fill()
        set_rgb(ctx, mix(style.face_bottom, "#000000", 0.15))
        ctx.rectangle(0, split, w, h - split)
        ctx.fill()
    set_rgb(ctx, "#000000", 0.25)
    ctx.rectangle(0, top, w, 1)
    ctx.fill()
    ctx.restore()
    if face_up and cell is not None:
        m = 2 if w < 30 else 3
        _symbol_in(ctx, cell, m, m * 0.7, w - 2 * m, top - 1.4 * m, turn, small=True)
    _outline(ctx, style, 0, 0, w, h, r)
    return rgba(s)


def standing_side(style, w, h, top, face_side):
    """A standing tile of another seat seen from the table: its back colour with the face
    layer's ivory edge on face_side ('left', 'right' or 'top')."""
    s, ctx = surface(w, h)
    r = 3
    rounded(ctx, 0, 0, w, h, r)
    ctx.save()
    ctx.clip()
    _back_pattern(ctx, style, 0, 0, w, h)
    ivory = mix(style.face_top, style.face_bottom, 0.5)
    set_rgb(ctx, ivory)
    if face_side == "left":
        ctx.rectangle(0, 0, round(w * 0.32), h)
    elif face_side == "right":
        ctx.rectangle(w - round(w * 0.32), 0, round(w * 0.32), h)
    else:
        ctx.rectangle(0, 0, w, top // 2)
    ctx.fill()
    # the top surface is lit
    set_rgb(ctx, "#ffffff", 0.22)
    ctx.rectangle(0, 0, w, top)
    ctx.fill()
    set_rgb(ctx, "#000000", 0.3)
    ctx.rectangle(0, top, w, 1)
    ctx.fill()
    ctx.restore()
    _outline(ctx, style, 0, 0, w, h, r)
    return rgba(s)


def blank_cell(w, h):
    s, _ = surface(w, h)
    return rgba(s)


def pad_left(pic, n=1):
    """Adds n transparent columns on the left of a picture."""
    h, w = pic.shape[:2]
    out = np.zeros((h, w + n, 4), dtype=pic.dtype)
    out[:, n:] = pic
    return out


def strip(make, key=(255, 0, 255), name="strip"):
    return keyed(hstack([make(c) for c in range(CELLS)]), key, name)


def style_tiles(style, name):
    """Every tile picture of a style: file name -> RGB(A) array keyed on magenta."""
    out = {}
    key = (255, 0, 255)
    out["mj_large1024.bmp"] = strip(lambda c: standing_own(style, c, 54, 77), key,
                                    name + " mj_large1024")
    out["mj_large800.bmp"] = strip(lambda c: standing_own(style, c, 42, 60), key,
                                   name + " mj_large800")
    # middle faces: pictures 0 and 2 turned a quarter, 1 upside down, 3 upright
    turns = {0: 1, 1: 2, 2: 3, 3: 0}
    for k in range(4):
        if k in (0, 2):
            out["mj_middle%d.bmp" % k] = strip(
                lambda c, k=k: lying(style, c, 33, 21, 11, turns[k]), key,
                name + " mj_middle%d" % k)
        else:
            out["mj_middle%d.bmp" % k] = strip(
                lambda c, k=k: lying(style, c, 26, 25, 11, turns[k]), key,
                name + " mj_middle%d" % k)
    out["mj_back0.bmp"] = keyed(lying(style, None, 33, 21, 11, 0, False), key)
    out["mj_back1.bmp"] = keyed(lying(style, None, 26, 25, 11, 0, False), key)
    out["mj_side0.bmp"] = keyed(standing_side(style, 19, 49, 12, "left"), key)
    out["mj_side1.bmp"] = keyed(standing_side(style, 26, 37, 12, "top"), key)
    out["mj_side2.bmp"] = keyed(standing_side(style, 19, 49, 12, "right"), key)
    # the wall: rows step 17 with 16-wide tiles; columns step 22 with a key column first in
    # every cell, since the column tiles are read 23 pixels wide
    def row_tile(c, up=True):
        t = lying(style, c, 16, 17, 10, 0, up)
        return np.concatenate([t, np.zeros((27, 1, 4), dtype=t.dtype)], axis=1)

    def column_tile(c, up=True):
        return pad_left(lying(style, c, 21, 13, 9, 1, up))

    out["mj_small1.bmp"] = strip(row_tile, key, name + " mj_small1")
    small0 = hstack([column_tile(c) for c in range(CELLS)] +
                    [np.zeros((22, 1, 4), dtype=np.uint8)])
    out["mj_small0.bmp"] = keyed(small0, key, name + " mj_small0")
    out["mj_smallback1.bmp"] = keyed(lying(style, None, 16, 17, 10, 0, False), key)
    out["mj_smallback0.bmp"] = keyed(
        np.concatenate([pad_left(lying(style, None, 21, 13, 9, 0, False)),
                        np.zeros((22, 1, 4), dtype=np.uint8)], axis=1), key)
    return out
