#!/usr/bin/env python3
"""Makes every picture, skin, face and sound that the client loads by name.

    art.py --out DIR     writes the program folder's data into DIR (see docs/art.md)
    art.py --list        prints the list of files (the list section of docs/art.md)

The output depends on nothing but this folder's code and the Debian packages it runs on
(Cairo, Pillow, numpy, the WenQuanYi and DejaVu fonts, espeak-ng, LAME): two runs write the
same bytes.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np  # noqa: E402

import formats  # noqa: E402
import pictures  # noqa: E402
import sounds  # noqa: E402
import tiles  # noqa: E402
from canvas import GeneratorError  # noqa: E402

# ---------------------------------------------------------------------------------------------
# Table styles (game INI [SKIN] Style0, Style1) and framework skins (skins\<skin>\skin.ini)

STYLES = {
    "Classic": pictures.TableStyle(
        "Classic",
        tiles.Style(back="#1f7a4d", back_dark="#125434", back_line="#0b3b24",
                    face_top="#fbf7ea", face_bottom="#e9e0c6", edge="#7d725a"),
        cloth="#1d5e3c", cloth_dark="#144a2e", weave="#ffffff", metal="#b5793a",
        metal_dark="#5e3a14", accent="#e8b020", bar_top="#6b4a22", bar_bottom="#3a2610",
        bar_rim="#e0b34a", seed=11),
    "Crimson": pictures.TableStyle(
        "Crimson",
        tiles.Style(back="#23408e", back_dark="#142a63", back_line="#0a1a44",
                    face_top="#fdfcf7", face_bottom="#ece8dc", edge="#6e6a60"),
        cloth="#6e1d24", cloth_dark="#521419", weave="#ffd0a0", metal="#b8bcc4",
        metal_dark="#4a4e58", accent="#e03030", bar_top="#3a3f4c", bar_bottom="#1c1f27",
        bar_rim="#c8ccd6", seed=23, pattern=True),
}

SKINS = {  # folder: (name in the skin menu, table style whose pictures it hands out, colours)
    "skin1": ("翠竹", "Classic", dict(panel="#dfe9df", bar="#3f7a55", dialog="#eef3ec",
                                     status_top="#2e6b48", status_bottom="#173826",
                                     table=(0, 64, 0), wait_fg=(46, 70, 26), wait_bg=(115, 148, 66),
                                     frame=((0, 0, 0), (128, 128, 128), (212, 208, 200),
                                            (255, 255, 255)))),
    "skin2": ("绛红", "Crimson", dict(panel="#efe2df", bar="#8a2e35", dialog="#f6eeec",
                                     status_top="#7a2730", status_bottom="#3a1015",
                                     table=(96, 20, 28), wait_fg=(120, 40, 40),
                                     wait_bg=(200, 120, 90),
                                     frame=((40, 0, 0), (140, 100, 100), (220, 200, 200),
                                            (255, 255, 255)))),
}

VOICE_FOLDERS = sorted(sounds.VOICES)
PORTRAITS = 16

# ---------------------------------------------------------------------------------------------
# The list. Folders are program paths (backslashes) relative to the program folder;
# <platform> is the hall's platform folder (the folder "platform" of the output).


class Entry:
    def __init__(self, table, folder, pattern, size="", cells="", key="", use=""):
        self.table, self.folder, self.pattern = table, folder, pattern
        self.size, self.cells, self.key, self.use = size, cells, key, use


def expand(pattern):
    """Brace expansion: "dice{1..3}.bmp" -> dice1.bmp, dice2.bmp, dice3.bmp."""
    m = re.search(r"\{([^}]*)\}", pattern)
    if not m:
        return [pattern]
    items = []
    for part in m.group(1).split(","):
        r = re.fullmatch(r"(\d+)\.\.(\d+)", part)
        items += [str(i) for i in range(int(r.group(1)), int(r.group(2)) + 1)] if r else [part]
    return [x for item in items
            for x in expand(pattern[:m.start()] + item + pattern[m.end():])]


PLACEHOLDERS = {"<style>": list(STYLES), "<skin>": list(SKINS), "<voice>": VOICE_FOLDERS}


def folders_of(folder):
    for ph, values in PLACEHOLDERS.items():
        if ph in folder:
            return [folder.replace(ph, v) for v in values]
    return [folder]


def size_text(w, h):
    return "%d × %d" % (w, h)


def strip_cells(n, w, h):
    return "%d of %d × %d" % (n, w, h)


KEY_MAGENTA = "0xFF00FF"
KEY_NONE = "0xFF00FF unused"
WAV = "WAV, PCM 16-bit mono 22050 Hz"


def catalogue():
    e = []
    P, S, T, B = "Pictures", "Sounds", "Text files", "Skin bitmaps"
    c = "skins\\Common\\"
    e += [
        Entry(P, c, "dice{1..12}.bmp", size_text(954, 99), strip_cells(9, 106, 99),
              "0xFF0000 (blue)", "\"骰子1\"..\"骰子12\": the rolling dice, 1..6 of the first and "
              "of the second die; the last frame shows the value"),
        Entry(P, c, "hu.bmp", size_text(116, 116), "1", KEY_MAGENTA,
              "\"胡牌\": the win mark (grown from 1 × 1), the yes face of the tang-hu prompt"),
        Entry(P, c, "clock_digit.bmp", size_text(80, 17), strip_cells(10, 8, 17),
              "0x00FF00 (green)", "\"数字\": the clock's seconds; drawn without anti-aliasing"),
        Entry(P, c, "dnxb.png", size_text(236, 61), strip_cells(4, 59, 61), "alpha",
              "\"东南西北\": the wind discs"),
        Entry(P, c, "AskKanPai.bmp", size_text(72, 30), "1", KEY_MAGENTA,
              "\"看牌\": a looker's see-tiles button"),
        Entry(P, c, "Autoplay.bmp", size_text(150, 44), "1", KEY_MAGENTA,
              "\"托管\": the auto-play banner; its letters are exactly COLORREF 255 (pure red), "
              "the colour the banner animation replaces, with a white outline"),
        Entry(P, c, "start.bmp", size_text(104, 44), "1", KEY_MAGENTA, "\"开始\": the start "
              "button"),
        Entry(P, c, "buff.bmp", size_text(210, 30), strip_cells(7, 30, 30), KEY_MAGENTA,
              "\"BUFF\": banker mark (x 0), coin, music (x 60), skin (x 90), sort (x 120), "
              "auto-play (x 150), screenshot (x 180); the score picture is cell 0"),
        Entry(P, c, "arrowhead.bmp", size_text(16, 28), "1", KEY_MAGENTA,
              "\"系统栏箭头\": the system bar's arrow"),
        Entry(P, c, "note.bmp", size_text(120, 36), "1", KEY_MAGENTA, "\"说明板\": the tooltip "
              "board"),
        Entry(P, c, "hand.png", size_text(162, 77), "1", "alpha",
              "\"手\": the sort hint (3 × 54 by 77, the size the scene gives it)"),
        Entry(P, c, "partical.png", size_text(20, 20), "1", "alpha", "\"粒子\": a particle"),
        Entry(P, c, "waitsolo.pps", size_text(240, 90), "12 frames of 240 × 90", "alpha",
              "\"waitsolo\": the waiting animation (true colour, alpha plane, run-length "
              "coded, 100 ms a frame)"),
        Entry(P, c, "lord.png", size_text(400, 100), strip_cells(4, 100, 100), "alpha",
              "\"地主\": the landlord badge"),
        Entry(P, c, "过.bmp", size_text(116, 116), "1", KEY_MAGENTA,
              "\"过了\": the no face of the tang-hu prompt"),
        Entry(P, c, "ChooseGangBig.png", size_text(180, 130), "1", "alpha",
              "\"pic_ChooseGang\": the gang-choice panel (caption and two 54 × 77 tiles)"),
        Entry(P, c, "ChooseGangSmall.png", size_text(150, 108), "1", "alpha",
              "the same on a small screen (42 × 60 tiles)"),
        Entry(P, c, "TangCardsBig.png", size_text(404, 180), "1", "alpha",
              "\"pic_TangCards\": the own last twelve throws, rows of 7 tiles of 54 × 77"),
        Entry(P, c, "TangCardsSmall.png", size_text(320, 146), "1", "alpha",
              "the same on a small screen"),
        Entry(P, c, "TangHuBig.png", size_text(200, 112), "1", "alpha",
              "\"pic_TangHu\": the tang-hu prompt (question and two 58 × 58 buttons)"),
        Entry(P, c, "TangHuSmall.png", size_text(170, 110), "1", "alpha",
              "the same on a small screen"),
        Entry(P, c, "{chatleft,chatup,chatright,chatbottom}.png", size_text(187, 144), "1",
              "alpha", "the speech bubbles of positions 0..3"),
    ]
    s = "skins\\<style>\\"
    e += [
        Entry(P, s, "TableCloth0.bmp", size_text(744, 710), "1", KEY_NONE,
              "\"桌面\": the table cloth (the screen's background, 744 × 710)"),
        Entry(P, s, "mj_smallback0.bmp", size_text(23, 22), "1", KEY_MAGENTA,
              "\"牌墙背面0\": a wall tile of the left and right walls, face down; read 23 × 22; "
              "the first column is key"),
        Entry(P, s, "mj_smallback1.bmp", size_text(16, 27), "1", KEY_MAGENTA,
              "\"牌墙背面1\": a wall tile of the top and bottom walls, face down"),
        Entry(P, s, "mj_small0.bmp", size_text(1035, 22), strip_cells(47, 22, 22), KEY_MAGENTA,
              "\"牌墙正面0\": left and right wall tiles face up; each cell is read 23 wide from "
              "x = 22 × cell, so every cell starts with a key column and the strip ends with one"),
        Entry(P, s, "mj_small1.bmp", size_text(799, 27), strip_cells(47, 17, 27), KEY_MAGENTA,
              "\"牌墙正面1\": top and bottom wall tiles face up; read 16 × 27 at x = 17 × cell "
              "(the 17th column is key)"),
        Entry(P, s, "mj_back0.bmp", size_text(33, 32), "1", KEY_MAGENTA,
              "\"背面0\": a face-down lying tile of positions 0 and 2"),
        Entry(P, s, "mj_back1.bmp", size_text(26, 36), "1", KEY_MAGENTA,
              "\"背面1\": a face-down lying tile of positions 1 and 3"),
        Entry(P, s, "mj_large1024.bmp", size_text(2538, 77), strip_cells(47, 54, 77),
              KEY_MAGENTA, "\"正面大图\": the own hand"),
        Entry(P, s, "mj_large800.bmp", size_text(1974, 60), strip_cells(47, 42, 60), KEY_MAGENTA,
              "\"正面大图\" on a small screen; \"明牌\": the own melds"),
        Entry(P, s, "mj_middle{0,2}.bmp", size_text(1551, 32), strip_cells(47, 33, 32),
              KEY_MAGENTA, "\"正面中图0\", \"正面中图2\": lying faces seen by positions 0 and 2 "
              "(turned a quarter clockwise, counter-clockwise)"),
        Entry(P, s, "mj_middle{1,3}.bmp", size_text(1222, 36), strip_cells(47, 26, 36),
              KEY_MAGENTA, "\"正面中图1\", \"正面中图3\": lying faces seen by positions 1 (upside "
              "down) and 3"),
        Entry(P, s, "mj_side{0,2}.bmp", size_text(19, 49), "1", KEY_MAGENTA,
              "\"侧面0\", \"侧面2\": standing tiles of positions 0 and 2"),
        Entry(P, s, "mj_side1.bmp", size_text(26, 37), "1", KEY_MAGENTA,
              "\"侧面1\": standing tiles of position 1"),
        Entry(P, s, "clock.bmp", size_text(65, 65), "1", KEY_MAGENTA, "\"计时钟\": the clock "
              "face"),
        Entry(P, s, "clock_hand.bmp", size_text(448, 56), strip_cells(8, 56, 56), KEY_MAGENTA,
              "\"钟指针\": the hand; cell k points left (0), up (2), right (4), down (6)"),
        Entry(P, s, "mj_joker.bmp", size_text(54, 77), "1", KEY_MAGENTA,
              "\"财神\": the joker mark (frame 0); this game plays without jokers"),
        Entry(P, s, "PGCHG.png", size_text(240, 40), strip_cells(6, 40, 40), "alpha",
              "\"碰杠吃胡过\": peng, gang, chi, hu, pass, cancel (x 200)"),
        Entry(P, s, "frame0_left.bmp", size_text(14, 50), "1", KEY_MAGENTA,
              "\"操作栏左\": the operation bar's left cap"),
        Entry(P, s, "frame0_main.bmp", size_text(46, 50), "1", KEY_MAGENTA,
              "\"操作栏中\": the operation bar's middle piece, one per 40 × 40 button"),
        Entry(P, s, "frame0_right.bmp", size_text(14, 50), "1", KEY_MAGENTA,
              "\"操作栏右\": its right cap"),
        Entry(P, s, "frame1_left.bmp", size_text(12, 38), "1", KEY_MAGENTA,
              "\"系统栏左\": the system bar's left cap"),
        Entry(P, s, "frame1_main.bmp", size_text(34, 38), "1", KEY_MAGENTA,
              "\"系统栏中\": its middle piece, one per 30 × 30 button"),
        Entry(P, s, "frame1_right.bmp", size_text(12, 38), "1", KEY_MAGENTA,
              "\"系统栏右\": its right cap"),
    ]
    k = "skins\\<skin>\\"
    e += [
        Entry(P, k, "skin.ico", "16, 32", "2 pictures", "alpha", "the skin's icon in the skin "
              "menu"),
        Entry(P, k, "SplitterVerBK.bmp", size_text(8, 8), "1", KEY_NONE,
              "vertical splitter bars (tiled)"),
        Entry(P, k, "SplitterHorBK.bmp", size_text(8, 8), "1", KEY_NONE,
              "horizontal splitter bars (tiled)"),
        Entry(P, k, "OperateBK.bmp", size_text(64, 64), "1", KEY_NONE,
              "the operation pane's background (tiled)"),
        Entry(P, k, "DialogBK.bmp", size_text(64, 64), "1", KEY_NONE,
              "dialog backgrounds (tiled by the skin library)"),
        Entry(P, k, "CommDlgBK.bmp", size_text(320, 110), "1", KEY_NONE,
              "the status window's background (stretched)"),
        Entry(P, k, "zhuang.bmp", size_text(96, 24), strip_cells(4, 24, 24), KEY_MAGENTA,
              "\"MJ_ZHUANG\": banker marks of positions 0..3 (the GDI table)"),
    ]
    r = "res\\"
    e += [
        Entry(P, r + "bitmap\\", "162.bmp", size_text(32, 32), "1", KEY_NONE,
              "BITMAP 162: the default portrait"),
        Entry(P, r + "icon\\", "128.ico", "16, 32, 48", "3 pictures", "alpha",
              "ICON 128: the main window's icon"),
        Entry(P, r + "icon\\", "151.ico", "16, 32", "2 pictures", "alpha",
              "ICON 151: the portrait of a player without a portrait file"),
        Entry(P, r + "icon\\", "152.ico", "16", "1 picture", "alpha",
              "ICON 152: the chat panel's face button"),
    ]
    f = "<platform>\\Share\\Image\\"
    e += [
        Entry(P, f + "face\\", "{1..%d}.bmp" % len(pictures.FACES), size_text(20, 20), "1",
              "0xFFFFFF soft", "chat faces; the face picker keys out white and both it and "
              "the chat log show them on white, so they are anti-aliased onto white"),
        Entry(P, f + "portrait\\", "{0..%d}_0.bmp" % (PORTRAITS - 1), size_text(32, 32), "1",
              "0x808000 unused", "player portraits, square and opaque (the image lists mask "
              "RGB(0, 128, 128), which they do not hold)"),
    ]
    e += [
        Entry(S, "res\\sound\\", "{29001..29005}.wav", WAV, use="the clock's last seconds "
              "(5 .. 1 left), ticks rising in pitch"),
        Entry(S, "res\\sound\\", "29000.wav", WAV, use="the clock reaches 0: an alarm"),
        Entry(S, "res\\sound\\", "{29006..29009}.wav", WAV, use="spare ticks (nothing "
              "plays them; the ids belong to the game layer's range)"),
        Entry(S, "res\\sound\\", "29010.wav", WAV, use="a click: see-tiles answers and asks"),
        Entry(S, "res\\sound\\", "29011.wav", WAV, use="the pointer enters an enabled button"),
        Entry(S, "res\\sound\\", "29012.wav", WAV, use="a call from a player; table events"),
        Entry(S, "res\\sound\\", "29013.wav", WAV, use="calling a player; a gang tile taken; "
              "the tang-cards panel"),
        Entry(S, "res\\sound\\", "29014.wav", WAV, use="a message box opens"),
        Entry(S, "res\\sound\\", "29015.wav", WAV, use="the see-tiles popup; the leave request"),
        Entry(S, "res\\sound\\", "29100.wav", WAV, use="an own tile rises under the pointer"),
        Entry(S, "res\\sound\\", "29101.wav", WAV, use="the dice roll"),
        Entry(S, "res\\sound\\", "29102.wav", WAV, use="the deal"),
        Entry(S, "res\\sound\\", "29103.wav", WAV, use="a tile is thrown or dealt"),
        Entry(S, "res\\sound\\", "29104.wav", WAV, use="a discard goes to the pile; a flower"),
        Entry(S, "res\\sound\\", "29105.wav", WAV, use="spare knock (nothing plays it)"),
        Entry(S, "res\\sound\\", "29106.wav", WAV, use="a hand ends without a winner"),
        Entry(S, "res\\sound\\", "29107.wav", WAV, use="a win; stakes doubled"),
        Entry(S, "res\\sound\\", "29108.wav", WAV, use="the hand is sorted"),
        Entry(S, "sound\\<style>\\", "default.mp3", "MP3, 64 kbit/s mono 22050 Hz",
              use="the style's background music (about 40 s; the sound player loops it)"),
        Entry(S, "sound\\<voice>\\", "{peng0,peng1,gang0,gang1,gang2,chi0,chi1,hu0,hu1,hua0,"
              "hua1}.wav", WAV, use="action voices (Mandarin)"),
        Entry(S, "sound\\<voice>\\", "{1..9,11..19,21..29,31..37,41..48}.wav", WAV,
              use="tile voices by voice number (Mandarin)"),
    ]
    e += [
        Entry(T, "", "Tavo.ini", use="the game's INI file: [SKIN] Style0=Classic, "
              "Style1=Crimson, Default=0 (the client writes its settings into it)"),
        Entry(T, "skins\\<skin>\\", "skin.ini", use="[SKIN] Name, [DLGBAR] BTNWidth=64, "
              "BTNHeight=24, AdvertLeft, AdvertTop, [SPLITTER], [FRAMECOLOR], [CommColors] "
              "TableColor, WaitBarfg, WaitBarbg, [BitmapResource] (GBK text)"),
        Entry(T, "<platform>\\Share\\Image\\face\\", "face.ini",
              use="[Remark] the faces' tooltips (GBK text)"),
    ]
    for name, size, use in SKIN_BITMAPS:
        e.append(Entry(B, "skins\\<skin>\\", name, size, use=use))
    return e


# [BitmapResource] names of skin.ini: the names the game asks the skin library for, the two
# backgrounds the status window and the dialogs use, and where each points (relative to the
# skin folder; %s is the skin's table style).
SKIN_BITMAPS = [
    ("SplitterVerBK", size_text(8, 8), "SplitterVerBK.bmp"),
    ("SplitterHorBK", size_text(8, 8), "SplitterHorBK.bmp"),
    ("OperateBK", size_text(64, 64), "OperateBK.bmp"),
    ("DialogBK", size_text(64, 64), "DialogBK.bmp"),
    ("CommDlgBK", size_text(320, 110), "CommDlgBK.bmp"),
    ("MJ_ZHUANG", size_text(96, 24), "zhuang.bmp"),
    ("TableCloth", size_text(744, 710), "..\\%s\\TableCloth0.bmp"),
    ("CLOCK", size_text(65, 65), "..\\%s\\clock.bmp"),
    ("CLOCK_HAND", size_text(448, 56), "..\\%s\\clock_hand.bmp"),
    ("CLOCK_DIGIT", size_text(80, 17), "..\\Common\\clock_digit.bmp"),
    ("MJ_SMALLBACK0", size_text(23, 22), "..\\%s\\mj_smallback0.bmp"),
    ("MJ_SMALLBACK1", size_text(16, 27), "..\\%s\\mj_smallback1.bmp"),
    ("MJ_BACK0", size_text(33, 32), "..\\%s\\mj_back0.bmp"),
    ("MJ_BACK1", size_text(26, 36), "..\\%s\\mj_back1.bmp"),
    ("MJ_LARGE1", size_text(1974, 60), "..\\%s\\mj_large800.bmp"),
    ("MJ_LARGE2", size_text(2538, 77), "..\\%s\\mj_large1024.bmp"),
    ("MJ_MIDDLE0", size_text(1551, 32), "..\\%s\\mj_middle0.bmp"),
    ("MJ_MIDDLE1", size_text(1222, 36), "..\\%s\\mj_middle1.bmp"),
    ("MJ_MIDDLE2", size_text(1551, 32), "..\\%s\\mj_middle2.bmp"),
    ("MJ_MIDDLE3", size_text(1222, 36), "..\\%s\\mj_middle3.bmp"),
    ("MJ_SIDE0", size_text(19, 49), "..\\%s\\mj_side0.bmp"),
    ("MJ_SIDE1", size_text(26, 37), "..\\%s\\mj_side1.bmp"),
    ("MJ_SIDE2", size_text(19, 49), "..\\%s\\mj_side2.bmp"),
    ("MJ_SMALL0", size_text(1035, 22), "..\\%s\\mj_small0.bmp"),
    ("MJ_SMALL1", size_text(799, 27), "..\\%s\\mj_small1.bmp"),
    ("MJ_JOKER", size_text(54, 77), "..\\%s\\mj_joker.bmp"),
    ("MJ_HU", size_text(116, 116), "..\\Common\\hu.bmp"),
] + [("DICE%d" % d, size_text(954, 99), "..\\Common\\dice%d.bmp" % d) for d in range(1, 13)]


def list_markdown():
    """The list section of docs/art.md."""
    out = ["Placeholders in the folders:", "",
           "| Placeholder | Folders |", "|---|---|"]
    for ph, values in PLACEHOLDERS.items():
        out.append("| `%s` | %s |" % (ph, ", ".join("`%s`" % v for v in values)))
    out.append("| `<platform>` | the hall's platform folder (`platform` in the build tree) |")
    heads = {
        "Pictures": ["| Folder | File | Size | Cells | Key | Use |", "|---|---|---|---|---|---|"],
        "Sounds": ["| Folder | File | Format | Use |", "|---|---|---|---|"],
        "Text files": ["| Folder | File | Content |", "|---|---|---|"],
        "Skin bitmaps": ["| Folder | Name | Size | File |", "|---|---|---|---|"],
    }
    entries = catalogue()
    for table in heads:
        out += ["", "### " + table, ""] + heads[table]
        for en in entries:
            if en.table != table:
                continue
            folder = "`%s`" % en.folder if en.folder else "(program folder)"
            if table == "Pictures":
                out.append("| %s | `%s` | %s | %s | %s | %s |" % (folder, en.pattern, en.size,
                                                                en.cells, en.key, en.use))
            elif table == "Sounds":
                out.append("| %s | `%s` | %s | %s |" % (folder, en.pattern, en.size, en.use))
            elif table == "Text files":
                out.append("| %s | `%s` | %s |" % (folder, en.pattern, en.use))
            else:
                out.append("| %s | `%s` | %s | `%s` |" % (folder, en.pattern, en.size,
                                                          en.use.replace("%s", "<style of the "
                                                                         "skin>")))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Making the files


def disk(out, folder, name):
    folder = folder.replace("<platform>", "platform")
    return os.path.join(out, *[p for p in folder.split("\\") if p], name)


def ini_text(sections):
    lines = []
    for section, pairs in sections:
        lines.append("[%s]" % section)
        lines += ["%s=%s" % kv for kv in pairs]
        lines.append("")
    return "\r\n".join(lines).encode("gbk")


def colour_text(rgb):
    return "%d %d %d" % rgb


def make_pictures():
    """program path -> picture (an array, or a list of arrays for an icon)."""
    out = {}
    for name, pic in pictures.common_pictures().items():
        out[("skins\\Common\\", name)] = pic
    out[("skins\\Common\\", "waitsolo.pps")] = pictures.wait_frames()
    for style in STYLES.values():
        for name, pic in pictures.style_pictures(style).items():
            out[("skins\\%s\\" % style.name, name)] = pic
    for skin, (title, style, c) in SKINS.items():
        folder = "skins\\%s\\" % skin
        out[(folder, "skin.ico")] = [pictures.app_icon(16, c["bar"]),
                                     pictures.app_icon(32, c["bar"])]
        out[(folder, "SplitterVerBK.bmp")] = pictures.splitter_tile(c["bar"], False)
        out[(folder, "SplitterHorBK.bmp")] = pictures.splitter_tile(c["bar"], True)
        out[(folder, "OperateBK.bmp")] = pictures.tile_texture(64, 64, c["panel"], 31, True)
        out[(folder, "DialogBK.bmp")] = pictures.tile_texture(64, 64, c["dialog"], 37)
        out[(folder, "CommDlgBK.bmp")] = pictures.status_background(c["status_top"],
                                                                    c["status_bottom"])
        out[(folder, "zhuang.bmp")] = pictures.banker_marks()
    for name, pic in pictures.program_bitmaps().items():
        kind, file = name.split("/")
        out[("res\\%s\\" % kind, file)] = pic
    for k in range(len(pictures.FACES)):
        out[("<platform>\\Share\\Image\\face\\", "%d.bmp" % (k + 1))] = pictures.face_picture(k)
    for k in range(PORTRAITS):
        out[("<platform>\\Share\\Image\\portrait\\", "%d_0.bmp" % k)] = pictures.portrait(k)
    return out


def write_picture(path, pic):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".bmp":
        if np.any(pic[:, :, 3] != 255):
            raise GeneratorError("%s: a BMP must be opaque (keyed first)" % path)
        formats.write_bmp(path, pic)
    elif ext == ".png":
        formats.write_png(path, pic)
    elif ext == ".ico":
        formats.write_ico(path, pic)
    elif ext == ".pps":
        formats.write_pps(path, pic, [100] * len(pic))
    else:
        raise GeneratorError("no writer for " + path)


def check_picture(entry, name, pic):
    """The made picture must have the listed size."""
    if entry.size and "×" in entry.size:
        w, h = [int(v) for v in re.findall(r"\d+", entry.size)[:2]]
        arr = pic[0] if isinstance(pic, list) else pic
        if arr.shape[1] != w or arr.shape[0] != h:
            raise GeneratorError("%s: made %d × %d, listed %d × %d" %
                                 (name, arr.shape[1], arr.shape[0], w, h))


def voice_job(folder):
    voice, pitch, speed = sounds.VOICES[folder]
    made = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, words in sounds.ACTIONS.items():
            made[name + ".wav"] = formats.wav_bytes(sounds.speak(words, voice, pitch, speed, tmp))
        for number, words in sounds.tile_words().items():
            made["%d.wav" % number] = formats.wav_bytes(
                sounds.speak(words, voice, pitch, speed, tmp))
    return folder, made


def music_job(style):
    seeds = {"Classic": (5, 196.0, 84, "major"), "Crimson": (9, 146.83, 100, "minor")}
    seed, root, tempo, mode = seeds[style]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "default.mp3")
        formats.write_mp3(path, sounds.music(seed, root, tempo, mode), sounds.RATE, tmp)
        with open(path, "rb") as f:
            return style, f.read()


def pictures_job(_):
    return make_pictures()


def generate(out, jobs):
    entries = catalogue()
    made = {}  # (folder, name) -> bytes or picture
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        voice_futures = [pool.submit(voice_job, v) for v in VOICE_FOLDERS]
        music_futures = [pool.submit(music_job, s) for s in STYLES]
        picture_future = pool.submit(pictures_job, None)
        effects = sounds.effects()
        for sid, samples in effects.items():
            made[("res\\sound\\", "%d.wav" % sid)] = formats.wav_bytes(samples)
        for fut in voice_futures:
            folder, files = fut.result()
            for name, data in files.items():
                made[("sound\\%s\\" % folder, name)] = data
        for fut in music_futures:
            style, data = fut.result()
            made[("sound\\%s\\" % style, "default.mp3")] = data
        pics = picture_future.result()
    made.update(pics)
    made[("", "Tavo.ini")] = ini_text([("SKIN", [("Style0", "Classic"), ("Style1", "Crimson"),
                                                 ("Default", "0")])])
    for skin, (title, style, c) in SKINS.items():
        bitmaps = [(name, file.replace("%s", style)) for name, _, file in SKIN_BITMAPS]
        made[("skins\\%s\\" % skin, "skin.ini")] = ini_text([
            ("SKIN", [("Name", title)]),
            ("DLGBAR", [("AdvertLeft", "3"), ("AdvertTop", "3"), ("BTNWidth", "64"),
                        ("BTNHeight", "24")]),
            ("SPLITTER", [("VerWidth", "8"), ("HorHeight", "6")]),
            ("FRAMECOLOR", [("LeftIn", colour_text(c["frame"][0])),
                            ("LeftOut", colour_text(c["frame"][1])),
                            ("RightIn", colour_text(c["frame"][2])),
                            ("RightOut", colour_text(c["frame"][3]))]),
            ("CommColors", [("TableColor", colour_text(c["table"])),
                            ("WaitBarfg", colour_text(c["wait_fg"])),
                            ("WaitBarbg", colour_text(c["wait_bg"]))]),
            ("BitmapResource", bitmaps),
        ])
    made[("<platform>\\Share\\Image\\face\\", "face.ini")] = ini_text(
        [("Remark", [(str(k + 1), word) for k, (word, _) in enumerate(pictures.FACES)])])

    # every listed file is made, every made file is listed
    listed = set()
    for en in entries:
        if en.table == "Skin bitmaps":
            continue
        for folder in folders_of(en.folder):
            for name in expand(en.pattern):
                key = (folder, name)
                if key not in made:
                    raise GeneratorError("listed but not made: %s%s" % key)
                if en.table == "Pictures":
                    check_picture(en, folder + name, made[key])
                listed.add(key)
    extra = set(made) - listed
    if extra:
        raise GeneratorError("made but not listed: %s" % sorted(extra))

    if os.path.exists(out):
        shutil.rmtree(out)
    for (folder, name), item in sorted(made.items()):
        path = disk(out, folder, name)
        if isinstance(item, bytes):
            formats.write_bytes(path, item)
        else:
            write_picture(path, item)
    return len(made)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", help="output folder (replaced)")
    ap.add_argument("--list", action="store_true", help="print the list section of docs/art.md")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    ap.add_argument("--stamp", help="file to touch when done")
    args = ap.parse_args()
    if args.list:
        sys.stdout.write(list_markdown())
        return 0
    if not args.out:
        ap.error("--out or --list is needed")
    try:
        count = generate(args.out, args.jobs)
    except GeneratorError as e:
        print("tools/art: %s" % e, file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("%d files\n" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
