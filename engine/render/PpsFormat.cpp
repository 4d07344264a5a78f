// Reader of ".pps" multi-frame images: raw, run-length and zlib frames, local or named palettes.
#include "engine/render/PpsFormat.h"

#include "engine/base/EngineUtil.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Read32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

PpsHeader ReadHeader(const std::uint8_t* p) {
    PpsHeader h{};
    std::memcpy(h.magic, p, 3);
    h.encoding = p[3];
    h.imageFlags = Read32(p + 4);
    h.frameCount = Read16(p + 8);
    h.width = Read16(p + 10);
    h.frameHeight = Read16(p + 12);
    h.colorKey = Read32(p + 16);
    h.decodedSize = Read32(p + 20);
    h.paletteCount = Read16(p + 28);
    return h;
}

PpsFrameHeader ReadFrameHeader(const std::uint8_t* p) {
    return {Read32(p), Read32(p + 4), Read32(p + 8), Read32(p + 12), Read32(p + 16)};
}

// Inflates into dest; *written gets the length of the stream's data.
bool Inflate(const std::uint8_t* data, std::uint32_t dataSize, std::uint8_t* dest,
             std::uint32_t destSize, std::uint32_t* written) {
    uLongf length = destSize;
    const bool ok = uncompress(dest, &length, data, dataSize) == Z_OK;
    *written = ok ? static_cast<std::uint32_t>(length) : 0;
    return ok;
}

// Run-length data: opcodes b with kind b & 3 and n = b >> 2; values of valueSize bytes. Reading
// stops at the end of the data and writing at the end of the destination. Returns the bytes
// written; *exact tells whether the data filled the destination to the byte, neither stopping
// short nor holding more than fits.
std::uint32_t DecodeRle(const std::uint8_t* data, std::uint32_t dataSize, std::uint8_t* dest,
                        std::uint32_t destSize, std::uint32_t valueSize, bool* exact) {
    std::uint32_t in = 0, out = 0;
    *exact = false;
    auto put = [&](const std::uint8_t* value) {
        if (destSize - out < valueSize) return false;
        std::memcpy(dest + out, value, valueSize);
        out += valueSize;
        return true;
    };
    while (in < dataSize) {
        std::uint32_t b = data[in++];
        std::uint32_t kind = b & 3, n = b >> 2;
        if (kind >= 2) {
            if (in >= dataSize) return out;
            n += data[in++] * 64u;
        }
        if (kind == 0 || kind == 2) {  // a run of one value
            if (dataSize - in < valueSize) return out;
            const std::uint8_t* value = data + in;
            in += valueSize;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!put(value)) return out;
            }
        } else {  // a literal of n values
            for (std::uint32_t i = 0; i < n; ++i) {
                if (dataSize - in < valueSize || !put(data + in)) return out;
                in += valueSize;
            }
        }
    }
    *exact = out == destSize;
    return out;
}

}  // namespace

bool DecodePpsRle(const std::uint8_t* data, std::uint8_t* dest, std::uint32_t dataSize,
                  std::uint32_t destSize, std::uint32_t flags, bool* exact) {
    bool filled = false;
    if (flags & PPS_ZLIBFIRST) {
        std::uint32_t written = 0;
        const bool ok = Inflate(data, dataSize, dest, destSize, &written);
        if (exact) *exact = ok && written == destSize;
        return ok;
    }
    DecodeRle(data, dataSize, dest, destSize, (flags & PPS_INDEXED) ? 1 : 3, &filled);
    if (exact) *exact = filled;
    return true;
}

void MergeColorAlpha(const std::uint8_t* first, const std::uint8_t* alpha, std::uint8_t* dest,
                     std::uint32_t pixelCount, std::uint32_t bits) {
    for (std::uint32_t i = 0; i < pixelCount; ++i) {
        if (bits == 8) {
            *dest++ = first[i];
        } else {
            std::memcpy(dest, first + i * 3, 3);
            dest += 3;
        }
        *dest++ = alpha[i];
    }
}

namespace {

// Decodes one frame's planes into dest (the frame's decodedSize bytes). The planes lie inside
// the file (checked by the caller). Returns false for a stream that cannot be decoded.
bool DecodePpsFrame(const std::uint8_t* first, std::uint8_t* dest, const PpsHeader& header,
                    const PpsFrameHeader& frame, std::uint32_t encoding) {
    const std::uint8_t* second = first + frame.firstSize;
    std::uint32_t decoded = frame.decodedSize;
    // Every plane must decode to exactly the bytes it stands for: a plane that stops short
    // (or holds more than its place) means the file's sizes disagree with its data, and the
    // file is refused rather than shown with a blank tail.
    if (encoding == 1) {
        if (frame.firstSize != decoded) return false;
        std::memcpy(dest, first, decoded);
        return true;
    }
    if (encoding < 3 || encoding > 6) return true;  // nothing is decoded

    // Encodings 5 and 6 (with its flag) inflate the first plane; 3 and 4 run-length decode it.
    std::uint32_t firstFlags = frame.flags & PPS_INDEXED;
    if (encoding == 5 || (encoding == 6 && (frame.flags & PPS_ZLIBFIRST))) {
        firstFlags |= PPS_ZLIBFIRST;
    }
    auto decodeFirst = [&](std::uint8_t* out, std::uint32_t outSize) {
        bool exact = false;
        return DecodePpsRle(first, out, frame.firstSize, outSize, firstFlags, &exact) && exact;
    };
    auto decodeSecond = [&](std::uint8_t* out, std::uint32_t outSize) {
        bool exact = false;
        return DecodePpsRle(second, out, frame.secondSize, outSize,
                            encoding == 3 ? PPS_INDEXED : PPS_INDEXED | PPS_ZLIBFIRST, &exact) &&
               exact;
    };
    std::uint32_t pixels = std::uint32_t{header.width} * header.frameHeight;

    if (!(frame.flags & PPS_INDEXED)) {
        std::vector<std::uint8_t> colors(decoded / 4 * 3);
        std::vector<std::uint8_t> alpha(decoded / 4, 255);
        if (!decodeFirst(colors.data(), colors.size())) return false;
        if ((frame.flags & PPS_ALPHAPLANE) && !decodeSecond(alpha.data(), alpha.size()))
            return false;
        MergeColorAlpha(colors.data(), alpha.data(), dest, pixels, 32);
        return true;
    }
    if (frame.flags & PPS_ALPHAPLANE) {
        std::vector<std::uint8_t> indices(decoded / 2), alpha(decoded / 2);
        if (!decodeFirst(indices.data(), indices.size())) return false;
        if (!decodeSecond(alpha.data(), alpha.size())) return false;
        MergeColorAlpha(indices.data(), alpha.data(), dest, pixels, 8);
        return true;
    }
    return decodeFirst(dest, decoded);
}

bool Fail(const char* what) {
    WriteGameLog("pps:%s", what);
    return false;
}

// Fills image from a checked header; false (with a log line) for a broken file.
bool ReadPps(const std::uint8_t* bytes, std::uint32_t size, const PpsHeader& h,
             ImageRecord* image) {
    std::uint32_t bpp = ImageBytesPerPixel(h.imageFlags);
    std::uint64_t frameBytes = std::uint64_t{h.width} * h.frameHeight * bpp;
    if (h.frameCount == 0 || std::uint32_t{h.frameCount} * h.frameHeight > 0xFFFF)
        return Fail("帧数错误");
    if (frameBytes * h.frameCount != h.decodedSize || h.decodedSize > kPpsMaxDecodedSize)
        return Fail("像素大小错误");

    image->width = h.width;
    image->frameHeight = h.frameHeight;
    image->dataSize = h.decodedSize;
    image->colorKey = h.colorKey;
    image->frameCount = h.frameCount;
    image->flags = h.imageFlags;
    image->paletteCount = h.paletteCount;

    std::uint32_t pos = kPpsHeaderSize;
    if (h.imageFlags & IMG_GLOBALPAL) {
        if (size - pos < 32) return Fail("文件不完整");
        image->palette = new std::uint8_t[33]();
        std::memcpy(image->palette, bytes + pos, 32);
        pos += 32;
        if (!(h.imageFlags & IMG_COLORKEY)) image->colorKey = IMG_NOKEYINDEX;
    } else if (h.imageFlags & IMG_LOCALPAL) {
        std::uint32_t paletteBytes = std::uint32_t{h.paletteCount} * 3;
        if (size - pos < paletteBytes) return Fail("文件不完整");
        // Room for 256 entries whatever the count, so that any index stays inside.
        std::uint32_t room = paletteBytes > 768 ? paletteBytes : 768;
        image->palette = new std::uint8_t[room]();
        std::memcpy(image->palette, bytes + pos, paletteBytes);
        pos += paletteBytes;
    }
    // Every frame header and plane must lie in the file, and every frame must have the image's
    // layout, before anything of the claimed size is allocated.
    bool palettised = (h.imageFlags & (IMG_GLOBALPAL | IMG_LOCALPAL)) != 0;
    struct Placed {
        PpsFrameHeader header;
        std::uint32_t planes;  // offset of the first plane in the file
    };
    std::vector<Placed> frames;
    frames.reserve(h.frameCount);
    for (std::uint32_t f = 0; f < h.frameCount; ++f) {
        if (size - pos < kPpsFrameHeaderSize) return Fail("文件不完整");
        PpsFrameHeader frame = ReadFrameHeader(bytes + pos);
        pos += kPpsFrameHeaderSize;
        std::uint64_t planes = std::uint64_t{frame.firstSize} + frame.secondSize;
        if (planes > size - pos) return Fail("帧数据超出文件");
        // The frame's layout must be the image's, so that frames stack without overlap.
        bool indexed = (frame.flags & PPS_INDEXED) != 0;
        std::uint32_t frameBpp = indexed ? ((frame.flags & PPS_ALPHAPLANE) ? 2 : 1) : 4;
        if (indexed != palettised || frameBpp != bpp || frame.decodedSize != frameBytes)
            return Fail("帧格式错误");
        frames.push_back({frame, pos});
        pos += static_cast<std::uint32_t>(planes);
    }
    std::uint32_t trailer = 0;
    if (h.imageFlags & IMG_TRAILER) {
        if (size - pos < 4) return Fail("文件不完整");
        trailer = Read32(bytes + pos);
    }

    if (h.imageFlags & IMG_FRAMETABLE) image->frameTable = new std::uint32_t[h.frameCount]();
    image->pixels = new std::uint8_t[h.decodedSize]();
    for (std::uint32_t f = 0; f < h.frameCount; ++f) {
        const Placed& frame = frames[f];
        std::uint8_t* dest = image->pixels + f * frameBytes;
        if (!DecodePpsFrame(bytes + frame.planes, dest, h, frame.header, h.encoding))
            return Fail("帧数据错误");
        if (image->frameTable) image->frameTable[f] = frame.header.value;
    }
    if (h.imageFlags & IMG_TRAILER) {
        image->trailer1 = static_cast<std::uint16_t>(trailer >> 16);
        image->trailer2 = static_cast<std::uint16_t>(trailer);
    }
    if (palettised) {
        // Every index that is drawn must name a palette entry.
        std::uint32_t count = std::uint32_t{h.width} * h.frameHeight * h.frameCount;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t index = image->pixels[i * bpp];
            if (index >= h.paletteCount && index != image->colorKey)
                return Fail("调色板索引超出范围");
        }
    }
    return true;
}

}  // namespace

std::uint32_t LoadPps(const std::uint8_t* bytes, std::uint32_t size, ImageRecord* image) {
    if (!bytes || size < kPpsHeaderSize || std::memcmp(bytes, "pps", 3) != 0) return 0;
    PpsHeader h = ReadHeader(bytes);
    ImageRecord read = *image;
    read.pixels = nullptr;
    read.palette = nullptr;
    read.frameTable = nullptr;
    if (!ReadPps(bytes, size, h, &read)) {
        // Free what was made here (the palette field may hold a palette name).
        delete[] read.pixels;
        delete[] read.palette;
        delete[] read.frameTable;
        return 0;
    }
    *image = read;
    return h.decodedSize;
}
