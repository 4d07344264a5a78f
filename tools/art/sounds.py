"""Sounds: the program's SOUND resources synthesised here, the background music of each table
style and the Mandarin voices (spoken by espeak-ng, then trimmed and levelled here).

All noise comes from numpy's seeded legacy generator, so every run gives the same samples."""

import os
import subprocess
import tempfile

import numpy as np

import formats

RATE = 22050


def _t(seconds):
    return np.arange(int(seconds * RATE)) / RATE


def _env(n, attack=0.004, decay=0.1):
    t = np.arange(n) / RATE
    a = np.minimum(1.0, t / attack) if attack > 0 else np.ones(n)
    return a * np.exp(-t / decay)


def tone(freq, seconds, decay=0.2, attack=0.004, harmonics=((1, 1.0),)):
    t = _t(seconds)
    wave = sum(amp * np.sin(2 * np.pi * freq * k * t) for k, amp in harmonics)
    return wave * _env(len(t), attack, decay)


def noise_burst(seconds, seed, decay=0.02, colour=0.6):
    rs = np.random.RandomState(seed)
    n = rs.uniform(-1, 1, int(seconds * RATE))
    # a one-pole low-pass darkens the noise (colour 0 = white)
    out = np.empty_like(n)
    acc = 0.0
    for i, v in enumerate(n):
        acc = acc * colour + v * (1 - colour)
        out[i] = acc
    return out * _env(len(n), 0.001, decay) * 2.0


def clack(seed, pitch=1.0, seconds=0.12):
    """A tile knocking on wood: a short noise burst and two damped body modes."""
    body = tone(1150 * pitch, seconds, 0.025) * 0.6 + tone(2700 * pitch, seconds, 0.012) * 0.35
    return body + noise_burst(seconds, seed, 0.008, 0.3) * 0.5


def mix_at(total, parts):
    out = np.zeros(int(total * RATE))
    for start, wave in parts:
        i = int(start * RATE)
        n = min(len(wave), len(out) - i)
        if n > 0:
            out[i:i + n] += wave[:n]
    return out


def level(wave, peak=0.7):
    m = np.max(np.abs(wave))
    return wave * (peak / m) if m > 0 else wave


def fade(wave, seconds=0.01):
    n = min(len(wave), int(seconds * RATE))
    if n:
        wave = wave.copy()
        wave[-n:] *= np.linspace(1, 0, n)
    return wave


def bell(freq, seconds, decay=0.35):
    return tone(freq, seconds, decay, 0.002, ((1, 1.0), (2.01, 0.35), (3.02, 0.15), (4.1, 0.08)))


def effects():
    """SOUND resource id -> samples."""
    out = {}
    # the last seconds of the turn clock: ticks rising in pitch, then the alarm at 0
    for s in range(1, 6):
        out[29000 + s] = tone(880 + (5 - s) * 110, 0.12, 0.03, 0.001, ((1, 1), (2, 0.3))) * 0.8
    alarm = np.concatenate([tone(988, 0.14, 0.5, 0.002, ((1, 1), (3, 0.25))) for _ in range(3)])
    out[29000] = alarm * np.repeat([1.0, 0.0, 1.0, 0.0, 1.0, 0.0], len(alarm) // 6 + 1)[
        :len(alarm)]
    # spare ticks of the same family
    for s in range(6, 10):
        out[29000 + s] = tone(660, 0.1, 0.03, 0.001, ((1, 1), (2, 0.2))) * 0.6
    out[29010] = tone(1400, 0.08, 0.02, 0.001) + noise_burst(0.08, 10, 0.004) * 0.2
    out[29011] = tone(2200, 0.04, 0.012, 0.001) * 0.5
    out[29012] = mix_at(0.7, [(0, bell(784, 0.6)), (0.18, bell(1047, 0.5))])
    out[29013] = mix_at(0.5, [(0, bell(1175, 0.45, 0.25)), (0.1, bell(1568, 0.4, 0.2))])
    out[29014] = bell(880, 0.6, 0.3)
    out[29015] = mix_at(0.6, [(0, bell(660, 0.4, 0.2)), (0.15, bell(990, 0.45, 0.25))])
    out[29100] = clack(100, 1.6, 0.05) * 0.4
    out[29101] = mix_at(0.9, [(i * 0.07 + (i % 3) * 0.013, clack(200 + i, 1.3 + 0.1 * (i % 4),
                                                               0.06) * (0.9 - i * 0.06))
                              for i in range(12)])
    out[29102] = mix_at(0.7, [(i * 0.09, clack(300 + i, 0.9 + 0.05 * (i % 3))) for i in range(6)])
    out[29103] = clack(400, 1.0, 0.16)
    out[29104] = clack(500, 0.85, 0.12) * 0.7
    out[29105] = clack(600, 1.15, 0.1) * 0.6
    out[29106] = mix_at(1.2, [(i * 0.22, bell(f, 0.5, 0.3)) for i, f in
                              enumerate((784, 659, 523, 392))])
    out[29107] = mix_at(1.4, [(i * 0.09, bell(f, 0.9, 0.45)) for i, f in
                              enumerate((523, 659, 784, 1047, 1319))])
    sweep_n = int(0.35 * RATE)
    rs = np.random.RandomState(108)
    hiss = rs.uniform(-1, 1, sweep_n)
    # a swoosh: noise whose loudness rises and falls, brightened by differencing
    swoosh = np.diff(np.concatenate([[0.0], hiss])) * np.sin(np.linspace(0, np.pi, sweep_n)) ** 2
    out[29108] = swoosh * 0.5
    return {k: fade(level(v, 0.6 if k not in (29011, 29100) else 0.35)) for k, v in out.items()}


# Background music: a pentatonic tune over a plucked bass, one per table style.

def _pluck(freq, seconds, bright=1.0):
    return tone(freq, seconds, 0.35 + 60.0 / freq, 0.003,
                ((1, 1.0), (2, 0.45 * bright), (3, 0.2 * bright), (4, 0.1 * bright)))


def music(seed, root, tempo, mode):
    """About 40 seconds of music: two phrases of a melody over bass and drone."""
    scale = {"major": [0, 2, 4, 7, 9], "minor": [0, 3, 5, 7, 10]}[mode]
    rs = np.random.RandomState(seed)
    beat = 60.0 / tempo
    bars = 16
    total = bars * 4 * beat
    parts = []
    degree = 0
    for bar in range(bars):
        for b in range(4):
            start = (bar * 4 + b) * beat
            # melody: a walk on the scale, mostly steps, resting now and then
            if rs.uniform() < 0.85:
                degree = int(np.clip(degree + rs.choice([-2, -1, -1, 0, 1, 1, 2]), -3, 8))
                octave, idx = divmod(degree, 5)
                freq = root * 2 ** ((scale[idx] + 12 * (octave + 1)) / 12.0)
                length = beat * (2 if rs.uniform() < 0.2 else 1)
                parts.append((start, _pluck(freq, length + 0.6) * 0.5))
            if rs.uniform() < 0.3:
                idx = int(rs.randint(0, 5))
                freq = root * 2 ** ((scale[idx] + 24) / 12.0)
                parts.append((start + beat / 2, _pluck(freq, beat) * 0.22))
        # bass on the root and fifth
        bass = root / 2 * (1.5 if bar % 4 == 2 else 1.0)
        parts.append((bar * 4 * beat, _pluck(bass, 4 * beat, 0.5) * 0.55))
        parts.append((bar * 4 * beat + 2 * beat, _pluck(bass * 1.5, 2 * beat, 0.5) * 0.3))
    out = mix_at(total + 1.0, parts)[:int(total * RATE)]
    # a soft drone of the root and its fifth breathes under everything
    t = _t(total)
    drone = (np.sin(2 * np.pi * root / 2 * t) + 0.5 * np.sin(2 * np.pi * root * 0.75 * t)) * \
        (0.06 + 0.03 * np.sin(2 * np.pi * t / (8 * beat)))
    out = out + drone
    fade_in = np.minimum(1.0, t / 0.5)
    out = out * fade_in
    return fade(level(out, 0.8), 0.8)


# Voices: espeak-ng's Mandarin voice, trimmed of silence and levelled.

VOICES = {  # folder -> (espeak voice, pitch, speed)
    "0male_a": ("cmn", 40, 150),
    "0male_b": ("cmn+m3", 30, 140),
    "1female_a": ("cmn+f2", 65, 150),
    "1female_b": ("cmn+f4", 75, 160),
}

ACTIONS = {"peng0": "碰", "peng1": "碰了", "gang0": "杠", "gang1": "暗杠", "gang2": "补杠",
           "chi0": "吃", "chi1": "吃了", "hu0": "胡", "hu1": "胡了", "hua0": "补花",
           "hua1": "花"}

NUMERALS = "一二三四五六七八九"


def tile_words():
    """Voice number (the tile's sort key) -> what is said."""
    words = {}
    for v in range(1, 10):
        words[v] = NUMERALS[v - 1] + "万"
        words[10 + v] = "幺鸡" if v == 1 else NUMERALS[v - 1] + "条"
        words[20 + v] = NUMERALS[v - 1] + "筒"
    for k, w in enumerate(("东风", "南风", "西风", "北风", "红中", "发财", "白板")):
        words[31 + k] = w
    for k, w in enumerate("春夏秋冬梅兰竹菊"):
        words[41 + k] = w
    return words


def speak(text, voice, pitch, speed, tmpdir):
    path = os.path.join(tmpdir, "say.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", str(speed), "-w", path,
                    text], check=True)
    with open(path, "rb") as f:
        samples, rate = formats.read_wav(f.read())
    if rate != RATE:
        raise RuntimeError("espeak-ng gave %d Hz" % rate)
    loud = np.nonzero(np.abs(samples) > 0.02)[0]
    if len(loud):
        samples = samples[max(0, loud[0] - 200):min(len(samples), loud[-1] + 1200)]
    return fade(level(samples, 0.85), 0.02)
