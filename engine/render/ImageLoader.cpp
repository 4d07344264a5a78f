// Image loading: ".pps" files through their own reader, every other picture through CPicture,
// whose rows run bottom to top.
#include "engine/render/ImageLoader.h"

#include "engine/base/EngineUtil.h"
#include "engine/render/PpsFormat.h"
#include "engine/render/ResourceManager.h"
#include "imagecodec/Picture.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Turns picture bytes into ImageRecord pixels, with the frames stacked one below the other and a
// palette or colour key beside them. LoadImageRes picks the route for a resource: pps data through
// LoadPpsImage, a loose file through LoadFile, packed bytes through LoadMemory, where LoadFile
// ends up too. LoadMemory settles flags, sizes and palette first, since they fix the bytes per
// pixel, and only then allocates the buffer and lets ReadFrame fill it. A failed load leaves the
// resource without an image.
DWORD CodecType(const char* extension) {
    std::string ext = extension ? extension : "";
    // Lower-casing first lets ".PNG" match; the leading dot has to be part of the extension.
    StrLowerAscii(ext.data());
    struct Entry {
        const char* ext;
        DWORD type;
    } table[] = {{".bmp", 1}, {".gif", 2}, {".jpg", 3},  {".png", 4},  {".ico", 5}, {".tif", 6},
                 {".tga", 7}, {".pcx", 8}, {".wbmp", 9}, {".wmf", 10}, {".mng", 17}};
    for (const Entry& e : table) {
        if (ext == e.ext) return e.type;
    }
    return 0;
}

// The reserved byte counts too, so a pixel that agrees only in blue, green and red is not keyed.
bool SameColor(RGBQUAD a, RGBQUAD b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed &&
           a.rgbReserved == b.rgbReserved;
}

// Copies one decoded frame into frame f of the image; returns whether a pixel was keyed.
bool ReadFrame(CPicture& pic, ImageRecord* image, std::uint32_t f) {
    bool keyed = false;
    bool palettised = IsPalettised(*image), alpha = (image->flags & IMG_ALPHA) != 0;
    std::uint32_t bpp = ImageBytesPerPixel(image->flags);
    // A frame may be smaller than the record's frame; the uncovered pixels keep the zeros the
    // buffer was allocated with.
    std::int64_t w = std::min<std::int64_t>(image->width, pic.GetWidth());
    std::int64_t h = std::min<std::int64_t>(image->frameHeight, pic.GetHeight());
    std::int64_t picHeight = pic.GetHeight();
    LONG transIndex = pic.GetTransIndex();
    RGBQUAD transColor = pic.GetTransColor();
    for (std::int64_t y = 0; y < h; ++y) {
        // The codec's row 0 is the bottom one: in a picture 10 high, y 0 reads row 9.
        long row = static_cast<long>(picHeight - 1 - y);
        std::uint8_t* out =
            image->pixels + ((std::size_t(f) * image->frameHeight + y) * image->width) * bpp;
        for (std::int64_t x = 0; x < w; ++x, out += bpp) {
            if (palettised) {
                BYTE index = pic.GetPixelIndex(static_cast<long>(x), row);
                out[0] = index;
                if (alpha) {
                    out[1] = pic.GetAlpha(static_cast<long>(x), row);
                } else if (index == transIndex) {
                    // One-byte pixels have no room for alpha, so a match is only reported and the
                    // index stays as it is.
                    keyed = true;
                }
                continue;
            }
            RGBQUAD c = pic.GetPixelColor(static_cast<long>(x), row, false);
            out[0] = c.rgbBlue;
            out[1] = c.rgbGreen;
            out[2] = c.rgbRed;
            if (alpha) {
                out[3] = pic.GetAlpha(static_cast<long>(x), row);
            } else if (SameColor(c, transColor)) {
                // The fourth byte is filled even without IMG_ALPHA: 0 for the key colour, 255
                // otherwise.
                out[3] = 0;
                keyed = true;
            } else {
                out[3] = 255;
            }
        }
    }
    return keyed;
}

}  // namespace

int ImageLoader::LoadFile(const char* path, const char* extension, ImageRecord* image) {
    std::string copy = path ? path : "";
    std::uint32_t size = 0;
    char* bytes = ReadFileData(copy.data(), &size);
    if (!bytes) return 0;
    int result = LoadMemory(reinterpret_cast<std::uint8_t*>(bytes), size, extension, image);
    // The record has its own pixel and palette buffers by now, so the file bytes can go whether or
    // not decoding worked.
    delete[] bytes;
    return result;
}

int ImageLoader::LoadMemory(std::uint8_t* bytes, std::uint32_t size, const char* extension,
                            ImageRecord* image) {
    DWORD type = CodecType(extension);
    if (!type || !bytes) return 0;
    CPicture pic(bytes, size, type);
    bool keepsTransIndex = type == PICTURE_FORMAT_GIF || type == PICTURE_FORMAT_PNG;

    image->flags = IMG_COLORKEY | (pic.HasAlpha() ? IMG_ALPHA : 0);
    // Sizes that do not fit the record's 16-bit fields give an empty image.
    LONG frames = pic.GetNumFrames();
    std::uint64_t frameCount = frames > 0 ? std::uint64_t(frames) : 1;
    // All frames together must stay within 65535 rows: 655 frames of height 100 make 65500 and
    // fit, 656 make 65600 and do not.
    bool fits = pic.GetWidth() <= 0xFFFF && pic.GetHeight() * frameCount <= 0xFFFF;
    image->width = fits ? static_cast<std::uint16_t>(pic.GetWidth()) : 0;
    image->frameHeight = fits ? static_cast<std::uint16_t>(pic.GetHeight()) : 0;
    image->frameCount = static_cast<std::uint16_t>(fits ? frameCount : 1);
    if (frames > 0 && fits) image->flags |= IMG_FRAMETABLE;

    std::uint32_t n = pic.GetPaletteSize() / 4;
    std::size_t pixels = std::size_t(image->width) * image->frameHeight * image->frameCount;
    if (n >= 1 && n <= 256) {
        image->flags |= IMG_LOCALPAL;
        image->palette = new std::uint8_t[256 * 3]();
        image->paletteCount = static_cast<std::uint16_t>(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            RGBQUAD c = pic.GetPaletteColor(static_cast<BYTE>(i));
            image->palette[i * 3] = c.rgbRed;
            image->palette[i * 3 + 1] = c.rgbGreen;
            image->palette[i * 3 + 2] = c.rgbBlue;
        }
        if (keepsTransIndex) {
            // A negative index wraps to a value far above 255, which keys nothing.
            image->colorKey = static_cast<std::uint32_t>(pic.GetTransIndex());
        } else {
            RGBQUAD magenta{255, 0, 255, 0};
            BYTE index = pic.GetNearestIndex(magenta);
            const std::uint8_t* e = image->palette + index * 3;
            // The nearest entry may be another colour, so it becomes the key only if it is exactly
            // magenta.
            if (index < n && e[0] == 255 && e[1] == 0 && e[2] == 255) {
                // ReadFrame compares pixels with the picture's index, not the record's, so both
                // are set.
                pic.SetTransIndex(index);
                image->colorKey = index;
            } else {
                image->colorKey = IMG_NOKEYINDEX;
            }
        }
    } else if (keepsTransIndex) {
        RGBQUAD t = pic.GetTransColor();
        // Red goes in the low byte: red 16, green 32, blue 48 give 0x302010.
        image->colorKey = t.rgbRed | t.rgbGreen << 8 | t.rgbBlue << 16;
    } else {
        pic.SetTransColor(RGBQUAD{255, 0, 255, 0});  // the record's key colour, magenta
    }
    // Needs the final flags: 10 x 20 pixels in 3 frames take 600 bytes with a palette, 1200 with
    // palette and alpha, 2400 in true colour.
    image->dataSize = static_cast<std::uint32_t>(pixels * ImageBytesPerPixel(image->flags));
    image->pixels = new std::uint8_t[image->dataSize]();

    bool keyed = false;
    if (fits && frames > 1) {
        image->frameTable = new std::uint32_t[image->frameCount];
        std::fill_n(image->frameTable, image->frameCount, 100u);
        // These settings must precede Decode, which runs over the same bytes again to collect the
        // frames that GetFrame hands out below.
        pic.SetRetrieveAllFrames(true);
        pic.SetFrame(frames - 1);
        pic.Decode(bytes, size, type);
        for (LONG f = 0; f < frames; ++f) {
            CPicture* listed = pic.GetFrame(f);
            std::unique_ptr<CPicture> frame;
            if (listed) {
                frame = std::make_unique<CPicture>(*listed, true, true, true);
            } else {
                // Pictures whose decoder keeps no frame list: decode the frame on its own.
                frame = std::make_unique<CPicture>(type);
                frame->SetFrame(f);
                frame->Decode(bytes, size, type);
            }
            // Replaces the 100 filled in above; a delay of 5 is stored as 50.
            image->frameTable[f] = frame->GetFrameDelay() * 10;
            keyed |= ReadFrame(*frame, image, static_cast<std::uint32_t>(f));
        }
    } else if (fits) {
        keyed = ReadFrame(pic, image, 0);
    }
    // Without alpha, one keyed pixel in one frame is enough to keep the flag for the whole image.
    if (!(image->flags & IMG_ALPHA) && !keyed) image->flags &= ~IMG_COLORKEY;
    pic.DestroyFrames();
    pic.Destroy();
    return 1;
}

int ResourceManager::LoadImageRes(ResourceRecord* record) {
    auto* image = new ImageRecord{};
    image->resId = record->id;
    // LoadMemory does not set colorKey for true-colour pictures other than GIF and PNG, so this
    // default is the key they end up with.
    image->colorKey = IMG_MAGENTA;
    image->flags = IMG_COLORKEY;
    record->data = image;
    int result;
    if (record->extKey == RSHash(".pps")) {
        std::uint32_t size = record->size;
        char* bytes = ReadResFile(record->path.c_str(), record->flags, record->offset, &size);
        // LoadPpsImage frees bytes itself, unlike LoadMemory below, whose caller has to.
        result = LoadPpsImage(bytes, size, image) != 0;
    } else if (record->size == 0) {
        char ext[MAX_PATH];
        GetFileExt(record->path.c_str(), ext);
        result = ImageLoader().LoadFile(record->path.c_str(), ext, image);
        if (!result) WriteGameLog("图片%s加载失败!", record->path.c_str());
    } else {
        std::uint32_t size = record->size;
        char* bytes = ReadResFile(record->path.c_str(), record->flags, record->offset, &size);
        // A failed read gives null, which skips decoding; the delete[] that follows accepts null.
        result = bytes && ImageLoader().LoadMemory(reinterpret_cast<std::uint8_t*>(bytes), size,
                                                   GetImageExtension(record->extKey), image);
        delete[] bytes;
        if (!result) {
            WriteGameLog("资源包图片%d,%d,%d加载失败!", record->id, record->key1, record->key2);
        }
    }
    if (!result) {
        // A failed load keeps no half-made image: the record is not taken for loaded.
        FreeImageRecord(image);
        delete image;
        record->data = nullptr;
    }
    return result;
}

std::uint32_t ResourceManager::LoadPpsImage(char* bytes, std::uint32_t size, ImageRecord* image) {
    if (!bytes) return 0;
    std::uint32_t decoded = LoadPps(reinterpret_cast<std::uint8_t*>(bytes), size, image);
    delete[] bytes;
    if (!decoded || !(image->flags & IMG_GLOBALPAL)) return decoded;
    // With a global palette the palette field first holds the palette's name, which is looked up
    // here and then replaced by the entries.
    char* name = reinterpret_cast<char*>(image->palette);
    PaletteRecord* palette = GetPalette(name);
    // An image of 200 colours needs a palette of at least 200 entries; one of 128 makes the load
    // fail.
    if (!palette || palette->count < image->paletteCount) {
        WriteGameLog(palette ? "pps:结构加载错误,全局调色板%s长度不匹配!"
                             : "pps:结构加载错误,全局调色板%s未在内存中!",
                     name);
        delete[] name;
        // The field pointed to the name just freed.
        image->palette = nullptr;
        return 0;
    }
    delete[] name;
    image->palette = palette->entries;  // shared, never freed by the image
    return decoded;
}
