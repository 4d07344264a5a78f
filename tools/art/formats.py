"""File writers of the art generator: BMP, PNG, ICO, the engine's .pps, WAVE and MP3.

Pictures arrive as numpy arrays of shape (height, width, 4), dtype uint8, channels red, green,
blue, alpha, top row first. Every writer is deterministic: the same array gives the same bytes.
"""

import io
import os
import struct
import subprocess
import zlib

import numpy as np
from PIL import Image

MAGENTA = (255, 0, 255)


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def bmp_bytes(rgb):
    """A 24-bit bottom-up Windows BMP of the picture's red, green and blue (alpha ignored)."""
    h, w = rgb.shape[:2]
    row = (w * 3 + 3) & ~3
    body = bytearray()
    bgr = np.ascontiguousarray(rgb[:, :, 2::-1][:, :, :3])
    pad = b"\0" * (row - w * 3)
    for y in range(h - 1, -1, -1):
        body += bgr[y].tobytes() + pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + bytes(body)


def write_bmp(path, rgba):
    write_bytes(path, bmp_bytes(rgba))


def write_png(path, rgba, alpha=True):
    """An RGBA (or RGB) PNG without time or text chunks."""
    mode = "RGBA" if alpha else "RGB"
    data = rgba if alpha else rgba[:, :, :3]
    out = io.BytesIO()
    Image.fromarray(np.ascontiguousarray(data), mode).save(out, "PNG", optimize=False,
                                                          compress_level=9)
    write_bytes(path, out.getvalue())


def ico_bytes(images):
    """A Windows icon of BMP-coded 32-bit pictures (alpha and AND mask), one per array."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for rgba in images:
        h, w = rgba.shape[:2]
        xor = bytearray()
        for y in range(h - 1, -1, -1):
            xor += np.ascontiguousarray(rgba[y][:, [2, 1, 0, 3]]).tobytes()
        mask_row = ((w + 31) // 32) * 4
        mask = bytearray()
        for y in range(h - 1, -1, -1):
            bits = np.packbits(rgba[y, :, 3] < 128).tobytes()
            mask += bits + b"\0" * (mask_row - len(bits))
        info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0,
                           0, 0)
        blob = info + bytes(xor) + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob),
                                   offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


def write_ico(path, images):
    write_bytes(path, ico_bytes(images))


# .pps: the engine's multi-frame format. Image flags and frame flags as the engine's reader
# (engine/render/PpsFormat.h) defines them.
IMG_COLORKEY, IMG_ALPHA, IMG_FRAMETABLE = 1, 8, 16
PPS_ALPHAPLANE = 0x4


def pps_rle(values, size):
    """Run-length data of the .pps format: values are byte strings of `size` bytes each.

    Opcode b: kind b & 3, n = b >> 2. 0 short run (n, one value), 1 short literal (n values),
    2 long run (m byte, one value, m * 64 + n times), 3 long literal (m byte, m * 64 + n values).
    """
    out = bytearray()
    count = len(values) // size
    items = [values[i * size:(i + 1) * size] for i in range(count)]
    i = 0

    def literal(start, end):
        while start < end:
            n = min(end - start, 16383)
            if n < 64:
                out.append(n << 2 | 1)
            else:
                out.append((n & 63) << 2 | 3)
                out.append(n >> 6)
            for v in items[start:start + n]:
                out.extend(v)
            start += n

    lit_start = 0
    while i < count:
        j = i + 1
        while j < count and items[j] == items[i] and j - i < 16383:
            j += 1
        run = j - i
        if run >= 3:
            literal(lit_start, i)
            if run < 64:
                out.append(run << 2 | 0)
            else:
                out.append((run & 63) << 2 | 2)
                out.append(run >> 6)
            out.extend(items[i])
            lit_start = j
        i = j
    literal(lit_start, count)
    return bytes(out)


def pps_bytes(frames, delays):
    """A true-colour .pps with an alpha plane (encoding 3: run-length colours and alpha).

    frames: arrays of one size; delays: the frame table values (milliseconds)."""
    h, w = frames[0].shape[:2]
    flags = IMG_COLORKEY | IMG_ALPHA | IMG_FRAMETABLE
    decoded = w * h * 4
    header = struct.pack("<3sBIHHHHIIIHH", b"pps", 3, flags, len(frames), w, h, 0, 0xFF00FF,
                         decoded * len(frames), 0, 0, 0)
    body = bytearray()
    for rgba, delay in zip(frames, delays):
        bgr = np.ascontiguousarray(rgba[:, :, [2, 1, 0]]).tobytes()
        alpha = np.ascontiguousarray(rgba[:, :, 3]).tobytes()
        first, second = pps_rle(bgr, 3), pps_rle(alpha, 1)
        body += struct.pack("<IIIII", PPS_ALPHAPLANE, delay, len(first), len(second), decoded)
        body += first + second
    return header + bytes(body)


def write_pps(path, frames, delays):
    write_bytes(path, pps_bytes(frames, delays))


def wav_bytes(samples, rate=22050):
    """A 16-bit mono PCM WAVE file from float samples in -1..1."""
    pcm = np.clip(np.round(np.asarray(samples, dtype=np.float64) * 32767), -32768, 32767)
    data = pcm.astype("<i2").tobytes()
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE" + b"fmt " +
            struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def write_wav(path, samples, rate=22050):
    write_bytes(path, wav_bytes(samples, rate))


def read_wav(data):
    """Samples (float, -1..1) and rate of a 16-bit mono PCM WAVE file's bytes."""
    pos, rate, pcm = 12, 22050, b""
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            rate = struct.unpack("<I", chunk[4:8])[0]
        elif tag == b"data":
            pcm = chunk
        pos += 8 + size + (size & 1)
    return np.frombuffer(pcm[:len(pcm) // 2 * 2], dtype="<i2").astype(np.float64) / 32768.0, rate


def write_mp3(path, samples, rate, tmpdir):
    """Encodes the samples with LAME at a constant 64 kbit/s, mono; no ID3 tag."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    wav = os.path.join(tmpdir, os.path.basename(path) + ".wav")
    write_wav(wav, samples, rate)
    subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", "m", "-b", "64", "--cbr",
                    wav, path], check=True)
    os.remove(wav)
