/*
 * Exercises the resource manager with files written to the program directory, then palette lookup
 * and colour keying on records built in memory. Bmp and Png assemble small images byte by byte and
 * WriteFile stores them; AddRes then registers the path and the Get calls read it back. The
 * manager is one shared instance, so the Resources fixture releases it before and after a test.
 * Cases that must end the process run as death tests, in a child process whose changes to the
 * manager do not reach the test itself.
 */
#include "engine/base/EngineUtil.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ResourceManager.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}
void PutBe32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back((v >> shift) & 0xff);
}

// A bottom-up BMP: 24-bit from rows of 0x00RRGGBB (top row first), or 8-bit with a palette.
Bytes Bmp(int w, int h, const std::vector<std::uint32_t>& top, const Bytes& indices = {},
          const std::vector<std::uint32_t>& palette = {}) {
    bool indexed = !palette.empty();
    // BMP rows are padded to a multiple of 4 bytes: two 24-bit pixels take 6 bytes and are stored
    // as 8.
    int rowBytes = ((indexed ? w : w * 3) + 3) & ~3;
    std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette.size());
    Bytes b = {'B', 'M'};
    Put32(b, offset + rowBytes * h);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, w);
    Put32(b, h);
    Put16(b, 1);
    Put16(b, indexed ? 8 : 24);
    Put32(b, 0);
    Put32(b, rowBytes * h);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<std::uint32_t>(palette.size()));
    Put32(b, 0);
    for (std::uint32_t c : palette)
        Put32(b, c);
    // The last row is written first, since a positive height means bottom-up. Low byte first turns
    // 0x00RRGGBB into blue, green, red, as the format wants.
    for (int y = h - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < w; ++x) {
            if (indexed) {
                row.push_back(indices[y * w + x]);
            } else {
                std::uint32_t c = top[y * w + x];
                row.insert(row.end(),
                           {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)});
            }
        }
        row.resize(rowBytes, 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// An RGBA PNG from pixels 0xAARRGGBB (top row first).
Bytes Png(int w, int h, const std::vector<std::uint32_t>& px) {
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        // Each PNG scanline starts with its filter type; 0 means the bytes are stored unfiltered.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = px[y * w + x];
            raw.insert(raw.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c),
                                   std::uint8_t(c >> 24)});
        }
    }
    uLongf size = compressBound(raw.size());
    Bytes z(size);
    compress(z.data(), &size, raw.data(), raw.size());
    z.resize(size);
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, const Bytes& data) {
        PutBe32(b, static_cast<std::uint32_t>(data.size()));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        b.insert(b.end(), body.begin(), body.end());
        // The checksum covers the type and the data but not the length, which is why body is put
        // together separately.
        PutBe32(b, crc32(0, body.data(), body.size()));
    };
    Bytes ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return b;
}

// Writes a file in the program directory; returns its program path.
std::string WriteFile(const std::string& name, const Bytes& bytes) {
    // The name is appended without a separator, so the directory has to end in one.
    std::string path = std::string(GetProgramDir()) + name;
    FILE* f = FOpen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

class Resources : public testing::Test {
protected:
    // The instance outlives a test, so records, the id counter and block sizes from an earlier one
    // would otherwise show up in the next.
    void SetUp() override {
        rm = ResourceManager::GetInstance();
        rm->Release();  // start empty
    }
    void TearDown() override { rm->Release(); }
    ResourceManager* rm = nullptr;
};

constexpr std::uint32_t kMagenta = 0xFF00FF, kBlue = 0x0000FF, kAnyKey = 0xFFFFFFFF;

}  // namespace

TEST_F(Resources, RegistersUnderTheNameHashAndReplacesTheSameName) {
    std::string path = WriteFile("res_tile.bmp", Bmp(1, 1, {kBlue}));
    // The id hashes the name joined with the type, not the file's extension, which is kept apart
    // in extKey. The fourth argument, 1, loads the image at once.
    std::uint32_t id = rm->AddRes(path.c_str(), "tile", ".imge", 1, 0);
    EXPECT_EQ(id, RSHash("tile.imge"));
    EXPECT_EQ(rm->FindImage("tile"), id);
    EXPECT_EQ(rm->FindRes("tile"), 0u);
    ResourceRecord* record = rm->GetResRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->key1, JSHash("tile.imge"));
    EXPECT_EQ(record->extKey, RSHash(".bmp"));
    ASSERT_NE(record->data, nullptr);

    // The same name again: the first record is removed (its data released), the id reused.
    EXPECT_EQ(rm->AddRes(path.c_str(), "tile", ".imge", 0, 0), id);
    // The first record was loaded and this one was added without loading, so a clear flag shows
    // that the old record is really gone.
    EXPECT_EQ(rm->GetResRecord(id)->flags & RES_LOADED, 0u);

    // Relative registration: the resource directory in front, lower-cased; no name: the stem.
    rm->SetResPath(GetProgramDir());
    // Only the path is lower-cased. The id is hashed from the stem as written, so lookups by name
    // must keep the capitals.
    std::uint32_t stemId = rm->AddRes("RES_Tile.BMP", nullptr, ".imge", 0, 1);
    EXPECT_EQ(stemId, RSHash("RES_Tile.imge"));
    EXPECT_EQ(rm->GetResRecord(stemId)->path.substr(std::strlen(GetProgramDir())), "res_tile.bmp");
    EXPECT_NE(rm->GetImageByName("RES_Tile"), nullptr);
}

TEST_F(Resources, ResolvesHashCollisionsByTheNextHash) {
    const char* name = "b.imge";
    // The three hashes are tried as ids in this order. Here RSHash is taken by a record with
    // foreign keys, so the first add gets JSHash and the second gets BKDRHash. The third finds no
    // id left and ends the process.
    std::uint32_t rs = RSHash(name), js = JSHash(name), bkdr = BKDRHash(name);
    // Another record already holds the name's RSHash as its id.
    rm->InsertRes(rs, 1, 2, "other", 0, RSHash(".raw"), 0, 0, 0);
    std::uint32_t first = rm->AddRes("b.bmp", "b", ".imge", 0, 0);
    EXPECT_EQ(first, js);
    EXPECT_EQ(rm->FindImage("b"), js);
    // Again: only the first rotation is tested for the same name, so a second record is made.
    EXPECT_EQ(rm->AddRes("b.bmp", "b", ".imge", 0, 0), bkdr);
    EXPECT_EQ(rm->FindImage("b"), js);
    EXPECT_TRUE(rm->HasRes(rs));
    EXPECT_EXIT(rm->AddRes("b.bmp", "b", ".imge", 0, 0), testing::ExitedWithCode(0), "");
}

TEST_F(Resources, MissingImagesEndTheProcessWhenNeeded) {
    // The window layer's box names the resource before the process ends.
    SetEngineWindowCalls(
        {[](const char* text, const char*, bool) { std::fprintf(stderr, "box: %s\n", text); },
         nullptr, nullptr});
    EXPECT_EXIT(rm->AddRes("missing.bmp", "m", ".imge", 1, 1), testing::ExitedWithCode(0),
                "box: .*missing\\.bmp");
    SetEngineWindowCalls({});
    // The registration above happened in the child, so the name is still free here. Without
    // loading, a missing file goes unnoticed until GetImage needs it.
    std::uint32_t id = rm->AddRes("missing.bmp", "m", ".imge", 0, 1);
    EXPECT_NE(id, 0u);
    EXPECT_EXIT(rm->GetImage(id), testing::ExitedWithCode(0), "");
}

TEST_F(Resources, RawRecordsAreReadAgainUntilTheyExist) {
    std::string path = std::string(GetProgramDir()) + "res_raw.txt";
    // An earlier run leaves this file behind, and the test needs it to be absent at first.
    DeleteFile(path.c_str());
    std::uint32_t id = rm->AddRes(path.c_str(), "raw", ".text", 0, 0);
    EXPECT_EQ(rm->GetResData(id), nullptr);
    EXPECT_EQ(rm->GetResData(id), nullptr);
    WriteFile("res_raw.txt", {'h', 'i'});
    char* data = static_cast<char*>(rm->GetResData(id));
    ASSERT_NE(data, nullptr);
    // The data ends in a zero that size does not count: size is 2 while the string compare needs a
    // third byte.
    EXPECT_STREQ(data, "hi");
    EXPECT_EQ(rm->GetResRecord(id)->size, 2u);
    EXPECT_EQ(rm->GetImage(id), nullptr);  // not an image
    rm->ReleaseRes(id);
    EXPECT_EQ(rm->GetResRecord(id)->size, 2u);
    rm->RemoveRes(id);
    EXPECT_FALSE(rm->HasRes(id));
    rm->RemoveRes(id);  // ignored

    // A packed record past its file's end is refused; one without an open package reads null.
    std::uint32_t size = 100;
    // 100 bytes from offset 1 cannot fit in a file of two bytes.
    EXPECT_EQ(rm->ReadResFile(path.c_str(), 0, 1, &size), nullptr);
    size = 0;
    EXPECT_EQ(rm->ReadResFile(path.c_str(), RES_PACKED, 0, &size), nullptr);
}

TEST_F(Resources, HandsOutIdsAndMemoryBlocks) {
    EXPECT_EQ(rm->NewResId(), 19840323u);
    EXPECT_EQ(rm->NewResId(), 19840324u);
    rm->Release();
    EXPECT_EQ(rm->NewResId(), 19840323u);

    // Static, so the lambda can use it without a capture and still convert to a plain function
    // pointer.
    static int deleted = 0;
    void* a = rm->NewMemRes(100, nullptr, 0);
    void* b = rm->NewMemRes(
        28,
        [](void* p) {
            ++deleted;
            delete[] static_cast<std::uint8_t*>(p);
        },
        0);
    EXPECT_EQ(rm->GetMemResSize(), 128u);
    EXPECT_EQ(rm->FreeMemRes(b), 28u);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(rm->FreeMemRes(new std::uint8_t[4]), 0u);  // not tracked: deleted directly
    EXPECT_EQ(rm->FreeMemRes(a), 100u);
    EXPECT_EQ(rm->GetMemResSize(), 0u);

    std::uint32_t count = 2;
    auto* array = static_cast<std::uint32_t*>(rm->NewMemRes(8, nullptr, 0));
    array[1] = 9;
    array = static_cast<std::uint32_t*>(GrowMemResArray(array, 4, &count, 0));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(array[1], 9u);
    // Four elements of 4 bytes. The old 8-byte block is no longer counted, or this would be 24.
    EXPECT_EQ(rm->GetMemResSize(), 16u);

    // With a count above 1 a release only counts down.
    std::string path = WriteFile("res_keep.bmp", Bmp(1, 1, {kBlue}));
    std::uint32_t id = rm->AddRes(path.c_str(), "keep", ".imge", 1, 0);
    for (int i = 0; i < 3; ++i)
        rm->AddRef();
    rm->Release();
    EXPECT_NE(rm->GetResRecord(id)->data, nullptr);
    EXPECT_EQ(rm->GetMemResSize(), 16u);
}

TEST_F(Resources, LoadsBitmapsWithTheColourKey) {
    // Only an exact key colour counts: palette entry 0xFF00FE is one off magenta, so the key is
    // 256, which no index can equal, while 0xFF00FF makes index 1 the key. In true colour the
    // keyed pixel gets alpha 0 and the others 255. The PNG keeps its own alpha of 0x80.
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t flags;
        std::uint32_t colorKey;
        Bytes firstPixel;
    } cases[] = {
        {"res_keyed.bmp", Bmp(2, 1, {kMagenta, kBlue}), IMG_COLORKEY, kMagenta, {255, 0, 255, 0}},
        {"res_plain.BMP", Bmp(2, 1, {kBlue, kBlue}), 0, kMagenta, {255, 0, 0, 255}},
        {"res_indexed.bmp", Bmp(2, 1, {}, {1, 0}, {0x000000, 0xFF00FE}), IMG_LOCALPAL, 256, {1}},
        {"res_indexkey.bmp",
         Bmp(2, 1, {}, {1, 0}, {0x000000, 0xFF00FF}),
         IMG_LOCALPAL | IMG_COLORKEY,
         1,
         {1}},
        {"res_alpha.png",
         Png(2, 1, {0x80FF0000, 0xFF00FF00}),
         IMG_ALPHA | IMG_COLORKEY,
         0,
         {0, 0, 255, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteFile(c.name, c.file);
        ImageRecord* image = rm->GetImage(rm->AddRes(path.c_str(), nullptr, ".imge", 1, 0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->flags, c.flags);
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->frameHeight, 1);
        EXPECT_EQ(image->frameCount, 1);
        if (c.colorKey != kAnyKey) {
            EXPECT_EQ(image->colorKey, c.colorKey);
        }
        // Checked before the pixels are read, as the copy below trusts the buffer to be large
        // enough.
        ASSERT_TRUE(ImageSizeIsConsistent(*image));
        EXPECT_EQ(Bytes(image->pixels, image->pixels + c.firstPixel.size()), c.firstPixel);
    }
    // The second pixel of the keyed bitmap is opaque blue.
    ImageRecord* keyed = rm->GetImageByName("res_keyed");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(Bytes(keyed->pixels + 4, keyed->pixels + 8), (Bytes{255, 0, 0, 255}));
    // An unknown extension fails; undecodable bytes give an empty image.
    ImageRecord image{};
    Bytes junk = {1, 2, 3};
    EXPECT_EQ(ImageLoader().LoadMemory(junk.data(), 3, ".xyz", &image), 0);
    // Undecodable data still returns 1, so a caller has to look at the width to notice it.
    EXPECT_EQ(ImageLoader().LoadMemory(junk.data(), 3, ".BMP", &image), 1);
    EXPECT_EQ(image.width, 0);
    FreeImageRecord(&image);
}

TEST_F(Resources, SharesNamedPalettesWithPpsImages) {
    Bytes quad(32, 0);
    std::memcpy(quad.data(), "wood", 4);
    Put16(quad, 2);
    quad.insert(quad.end(), {10, 20, 30, 40, 50, 60});
    std::string quadPath = WriteFile("res_wood.quad", quad);
    std::uint32_t quadId = rm->AddRes(quadPath.c_str(), "wood", ".quad", 0, 0);
    // This call has to come before the pps image is loaded, because a global palette is looked up
    // by name in the map at that point.
    rm->GetResRecord(quadId);  // loads the palette into the palette map
    ASSERT_NE(rm->GetPalette("wood"), nullptr);
    EXPECT_EQ(rm->GetPaletteCount(), 1u);

    auto pps = [](const char* palette, std::uint16_t paletteCount) {
        Bytes b = {'p', 'p', 's', 1};
        Put32(b, IMG_GLOBALPAL);
        Put16(b, 1);
        Put16(b, 2);
        Put16(b, 1);
        Put16(b, 0);
        Put32(b, 0);
        Put32(b, 2);
        Put32(b, 0);
        Put16(b, paletteCount);
        Put16(b, 0);
        Bytes name(32, 0);
        std::memcpy(name.data(), palette, std::strlen(palette));
        b.insert(b.end(), name.begin(), name.end());
        // The frame header: flag 1 for indices, value 0, a first plane of 2 bytes, no second
        // plane, and 2 bytes decoded.
        for (std::uint32_t v : {1u, 0u, 2u, 0u, 2u})
            Put32(b, v);
        b.insert(b.end(), {1, 0});
        return b;
    };
    std::string path = WriteFile("res_board.pps", pps("wood", 2));
    ImageRecord* image = rm->GetImage(rm->AddRes(path.c_str(), "board", ".imge", 1, 0));
    ASSERT_NE(image, nullptr);
    // The pointer itself is compared: the image borrows the shared entries rather than copying
    // them.
    EXPECT_EQ(image->palette, rm->GetPalette("wood")->entries);
    EXPECT_EQ(image->colorKey, 256u);
    rm->ReleaseRes(image->resId);  // frees the image but not the named palette
    EXPECT_EQ(rm->GetPalette("wood")->entries[3], 40);

    std::string missing = WriteFile("res_nopal.pps", pps("stone", 2));
    EXPECT_EXIT(rm->AddRes(missing.c_str(), "x", ".imge", 1, 0), testing::ExitedWithCode(0), "");
    // The image claims 3 entries but "wood" has 2, which is as fatal as a palette that was not
    // loaded.
    std::string tooShort = WriteFile("res_short.pps", pps("wood", 3));
    EXPECT_EXIT(rm->AddRes(tooShort.c_str(), "y", ".imge", 1, 0), testing::ExitedWithCode(0), "");
}

TEST(Palette, FindsExactAndNearestColours) {
    PaletteRecord palette{};
    const std::uint8_t entries[] = {0, 0, 0, 250, 0, 0, 255, 0, 0, 255, 0, 0};
    palette.Set(entries, 4, "p");
    // The low byte of the colour is compared with an entry's first byte, so 0x0000FF matches {255,
    // 0, 0}. Entries 2 and 3 are equal and the lower index wins. For 0xFB, 251, entry 1 is 1 away
    // and entry 2 is 4 away.
    EXPECT_EQ(palette.FindColor(0x0000FF), 2u);  // the first exact entry
    EXPECT_EQ(palette.FindColor(0x0000FB), 1u);  // nearest by cubed distance
    PaletteRecord black{};
    black.Set(entries, 1, "black");
    EXPECT_EQ(black.FindColor(0xFFFFFF), 0u);  // nothing below the limit: 0
}

TEST(ImageKey, KeysTrueColourAndPalettisedImages) {
    // The first pixel matches the key although its alpha is 255, so alpha takes no part in the
    // comparison. The third differs by one in blue and stays as it is. The record borrows this
    // stack array and must not be passed to FreeImageRecord.
    std::uint32_t px[3] = {0xFF000000, 0x00102030, 0xFF000001};
    ImageRecord image{};
    image.width = 3;
    image.frameHeight = image.frameCount = 1;
    image.pixels = reinterpret_cast<std::uint8_t*>(px);
    image.dataSize = sizeof(px);
    KeyImageToColor(&image, 0x000000);  // black
    EXPECT_EQ(image.flags, IMG_COLORKEY | IMG_ALPHA);
    EXPECT_EQ(px[0], 0x00000000u);
    EXPECT_EQ(px[1], 0xFF102030u);  // alpha 0 becomes 255
    EXPECT_EQ(px[2], 0xFF000001u);

    // Pairs of index and alpha, both with alpha 0. White is entry 1, so the second pixel is keyed
    // and keeps 0, while the first is raised to 255.
    std::uint8_t indexed[4] = {0, 0, 1, 0};
    std::uint8_t rgb[6] = {0, 0, 0, 255, 255, 255};
    ImageRecord pal{};
    pal.width = 2;
    pal.frameHeight = pal.frameCount = 1;
    pal.pixels = indexed;
    pal.dataSize = 4;
    pal.flags = IMG_LOCALPAL | IMG_ALPHA;
    pal.palette = rgb;
    pal.paletteCount = 2;
    KeyImageToColor(&pal, 0xFEFEFE);  // nearest to white
    EXPECT_EQ(pal.colorKey, 1u);
    EXPECT_EQ(indexed[1], 255);
    EXPECT_EQ(indexed[3], 0);
}
