"""The table's pictures other than tiles: shared ones (skins\\Common\\), those of each table
style, the framework skins, the faces and portraits of the hall's folder, and the program's
numbered bitmap and icons."""

import math

import cairo
import numpy as np

import tiles
from canvas import (fill_outline, from_array, hexrgb, hgradient, hstack, keyed, mix, noise,
                    opaque, over, rgba, rounded, set_rgb, surface, text, vgradient)

MAGENTA = (255, 0, 255)
BLUE_KEY = (0, 0, 255)  # COLORREF 0xFF0000
GREEN_KEY = (0, 255, 0)  # COLORREF 0x00FF00


# ---------------------------------------------------------------------------------------------
# Shared pictures


def _die_face(ctx, value, size, body, pip):
    """A die of edge `size` centred on the origin showing value."""
    rounded(ctx, -size / 2, -size / 2, size, size, size * 0.2)
    ctx.set_source(vgradient(-size / 2, size / 2, [(0, mix(body, "#ffffff", 0.5)),
                                                   (1, mix(body, "#000000", 0.12))]))
    fill_outline(ctx, mix(body, "#000000", 0.45), 1.5)
    spots = {1: [(0, 0)], 2: [(-1, -1), (1, 1)], 3: [(-1, -1), (0, 0), (1, 1)],
             4: [(-1, -1), (1, -1), (-1, 1), (1, 1)],
             5: [(-1, -1), (1, -1), (0, 0), (-1, 1), (1, 1)],
             6: [(-1, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (1, 1)]}[value]
    red = value in (1, 4)
    r = size * (0.15 if value == 1 else 0.09)
    for sx, sy in spots:
        ctx.arc(sx * size * 0.27, sy * size * 0.27, r, 0, 2 * math.pi)
        set_rgb(ctx, "#c81e28" if red else pip)
        ctx.fill()


def dice_strip(value, second):
    """Nine frames of 106 x 99: the die tumbles in and settles showing value."""
    body = "#f4efe2" if not second else "#f5e6c8"
    pip = "#202020"
    frames = []
    rs = np.random.RandomState(value * 7 + (31 if second else 0))
    faces = [int(v) for v in rs.randint(1, 7, 8)]
    for f in range(9):
        s, ctx = surface(106, 99)
        t = f / 8.0
        # from an upper corner toward the middle, bouncing, turning less and less; the die
        # stays inside its frame whatever its angle
        start = (31, 31) if not second else (75, 31)
        x = start[0] + (53 - start[0]) * (1 - (1 - t) ** 2)
        y = 31 + (50 - 31) * t + abs(math.sin(t * math.pi * 2.5)) * 14 * (1 - t)
        angle = (1 - t) * (2.6 if not second else -2.6) * math.pi
        size = 40 + 4 * math.sin(t * math.pi)
        if f == 8:
            x, y, angle, size = 53, 50, 0.0, 44
        ctx.translate(x, y)
        ctx.rotate(angle)
        _die_face(ctx, value if f == 8 else faces[f], size, body, pip)
        frames.append(rgba(s))
    return keyed(hstack(frames), BLUE_KEY, "dice")


def burst_mark(word, colour, ring, size=116):
    """A round stamp with a big character (the hu picture and the pass picture)."""
    s, ctx = surface(size, size)
    c = size / 2
    if colour == "#c81e28":
        set_rgb(ctx, "#ffcf3a")
        for k in range(16):
            a = k * math.pi / 8
            ctx.move_to(c + math.cos(a - 0.12) * size * 0.3, c + math.sin(a - 0.12) * size * 0.3)
            ctx.line_to(c + math.cos(a) * size * 0.5, c + math.sin(a) * size * 0.5)
            ctx.line_to(c + math.cos(a + 0.12) * size * 0.3, c + math.sin(a + 0.12) * size * 0.3)
        ctx.fill()
    ctx.arc(c, c, size * 0.38, 0, 2 * math.pi)
    ctx.set_source(vgradient(c - size * 0.38, c + size * 0.38,
                             [(0, mix(colour, "#ffffff", 0.25)), (1, mix(colour, "#000000",
                                                                           0.25))]))
    ctx.fill()
    ctx.arc(c, c, size * 0.34, 0, 2 * math.pi)
    set_rgb(ctx, ring)
    ctx.set_line_width(size * 0.025)
    ctx.stroke()
    text(ctx, word, c, c, size * 0.44, "#ffffff", bold=True, outline=mix(colour, "#000000", 0.5),
         outline_width=size * 0.03)
    return rgba(s)


# The clock's digits, 6 x 13 pixels with strokes two pixels wide: a "1" with its flag and foot
# and open counters, so that two digits side by side in 8-pixel cells stay apart and legible.
_CLOCK_GLYPHS = {
    0: [".####.", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##",
        "##..##", "##..##", "##..##", "##..##", ".####."],
    1: ["..##..", ".###..", "####..", "..##..", "..##..", "..##..", "..##..", "..##..",
        "..##..", "..##..", "..##..", "..##..", "######"],
    2: [".####.", "##..##", "....##", "....##", "....##", "...##.", "..##..", ".##...",
        "##....", "##....", "##....", "##....", "######"],
    3: [".####.", "##..##", "....##", "....##", "....##", "..###.", "....##", "....##",
        "....##", "....##", "....##", "##..##", ".####."],
    4: ["##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "######", "....##",
        "....##", "....##", "....##", "....##", "....##"],
    5: ["######", "##....", "##....", "##....", "##....", "#####.", "....##", "....##",
        "....##", "....##", "....##", "##..##", ".####."],
    6: [".####.", "##..##", "##....", "##....", "##....", "#####.", "##..##", "##..##",
        "##..##", "##..##", "##..##", "##..##", ".####."],
    7: ["######", "....##", "....##", "....##", "...##.", "...##.", "..##..", "..##..",
        "..##..", "..##..", "..##..", "..##..", "..##.."],
    8: [".####.", "##..##", "##..##", "##..##", "##..##", ".####.", "##..##", "##..##",
        "##..##", "##..##", "##..##", "##..##", ".####."],
    9: [".####.", "##..##", "##..##", "##..##", "##..##", "##..##", ".#####", "....##",
        "....##", "....##", "....##", "##..##", ".####."],
}


def clock_digits():
    """Ten digits of 8 x 17 on pure green, drawn without anti-aliasing: a 6 x 13 glyph in the
    middle of each cell, its outermost columns left for a dark rim."""
    out = np.zeros((17, 80, 3), dtype=np.uint8)
    out[:, :] = GREEN_KEY
    on = np.array([255, 236, 96], dtype=np.uint8)
    rim = np.array([60, 20, 10], dtype=np.uint8)
    for d in range(10):
        cell = np.zeros((17, 8), dtype=bool)
        for y, row in enumerate(_CLOCK_GLYPHS[d]):
            for x, mark in enumerate(row):
                cell[2 + y, 1 + x] = mark == "#"
        block = out[:, d * 8:(d + 1) * 8]
        # a dark rim around lit pixels keeps the digit readable on any face
        grown = cell.copy()
        grown[:, 1:] |= cell[:, :-1]
        grown[:, :-1] |= cell[:, 1:]
        grown[1:, :] |= cell[:-1, :]
        grown[:-1, :] |= cell[1:, :]
        block[grown & ~cell] = rim
        block[cell] = on
    pic = np.zeros((17, 80, 4), dtype=np.uint8)
    pic[:, :, :3] = out
    pic[:, :, 3] = 255
    return pic


def wind_discs():
    """East, south, west and north discs of 59 x 61 side by side."""
    cells = []
    for k, word in enumerate("东南西北"):
        s, ctx = surface(59, 61)
        ctx.arc(29.5, 30.5, 27, 0, 2 * math.pi)
        ctx.set_source(vgradient(3, 58, [(0, "#fff2c4"), (1, "#d9a63f")]))
        fill_outline(ctx, "#7a4a12", 2.5)
        ctx.arc(29.5, 30.5, 22, 0, 2 * math.pi)
        set_rgb(ctx, "#7a4a12", 0.5)
        ctx.set_line_width(1)
        ctx.stroke()
        text(ctx, word, 29.5, 30.5, 30, "#8e1b1b" if k == 0 else "#3b2410", bold=True)
        cells.append(rgba(s))
    return hstack(cells)


def pill_button(w, h, word, top, bottom, ink, size=None, border="#5b3a0a"):
    s, ctx = surface(w, h)
    rounded(ctx, 1, 1, w - 2, h - 2, h / 2 - 1)
    ctx.set_source(vgradient(0, h, [(0, top), (1, bottom)]))
    fill_outline(ctx, border, 2)
    rounded(ctx, 4, 3, w - 8, h / 2 - 3, h / 4)
    set_rgb(ctx, "#ffffff", 0.3)
    ctx.fill()
    text(ctx, word, w / 2, h / 2, size or h * 0.52, ink, bold=True, outline=border,
         outline_width=1.2)
    return rgba(s)


def autoplay_banner():
    """The auto-play banner: its letters are exactly COLORREF 255 (pure red) so that the
    banner's colour animation, which replaces that one colour, recolours all of them; the
    outline is white, which the animation never takes. Drawn without anti-aliasing."""
    w, h = 150, 44
    s, ctx = surface(w, h)
    opts = cairo.FontOptions()
    opts.set_antialias(cairo.ANTIALIAS_NONE)
    ctx.set_font_options(opts)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    text(ctx, "托管中", w / 2, h / 2, 34, (1, 1, 1), bold=True, outline=(1, 1, 1),
         outline_width=5)
    text(ctx, "托管中", w / 2, h / 2, 34, (1, 0, 0), bold=True)
    pic = rgba(s)
    pic[:, :, 3] = np.where(pic[:, :, 3] > 0, 255, 0)
    red = (pic[:, :, 0] > 128) & (pic[:, :, 1] < 128)
    pic[red, :3] = (255, 0, 0)
    pic[~red & (pic[:, :, 3] > 0), :3] = (255, 255, 255)
    return pic


def buff_strip():
    """210 x 30: banker mark, coin, music, skin, sort, auto-play and screenshot icons."""
    cells = []
    for k in range(7):
        s, ctx = surface(30, 30)
        ctx.arc(15, 15, 13.5, 0, 2 * math.pi)
        colours = ["#c81e28", "#d9a63f", "#2f6fb8", "#8b3fb0", "#2f8a3b", "#d2691e", "#1f8a8c"]
        ctx.set_source(vgradient(1, 29, [(0, mix(colours[k], "#ffffff", 0.35)),
                                         (1, mix(colours[k], "#000000", 0.2))]))
        fill_outline(ctx, "#ffffff", 1.5, 0.85)
        set_rgb(ctx, "#ffffff")
        if k == 0:
            text(ctx, "庄", 15, 15, 18, "#ffffff", bold=True)
        elif k == 1:
            text(ctx, "两", 15, 15, 17, "#4a2a00", bold=True)
        elif k == 2:  # a note
            ctx.arc(11, 20, 3.5, 0, 2 * math.pi)
            ctx.fill()
            ctx.rectangle(13.3, 8, 1.8, 12)
            ctx.fill()
            ctx.move_to(15, 8)
            ctx.curve_to(19, 9, 21, 12, 20, 15)
            ctx.curve_to(19, 12, 17, 11.5, 15, 11.5)
            ctx.fill()
        elif k == 3:  # a shirt: the skin
            ctx.move_to(9, 10)
            ctx.line_to(13, 8)
            ctx.line_to(17, 8)
            ctx.line_to(21, 10)
            ctx.line_to(23, 14)
            ctx.line_to(20, 15)
            ctx.line_to(20, 22)
            ctx.line_to(10, 22)
            ctx.line_to(10, 15)
            ctx.line_to(7, 14)
            ctx.close_path()
            ctx.fill()
        elif k == 4:  # sort: bars of growing height
            for i, hh in enumerate((6, 9, 12, 15)):
                ctx.rectangle(8 + i * 4, 22 - hh, 3, hh)
            ctx.fill()
        elif k == 5:  # auto-play: a small robot head
            rounded(ctx, 9, 10, 12, 10, 2.5)
            ctx.fill()
            set_rgb(ctx, "#d2691e")
            ctx.arc(12.5, 15, 1.6, 0, 2 * math.pi)
            ctx.arc(17.5, 15, 1.6, 0, 2 * math.pi)
            ctx.fill()
            set_rgb(ctx, "#ffffff")
            ctx.rectangle(14.2, 6, 1.6, 4)
            ctx.fill()
        else:  # screenshot: a camera
            rounded(ctx, 7, 10, 16, 11, 2)
            ctx.fill()
            ctx.rectangle(11, 8, 5, 3)
            ctx.fill()
            set_rgb(ctx, "#1f8a8c")
            ctx.arc(15, 15.5, 3.6, 0, 2 * math.pi)
            ctx.fill()
            set_rgb(ctx, "#ffffff")
            ctx.arc(15, 15.5, 2, 0, 2 * math.pi)
            ctx.fill()
        cells.append(rgba(s))
    return hstack(cells)


def arrowhead():
    s, ctx = surface(16, 28)
    ctx.move_to(2, 2)
    ctx.line_to(14, 14)
    ctx.line_to(2, 26)
    ctx.close_path()
    ctx.set_source(hgradient(2, 14, [(0, "#ffe27a"), (1, "#d99a1c")]))
    fill_outline(ctx, "#6b4205", 1.5)
    return rgba(s)


def note_board():
    s, ctx = surface(120, 36)
    rounded(ctx, 1, 1, 118, 34, 7)
    ctx.set_source(vgradient(0, 36, [(0, "#fffbe6"), (1, "#f2e2ad")]))
    fill_outline(ctx, "#8a6a1c", 1.5)
    return rgba(s)


def pointing_hand():
    """The sort hint: a white glove pointing left with a trail, 162 x 77."""
    s, ctx = surface(162, 77)
    ctx.set_source(hgradient(70, 160, [(0, (1, 0.95, 0.6, 0.0)), (1, (1, 0.9, 0.4, 0.55))]))
    for dy in (-12, 0, 12):
        rounded(ctx, 80, 38 + dy - 2, 78, 4, 2)
        ctx.fill()
    ctx.save()
    ctx.translate(40, 38)
    glove, ink = "#ffffff", "#5b4a2a"
    # index finger
    rounded(ctx, -34, -6, 40, 11, 5.5)
    set_rgb(ctx, glove)
    fill_outline(ctx, ink, 1.6)
    # palm with curled fingers
    rounded(ctx, 0, -10, 30, 30, 9)
    set_rgb(ctx, glove)
    ctx.fill_preserve()
    set_rgb(ctx, ink)
    ctx.stroke()
    for k in range(3):
        ctx.move_to(4, 6 + k * 5)
        ctx.line_to(14, 6 + k * 5)
    ctx.stroke()
    # thumb
    ctx.move_to(8, -10)
    ctx.curve_to(4, -20, 16, -22, 20, -10)
    set_rgb(ctx, glove)
    ctx.fill_preserve()
    set_rgb(ctx, ink)
    ctx.stroke()
    # cuff
    rounded(ctx, 28, -12, 9, 34, 3)
    set_rgb(ctx, "#e8b83a")
    ctx.fill_preserve()
    set_rgb(ctx, ink)
    ctx.stroke()
    ctx.restore()
    return rgba(s)


def particle():
    s, ctx = surface(20, 20)
    g = cairo.RadialGradient(10, 10, 0, 10, 10, 10)
    g.add_color_stop_rgba(0, 1, 1, 0.9, 1)
    g.add_color_stop_rgba(0.35, 1, 0.85, 0.3, 0.8)
    g.add_color_stop_rgba(1, 1, 0.6, 0.1, 0)
    ctx.set_source(g)
    ctx.paint()
    set_rgb(ctx, (1, 1, 1), 0.9)
    for a in (0, math.pi / 2):
        ctx.save()
        ctx.translate(10, 10)
        ctx.rotate(a)
        ctx.move_to(-9, 0)
        ctx.line_to(0, -1.2)
        ctx.line_to(9, 0)
        ctx.line_to(0, 1.2)
        ctx.close_path()
        ctx.fill()
        ctx.restore()
    return rgba(s)


def lord_strip():
    """Four 100 x 100 frames of the landlord badge growing in and glowing."""
    frames = []
    for f, scale in enumerate((0.55, 0.8, 1.0, 0.95)):
        s, ctx = surface(100, 100)
        ctx.translate(50, 50)
        ctx.scale(scale, scale)
        if f >= 2:
            g = cairo.RadialGradient(0, 0, 20, 0, 0, 50)
            g.add_color_stop_rgba(0, 1, 0.85, 0.2, 0.7 if f == 2 else 0.45)
            g.add_color_stop_rgba(1, 1, 0.6, 0.1, 0)
            ctx.set_source(g)
            ctx.arc(0, 0, 50, 0, 2 * math.pi)
            ctx.fill()
        # a crown over a red badge
        set_rgb(ctx, "#f2c230")
        ctx.move_to(-26, -22)
        ctx.line_to(-18, -40)
        ctx.line_to(-8, -26)
        ctx.line_to(0, -44)
        ctx.line_to(8, -26)
        ctx.line_to(18, -40)
        ctx.line_to(26, -22)
        ctx.close_path()
        fill_outline(ctx, "#7a4a05", 2)
        rounded(ctx, -36, -24, 72, 56, 12)
        ctx.set_source(vgradient(-24, 32, [(0, "#e84a3a"), (1, "#8e1212")]))
        fill_outline(ctx, "#f2c230", 3)
        text(ctx, "地主", 0, 4, 28, "#fff4c2", bold=True, outline="#5a0a0a", outline_width=2)
        frames.append(rgba(s))
    return hstack(frames)


def panel(w, h, title=None):
    """A dark translucent panel with a gold rim (the gang-choice, tang-cards and tang-hu
    panels; the program writes their captions itself)."""
    s, ctx = surface(w, h)
    rounded(ctx, 1.5, 1.5, w - 3, h - 3, 12)
    ctx.set_source(vgradient(0, h, [(0, (0.16, 0.12, 0.08, 0.92)), (1, (0.06, 0.05, 0.04, 0.92))]))
    fill_outline(ctx, "#e0b34a", 3)
    rounded(ctx, 6, 6, w - 12, h - 12, 8)
    set_rgb(ctx, "#e0b34a", 0.45)
    ctx.set_line_width(1)
    ctx.stroke()
    return rgba(s)


def bubble(direction):
    """A speech bubble of 187 x 144 with its tail toward the seat that speaks."""
    w, h = 187, 144
    s, ctx = surface(w, h)
    # the text plane (115 x 100) is centred on the bubble; its text starts 40 rows down for the
    # left and top seats, 15 for the right and bottom seats
    if direction in ("left", "up"):
        body = (24, 52, 139, 80)
    else:
        body = (24, 28, 139, 80)
    x, y, bw, bh = body
    tail = {"left": [(x + 2, y + 26), (x - 20, y + 44), (x + 2, y + 46)],
            "up": [(x + 40, y + 2), (x + 30, y - 22), (x + 62, y + 2)],
            "right": [(x + bw - 2, y + 26), (x + bw + 20, y + 44), (x + bw - 2, y + 46)],
            "down": [(x + 40, y + bh - 2), (x + 30, y + bh + 22), (x + 62, y + bh - 2)]}
    for stroke in (True, False):
        ctx.new_path()
        rounded(ctx, x, y, bw, bh, 16)
        ctx.move_to(*tail[direction][0])
        for p in tail[direction][1:]:
            ctx.line_to(*p)
        ctx.close_path()
        if stroke:
            set_rgb(ctx, "#f2d37a")
            ctx.set_line_width(4)
            ctx.set_line_join(cairo.LINE_JOIN_ROUND)
            ctx.stroke()
        else:
            set_rgb(ctx, (0.16, 0.1, 0.06), 1.0)
            ctx.fill()
    return rgba(s)


def wait_frames():
    """The waiting animation: four tile backs bobbing in a wave over a line of text;
    12 frames of 240 x 90."""
    style = tiles.Style(back="#1f7a4d", back_dark="#125434", back_line="#0b3b24",
                        face_top="#fbf7ea", face_bottom="#e9e0c6", edge="#6a5f46")
    tile = from_array(tiles.standing_own(style, None, 30, 43))
    frames = []
    for f in range(12):
        s, ctx = surface(240, 90)
        for k in range(4):
            phase = (f / 12.0 - k / 8.0) * 2 * math.pi
            dy = -max(0.0, math.sin(phase)) * 12
            ctx.set_source_surface(tile, 48 + k * 38, 8 + 12 + dy)
            ctx.paint()
        text(ctx, "请耐心等候系统分桌", 120, 76, 17, "#fff3c4", bold=True, outline="#2a1a00",
             outline_width=2.5)
        frames.append(rgba(s))
    return frames


def common_pictures():
    """skins\\Common\\: file name -> (array, keyed?)."""
    out = {}
    for v in range(1, 7):
        out["dice%d.bmp" % v] = dice_strip(v, False)
        out["dice%d.bmp" % (v + 6)] = dice_strip(v, True)
    out["hu.bmp"] = keyed(burst_mark("胡", "#c81e28", "#ffe08a"), MAGENTA, "hu")
    out["过.bmp"] = keyed(burst_mark("过", "#3b6aa8", "#d8e6f7"), MAGENTA, "pass")
    out["clock_digit.bmp"] = clock_digits()
    out["dnxb.png"] = wind_discs()
    out["AskKanPai.bmp"] = keyed(pill_button(72, 30, "看牌", "#bfe3ff", "#3d86c6", "#ffffff",
                                             border="#163e66"), MAGENTA, "AskKanPai")
    out["Autoplay.bmp"] = keyed(autoplay_banner(), MAGENTA, "Autoplay")
    out["start.bmp"] = keyed(pill_button(104, 44, "开始", "#ffe58a", "#e09b17", "#fffbe8"),
                             MAGENTA, "start")
    out["buff.bmp"] = keyed(buff_strip(), MAGENTA, "buff")
    out["arrowhead.bmp"] = keyed(arrowhead(), MAGENTA, "arrowhead")
    out["note.bmp"] = keyed(note_board(), MAGENTA, "note")
    out["hand.png"] = pointing_hand()
    out["partical.png"] = particle()
    out["lord.png"] = lord_strip()
    out["ChooseGangBig.png"] = panel(180, 130)
    out["ChooseGangSmall.png"] = panel(150, 108)
    out["TangCardsBig.png"] = panel(404, 180)
    out["TangCardsSmall.png"] = panel(320, 146)
    out["TangHuBig.png"] = panel(200, 112)
    out["TangHuSmall.png"] = panel(170, 110)
    for name, d in (("chatleft", "left"), ("chatup", "up"), ("chatright", "right"),
                    ("chatbottom", "down")):
        out[name + ".png"] = bubble(d)
    return out


# ---------------------------------------------------------------------------------------------
# Table styles


class TableStyle:
    def __init__(self, name, tiles_style, cloth, cloth_dark, weave, metal, metal_dark, accent,
                 bar_top, bar_bottom, bar_rim, seed, pattern=False):
        self.name, self.tiles = name, tiles_style
        self.cloth, self.cloth_dark, self.weave = cloth, cloth_dark, weave
        self.metal, self.metal_dark, self.accent = metal, metal_dark, accent
        self.bar_top, self.bar_bottom, self.bar_rim = bar_top, bar_bottom, bar_rim
        self.seed, self.pattern = seed, pattern


def table_cloth(st, w=744, h=710):
    """A felt cloth: its colour, a fine woven texture, soft mottling, a faint pattern of the
    style (none, or a lattice of lozenges) and light falling on the middle of the table."""
    base = np.array(hexrgb(st.cloth)) * 255
    dark = np.array(hexrgb(st.cloth_dark)) * 255
    mottle = noise(h, w, st.seed, 48.0)
    grain = noise(h, w, st.seed + 1)
    yy, xx = np.mgrid[0:h, 0:w]
    weave = ((xx + yy) % 4 < 2).astype(float) * 0.5 + ((xx - yy) % 8 < 1).astype(float) * 0.5
    t = np.clip(0.5 + 0.25 * mottle, 0, 1)[:, :, None]
    col = base * (1 - t) + dark * t
    col = col + (weave[:, :, None] - 0.4) * np.array(hexrgb(st.weave)) * 18 + grain[:, :, None] * 6
    if st.pattern:
        u, v = (xx + yy) % 48, (xx - yy) % 48
        line = (np.minimum(u, 48 - u) < 1.2) | (np.minimum(v, 48 - v) < 1.2)
        col = col + line[:, :, None] * np.array(hexrgb(st.weave)) * 14
    r = np.hypot((xx - w / 2) / (w / 2), (yy - h / 2) / (h / 2))
    light = 1.08 - 0.2 * np.clip(r, 0, 1.4) ** 2
    col = col * light[:, :, None]
    pic = np.zeros((h, w, 4), dtype=np.uint8)
    pic[:, :, :3] = np.clip(np.round(col), 0, 255).astype(np.uint8)
    pic[:, :, 3] = 255
    return opaque(pic, st.name + " cloth")


def clock_face(st):
    s, ctx = surface(65, 65)
    c = 32.5
    ctx.arc(c, c, 31.5, 0, 2 * math.pi)
    ctx.set_source(vgradient(0, 65, [(0, mix(st.metal, "#ffffff", 0.4)), (1, st.metal_dark)]))
    ctx.fill()
    ctx.arc(c, c, 26, 0, 2 * math.pi)
    ctx.set_source(vgradient(6, 59, [(0, "#fdf8ea"), (1, "#e6dcc0")]))
    ctx.fill()
    # marks toward the four seats and between them
    for k in range(8):
        a = math.pi - k * math.pi / 4
        r0 = 21 if k % 2 == 0 else 23
        ctx.move_to(c + math.cos(a) * r0, c - math.sin(a) * r0)
        ctx.line_to(c + math.cos(a) * 25, c - math.sin(a) * 25)
    set_rgb(ctx, st.metal_dark)
    ctx.set_line_width(2)
    ctx.stroke()
    # the window of the seconds
    rounded(ctx, c - 11, c - 11.5, 22, 23, 4)
    set_rgb(ctx, "#1d1d24")
    ctx.fill()
    return keyed(rgba(s), MAGENTA, st.name + " clock")


def clock_hand(st):
    """Eight 56 x 56 cells; cell k points left (0), up (2), right (4), down (6) and between."""
    cells = []
    for k in range(8):
        s, ctx = surface(56, 56)
        a = math.pi - k * math.pi / 4
        ctx.translate(28, 28)
        ctx.rotate(-a)
        ctx.move_to(15, -4)
        ctx.line_to(24, 0)
        ctx.line_to(15, 4)
        ctx.close_path()
        set_rgb(ctx, st.accent)
        fill_outline(ctx, "#2a1508", 1.2)
        cells.append(rgba(s))
    return keyed(hstack(cells), MAGENTA, st.name + " clock hand")


def joker_mark(st):
    s, ctx = surface(54, 77)
    pic = tiles.standing_own(st.tiles, None, 54, 77)
    ctx.set_source_surface(from_array(pic), 0, 0)
    ctx.paint()
    text(ctx, "财", 27, 32, 26, "#b8860b", bold=True, outline="#5a3a00", outline_width=1.2)
    text(ctx, "神", 27, 58, 20, "#c81e28", bold=True)
    return keyed(rgba(s), MAGENTA, st.name + " joker")


def claim_buttons(st):
    """PGCHG.png: 40 x 40 cells peng, gang, chi, hu, pass and cancel."""
    words = ["碰", "杠", "吃", "胡", "过", "消"]
    colours = ["#2f6fb8", "#8b3fb0", "#2f8a3b", "#c81e28", "#6f6f6f", "#b36b00"]
    cells = []
    for k, word in enumerate(words):
        s, ctx = surface(40, 40)
        ctx.arc(20, 20, 18.5, 0, 2 * math.pi)
        ctx.set_source(vgradient(1, 39, [(0, mix(colours[k], "#ffffff", 0.45)),
                                         (0.55, hexrgb(colours[k])),
                                         (1, mix(colours[k], "#000000", 0.35))]))
        fill_outline(ctx, st.accent, 2)
        ctx.arc(20, 14, 12, math.pi, 2 * math.pi)
        set_rgb(ctx, "#ffffff", 0.25)
        ctx.fill()
        text(ctx, word, 20, 21, 23, "#ffffff", bold=True, outline=mix(colours[k], "#000000", 0.5),
             outline_width=1.5)
        cells.append(rgba(s))
    return hstack(cells)


def bar_parts(st, height, middle, cap):
    """Left cap, middle piece and right cap of a button bar."""
    full_w = cap * 2 + middle
    s, ctx = surface(full_w, height)
    rounded(ctx, 1, 1, full_w - 2, height - 2, height / 2 - 1)
    ctx.set_source(vgradient(0, height, [(0, st.bar_top), (1, st.bar_bottom)]))
    fill_outline(ctx, st.bar_rim, 2)
    rounded(ctx, 5, 3, full_w - 10, height * 0.35, height * 0.2)
    set_rgb(ctx, "#ffffff", 0.18)
    ctx.fill()
    # a recess where each button sits
    pic = rgba(s)
    left = pic[:, :cap]
    right = pic[:, cap + middle:]
    mid = pic[:, cap:cap + middle].copy()
    s2, ctx2 = surface(middle, height)
    ctx2.set_source_surface(from_array(mid), 0, 0)
    ctx2.paint()
    ctx2.arc(middle / 2, height / 2, min(middle, height) / 2 - 3, 0, 2 * math.pi)
    set_rgb(ctx2, "#000000", 0.28)
    ctx2.fill()
    mid = rgba(s2)
    return (keyed(left, MAGENTA, st.name + " bar"), keyed(mid, MAGENTA, st.name + " bar"),
            keyed(right, MAGENTA, st.name + " bar"))


def style_pictures(st):
    out = tiles.style_tiles(st.tiles, st.name)
    out["TableCloth0.bmp"] = table_cloth(st)
    out["clock.bmp"] = clock_face(st)
    out["clock_hand.bmp"] = clock_hand(st)
    out["mj_joker.bmp"] = joker_mark(st)
    out["PGCHG.png"] = claim_buttons(st)
    left, mid, right = bar_parts(st, 50, 46, 14)
    out["frame0_left.bmp"], out["frame0_main.bmp"], out["frame0_right.bmp"] = left, mid, right
    left, mid, right = bar_parts(st, 38, 34, 12)
    out["frame1_left.bmp"], out["frame1_main.bmp"], out["frame1_right.bmp"] = left, mid, right
    return out


# ---------------------------------------------------------------------------------------------
# Framework skins (skin.ini and its BitmapResource pictures)


def tile_texture(w, h, colour, seed, stripes=False):
    base = np.array(hexrgb(colour)) * 255
    n = noise(h, w, seed)
    col = base + n[:, :, None] * 7
    if stripes:
        xx = np.arange(w)[None, :, None]
        col = col + np.where(xx % 4 == 0, 10, 0)
    pic = np.zeros((h, w, 4), dtype=np.uint8)
    pic[:, :, :3] = np.clip(np.round(col), 0, 255).astype(np.uint8)
    pic[:, :, 3] = 255
    return opaque(pic)


def splitter_tile(colour, vertical):
    """An 8 x 8 tile of a splitter bar: the same in every column (vertical bars) or row."""
    base = np.array(hexrgb(colour)) * 255
    pic = np.zeros((8, 8, 4), dtype=np.uint8)
    shade = np.array([0, 14, 22, 14, 0, -10, -18, -10])
    for i in range(8):
        v = np.clip(np.round(base + shade[i]), 0, 255).astype(np.uint8)
        if vertical:
            pic[i, :, :3] = v
        else:
            pic[:, i, :3] = v
    pic[:, :, 3] = 255
    return pic


def status_background(top, bottom):
    s, ctx = surface(320, 110)
    ctx.set_source(vgradient(0, 110, [(0, top), (1, bottom)]))
    ctx.paint()
    set_rgb(ctx, "#ffffff", 0.12)
    for k in range(6):
        ctx.arc(280 - k * 9, 20 + k * 3, 40 + k * 12, 0, 2 * math.pi)
        ctx.set_line_width(1)
        ctx.stroke()
    return opaque(rgba(s))


def banker_marks():
    """MJ_ZHUANG: four 24 x 24 banker marks, one per seat position, turned to face it."""
    cells = []
    for k in range(4):
        s, ctx = surface(24, 24)
        ctx.translate(12, 12)
        ctx.rotate((1, 2, 3, 0)[k] * math.pi / 2)
        ctx.arc(0, 0, 11, 0, 2 * math.pi)
        ctx.set_source(vgradient(-11, 11, [(0, "#ef5a4a"), (1, "#9e1018")]))
        fill_outline(ctx, "#ffd76a", 1.5)
        text(ctx, "庄", 0, 0, 14, "#ffffff", bold=True)
        cells.append(rgba(s))
    return keyed(hstack(cells), MAGENTA, "MJ_ZHUANG")


def app_icon(size, colour="#c81e28"):
    s, ctx = surface(size, size)
    m = size * 0.1
    rounded(ctx, m, m * 0.5, size - 2 * m, size - m, size * 0.14)
    ctx.set_source(vgradient(0, size, [(0, "#fffdf4"), (1, "#e6dcc0")]))
    fill_outline(ctx, "#1f7a4d", max(1.0, size / 16))
    text(ctx, "中", size / 2, size / 2, size * 0.62, colour, bold=True)
    return rgba(s)


def face_icon(size):
    s, ctx = surface(size, size)
    c = size / 2
    ctx.arc(c, c, c - 1, 0, 2 * math.pi)
    ctx.set_source(vgradient(0, size, [(0, "#ffe680"), (1, "#f0a818")]))
    fill_outline(ctx, "#8a5a00", 1)
    set_rgb(ctx, "#5a3000")
    ctx.arc(c - size * 0.18, c - size * 0.1, size * 0.07, 0, 2 * math.pi)
    ctx.arc(c + size * 0.18, c - size * 0.1, size * 0.07, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_line_width(max(1.0, size / 14))
    ctx.arc(c, c + size * 0.02, size * 0.25, 0.2 * math.pi, 0.8 * math.pi)
    ctx.stroke()
    return rgba(s)


PORTRAIT_COLOURS = ["#e57373", "#64b5f6", "#81c784", "#ffb74d", "#ba68c8", "#4db6ac",
                    "#f06292", "#a1887f", "#7986cb", "#dce775", "#90a4ae", "#ff8a65",
                    "#4fc3f7", "#aed581", "#9575cd", "#ffd54f"]


def portrait(k, size=32):
    """A square portrait: a head and shoulders on a coloured ground (no keyed area)."""
    s, ctx = surface(size, size)
    bg = PORTRAIT_COLOURS[k % len(PORTRAIT_COLOURS)]
    ctx.set_source(vgradient(0, size, [(0, mix(bg, "#ffffff", 0.3)), (1, bg)]))
    ctx.paint()
    skin = ["#f3d2b3", "#e0ac82", "#c68a5e", "#f6dcc4"][k % 4]
    hair = ["#2b1d12", "#5a3a1a", "#111111", "#8a5a2b", "#c49a3a"][k % 5]
    shirt = ["#2f4f8f", "#8f2f2f", "#2f7f4f", "#6f4f8f", "#555555"][(k // 2) % 5]
    u = size / 32.0
    ctx.arc(16 * u, 36 * u, 14 * u, math.pi, 2 * math.pi)
    set_rgb(ctx, shirt)
    ctx.fill()
    ctx.arc(16 * u, 14 * u, 7.5 * u, 0, 2 * math.pi)
    set_rgb(ctx, skin)
    ctx.fill()
    ctx.arc(16 * u, 12.5 * u, 7.8 * u, math.pi * 1.02, math.pi * 1.98)
    set_rgb(ctx, hair)
    ctx.fill()
    if k % 2:  # long hair
        ctx.rectangle(8.3 * u, 12 * u, 2.5 * u, 9 * u)
        ctx.rectangle(21.2 * u, 12 * u, 2.5 * u, 9 * u)
        ctx.fill()
    set_rgb(ctx, "#2a1a10")
    ctx.arc(13.3 * u, 14.5 * u, 0.9 * u, 0, 2 * math.pi)
    ctx.arc(18.7 * u, 14.5 * u, 0.9 * u, 0, 2 * math.pi)
    ctx.fill()
    ctx.set_line_width(0.9 * u)
    ctx.arc(16 * u, 16.5 * u, 2.6 * u, 0.25 * math.pi, 0.75 * math.pi)
    ctx.stroke()
    set_rgb(ctx, mix(bg, "#000000", 0.4))
    ctx.rectangle(0.5, 0.5, size - 1, size - 1)
    ctx.set_line_width(1)
    ctx.stroke()
    return opaque(rgba(s), "portrait", key=(0, 128, 128))


FACES = [("微笑", "smile"), ("大笑", "laugh"), ("眨眼", "wink"), ("惊讶", "wow"),
         ("难过", "sad"), ("大哭", "cry"), ("生气", "angry"), ("害羞", "shy"),
         ("得意", "cool"), ("疑问", "what"), ("睡觉", "sleep"), ("流汗", "sweat"),
         ("再见", "bye"), ("鼓掌", "clap"), ("赞", "good"), ("握手", "hands"),
         ("胜利", "victory"), ("爱心", "heart"), ("心碎", "broken"), ("玫瑰", "rose"),
         ("凋谢", "wilt"), ("咖啡", "coffee"), ("蛋糕", "cake"), ("礼物", "gift"),
         ("太阳", "sun"), ("月亮", "moon"), ("闪电", "bolt"), ("炸弹", "bomb"),
         ("发财", "rich"), ("和了", "win")]


def _smiley(ctx, kind, c, r):
    ctx.arc(c, c, r, 0, 2 * math.pi)
    ctx.set_source(vgradient(c - r, c + r, [(0, "#ffe680"), (1, "#f2a81d")]))
    fill_outline(ctx, "#9a6400", 0.8)
    ink = "#4a2800"
    set_rgb(ctx, ink)
    ctx.set_line_width(1.1)
    ex, ey = r * 0.38, r * 0.22
    if kind == "wink":
        ctx.arc(c - ex, c - ey, r * 0.12, 0, 2 * math.pi)
        ctx.fill()
        ctx.move_to(c + ex - 2, c - ey)
        ctx.line_to(c + ex + 2, c - ey)
        ctx.stroke()
    elif kind in ("sleep", "laugh"):
        for sx in (-1, 1):
            ctx.arc(c + sx * ex, c - ey + 1, 1.8, math.pi * 1.1, math.pi * 1.9)
            ctx.stroke()
    elif kind == "cool":
        ctx.rectangle(c - ex - 3, c - ey - 1.5, 2 * ex + 6, 3.2)
        ctx.fill()
    else:
        for sx in (-1, 1):
            ctx.arc(c + sx * ex, c - ey, r * 0.12, 0, 2 * math.pi)
            ctx.fill()
    if kind in ("angry",):
        ctx.move_to(c - ex - 2, c - ey - 4)
        ctx.line_to(c - ex + 2, c - ey - 2.5)
        ctx.move_to(c + ex + 2, c - ey - 4)
        ctx.line_to(c + ex - 2, c - ey - 2.5)
        ctx.stroke()
    mouth_y = c + r * 0.3
    if kind in ("sad", "cry", "angry", "broken", "wilt"):
        ctx.arc(c, mouth_y + 3, r * 0.35, 1.2 * math.pi, 1.8 * math.pi)
        ctx.stroke()
    elif kind == "wow" or kind == "what":
        ctx.arc(c, mouth_y, r * 0.16, 0, 2 * math.pi)
        ctx.stroke()
    elif kind == "laugh":
        ctx.arc(c, mouth_y - 1, r * 0.38, 0, math.pi)
        ctx.close_path()
        ctx.fill()
    elif kind == "sleep":
        ctx.move_to(c - 2, mouth_y)
        ctx.line_to(c + 2, mouth_y)
        ctx.stroke()
    else:
        ctx.arc(c, mouth_y - 2, r * 0.38, 0.15 * math.pi, 0.85 * math.pi)
        ctx.stroke()
    if kind == "cry" or kind == "sweat":
        set_rgb(ctx, "#3a8ee6")
        ctx.arc(c + ex + 1, c + 1, 1.6, 0, 2 * math.pi)
        ctx.fill()
    if kind == "shy":
        set_rgb(ctx, "#f06a6a", 0.7)
        ctx.arc(c - ex - 1, c + 2, 1.8, 0, 2 * math.pi)
        ctx.arc(c + ex + 1, c + 2, 1.8, 0, 2 * math.pi)
        ctx.fill()


def face_picture(k):
    """Chat face k (0-based): 20 x 20 on white, the colour the face picker keys out."""
    word, kind = FACES[k]
    s, ctx = surface(20, 20)
    set_rgb(ctx, "#ffffff")
    ctx.paint()
    smileys = ("smile", "laugh", "wink", "wow", "sad", "cry", "angry", "shy", "cool", "what",
               "sleep", "sweat")
    if kind in smileys:
        _smiley(ctx, kind, 10, 8.8)
    elif kind in ("heart", "broken"):
        ctx.move_to(10, 17)
        ctx.curve_to(1, 10, 3, 2, 10, 6)
        ctx.curve_to(17, 2, 19, 10, 10, 17)
        set_rgb(ctx, "#e0283a")
        ctx.fill()
        if kind == "broken":
            set_rgb(ctx, "#ffffff")
            ctx.set_line_width(1.4)
            ctx.move_to(10, 6)
            ctx.line_to(8.5, 10)
            ctx.line_to(11, 12)
            ctx.line_to(9.5, 16)
            ctx.stroke()
    elif kind in ("sun", "moon", "bolt", "bomb", "rose", "wilt", "coffee", "cake", "gift"):
        if kind == "sun":
            set_rgb(ctx, "#f5a000")
            for i in range(8):
                a = i * math.pi / 4
                ctx.move_to(10 + math.cos(a) * 5, 10 + math.sin(a) * 5)
                ctx.line_to(10 + math.cos(a) * 9, 10 + math.sin(a) * 9)
            ctx.set_line_width(1.6)
            ctx.stroke()
            ctx.arc(10, 10, 5, 0, 2 * math.pi)
            ctx.fill()
        elif kind == "moon":
            set_rgb(ctx, "#e6b800")
            ctx.arc(10, 10, 8, 0, 2 * math.pi)
            ctx.fill()
            set_rgb(ctx, "#ffffff")
            ctx.arc(13.5, 7.5, 7, 0, 2 * math.pi)
            ctx.fill()
        elif kind == "bolt":
            set_rgb(ctx, "#f2b800")
            for p in ((12, 1), (4, 11), (9, 11), (7, 19), (16, 8), (11, 8), (14, 1)):
                ctx.line_to(*p)
            ctx.close_path()
            ctx.fill()
        elif kind == "bomb":
            set_rgb(ctx, "#303030")
            ctx.arc(9, 12, 6.5, 0, 2 * math.pi)
            ctx.fill()
            set_rgb(ctx, "#8a5a00")
            ctx.set_line_width(1.3)
            ctx.move_to(13, 7)
            ctx.curve_to(15, 4, 16, 3, 17, 2)
            ctx.stroke()
            set_rgb(ctx, "#ff7a00")
            ctx.arc(17, 2.5, 1.7, 0, 2 * math.pi)
            ctx.fill()
        elif kind in ("rose", "wilt"):
            set_rgb(ctx, "#2f8a3b")
            ctx.set_line_width(1.4)
            ctx.move_to(10, 10)
            ctx.line_to(10 if kind == "rose" else 13, 19)
            ctx.stroke()
            set_rgb(ctx, "#d81b3c" if kind == "rose" else "#8a6a5a")
            ctx.arc(10, 7, 5, 0, 2 * math.pi)
            ctx.fill()
            set_rgb(ctx, "#ffffff", 0.5)
            ctx.set_line_width(0.8)
            ctx.arc(10, 7, 2.5, 0, 1.5 * math.pi)
            ctx.stroke()
        elif kind == "coffee":
            set_rgb(ctx, "#7a4a2a")
            rounded(ctx, 4, 7, 10, 10, 2)
            ctx.fill()
            ctx.set_line_width(1.5)
            ctx.arc(15, 12, 2.6, -0.5 * math.pi, 0.5 * math.pi)
            ctx.stroke()
            set_rgb(ctx, "#a0a0a0")
            ctx.set_line_width(0.9)
            for x in (7, 11):
                ctx.move_to(x, 5)
                ctx.curve_to(x - 1.5, 3.5, x + 1.5, 2.5, x, 1)
            ctx.stroke()
        elif kind == "cake":
            set_rgb(ctx, "#f4c7d0")
            ctx.rectangle(3, 10, 14, 7)
            ctx.fill()
            set_rgb(ctx, "#c0506a")
            ctx.rectangle(3, 10, 14, 2)
            ctx.fill()
            set_rgb(ctx, "#ff9a00")
            ctx.rectangle(9.2, 5, 1.6, 5)
            ctx.fill()
        else:  # gift
            set_rgb(ctx, "#3a7ad8")
            ctx.rectangle(3, 7, 14, 11)
            ctx.fill()
            set_rgb(ctx, "#f2c230")
            ctx.rectangle(9, 7, 2, 11)
            ctx.rectangle(3, 10, 14, 2)
            ctx.fill()
            ctx.arc(8, 5.5, 2, 0, 2 * math.pi)
            ctx.arc(12, 5.5, 2, 0, 2 * math.pi)
            ctx.fill()
    else:
        glyph = {"bye": "拜", "clap": "啪", "good": "赞", "hands": "握", "victory": "胜",
                 "rich": "發", "win": "和"}[kind]
        ctx.arc(10, 10, 9, 0, 2 * math.pi)
        set_rgb(ctx, "#c81e28" if kind in ("rich", "win") else "#2f6fb8")
        ctx.fill()
        text(ctx, glyph, 10, 10, 12, "#ffffff", bold=True)
    return over(rgba(s), (255, 255, 255))


def program_bitmaps():
    """res\\bitmap\\ and res\\icon\\ pictures."""
    return {
        "bitmap/162.bmp": portrait(0),
        "icon/128.ico": [app_icon(16), app_icon(32), app_icon(48)],
        "icon/151.ico": [portrait(0, 16), portrait(0, 32)],
        "icon/152.ico": [face_icon(16)],
    }
