// The pictures of the art list load through the image codec library and the engine's resource
// manager, as the table scene registers them, with the listed sizes, cells and key colours.
// The program directory (the engine's log) is the engine tests' (tests/engine/environment_test).
#include "engine/render/ImageLoader.h"
#include "engine/render/ResourceManager.h"
#include "imagecodec/Picture.h"
#include "platform/win/win.h"
#include "tests/art/art_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using artlist::Entry;
using artlist::KeyMode;

std::string Extension(const std::string& name) {
    std::string ext = name.substr(name.rfind('.'));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The program path (GBK, backslashes) of a folder of the art list.
std::string ProgramFolder(const std::string& folder) {
    return FromDiskPath(artlist::ArtDir() + folder);
}

struct Rgb {
    int r, g, b;
};
Rgb FromColorref(std::uint32_t c) {
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}
// Pixels of a true-colour record: blue, green, red, alpha.
int Distance(const std::uint8_t* px, Rgb key) {
    return std::abs(px[2] - key.r) + std::abs(px[1] - key.g) + std::abs(px[0] - key.b);
}

// Checks the keys of a loaded record: what the loader (and, for keys other than magenta, the
// keying of the engine's image registration) makes transparent, and that no opaque pixel comes
// close to the key colour.
void CheckKey(const Entry& e, ImageRecord* image) {
    ASSERT_FALSE(image->flags & (IMG_GLOBALPAL | IMG_LOCALPAL)) << "true colour expected";
    std::size_t count = std::size_t(image->width) * image->frameHeight * image->frameCount;
    Rgb key = FromColorref(e.keyColour);
    Rgb magenta = FromColorref(0xFF00FF);
    switch (e.key) {
        case KeyMode::kAlpha: {
            EXPECT_TRUE(image->flags & IMG_ALPHA);
            std::size_t clear = 0;
            for (std::size_t i = 0; i < count; ++i)
                clear += image->pixels[i * 4 + 3] == 0;
            EXPECT_GT(clear, 0u) << "no transparent pixel";
            EXPECT_LT(clear, count) << "nothing drawn";
            return;
        }
        case KeyMode::kUnused: {
            EXPECT_FALSE(image->flags & IMG_COLORKEY) << "a pixel took the loader's key";
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_GT(Distance(image->pixels + i * 4, key), 0) << "pixel " << i;
            return;
        }
        case KeyMode::kSoft:
        case KeyMode::kKeyed:
            break;
        case KeyMode::kNone:
            FAIL() << "a picture without a key column";
    }
    if (e.keyColour != 0xFF00FF) {
        // The loader keys magenta, which these pictures do not hold; the registration keys the
        // listed colour instead.
        EXPECT_FALSE(image->flags & IMG_COLORKEY);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_GT(Distance(image->pixels + i * 4, magenta), 0) << "magenta at " << i;
        KeyImageToColor(image, e.keyColour);
    }
    EXPECT_TRUE(image->flags & IMG_COLORKEY);
    std::size_t clear = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* px = image->pixels + i * 4;
        if (px[3] == 0) {
            ++clear;
            EXPECT_EQ(Distance(px, key), 0);
        } else if (e.key == KeyMode::kKeyed) {
            ASSERT_GE(Distance(px, key), 96) << "a fringe pixel near the key at "
                                             << i % image->width << ", " << i / image->width;
        }
    }
    EXPECT_GT(clear, 0u) << "the key colour does not occur";
}

// Every cell (or frame) of a strip holds something: a strip drawn with wrong offsets shows up.
void CheckCells(const Entry& e, const ImageRecord* image) {
    if (e.cells <= 1 || e.cellWidth == 0) return;
    bool frames = image->frameCount > 1;
    for (int c = 0; c < e.cells; ++c) {
        int x0 = frames ? 0 : c * e.cellWidth, y0 = frames ? c * image->frameHeight : 0;
        int drawn = 0;
        for (int y = y0; y < y0 + e.cellHeight; ++y)
            for (int x = x0; x < x0 + e.cellWidth; ++x)
                drawn += image->pixels[(std::size_t(y) * image->width + x) * 4 + 3] != 0;
        EXPECT_GT(drawn, 0) << "cell " << c << " is empty";
    }
}

class ArtPictures : public testing::Test {
protected:
    void SetUp() override {
        rm = ResourceManager::GetInstance();
        rm->Release();
    }
    void TearDown() override { rm->Release(); }
    ResourceManager* rm = nullptr;
};

}  // namespace

// Every picture the list names is a file of the build tree that the image codec decodes and the
// resource manager registers, relative to its folder, with the listed size and keys.
TEST_F(ArtPictures, EveryListedPictureLoadsWithItsSizeCellsAndKey) {
    std::vector<Entry> all = artlist::Of(artlist::Load(), artlist::Table::kPictures);
    int loaded = 0;
    for (const Entry& e : all) {
        std::string ext = Extension(e.name);
        if (ext == ".ico") continue;  // the window layer's loaders (platform test)
        SCOPED_TRACE(e.folder + e.name);
        std::string disk = artlist::ArtDir() + e.folder + e.name;
        ASSERT_TRUE(std::filesystem::is_regular_file(disk)) << "missing";
        ASSERT_EQ(e.size.size(), 2u);
        int w = e.size[0], h = e.size[1];
        if (ext != ".pps") {
            std::string bytes = artlist::ReadFile(disk);
            CPicture pic(reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                         ext == ".png" ? PICTURE_FORMAT_PNG : PICTURE_FORMAT_BMP);
            ASSERT_TRUE(pic.IsValid());
            EXPECT_EQ(int(pic.GetWidth()), w);
            EXPECT_EQ(int(pic.GetHeight()), h);
        }
        // As the scene registers them: the folder is the resource directory, the path is the
        // file name, relative, preloaded, under an engine name.
        rm->SetResPath(ProgramFolder(e.folder).c_str());
        std::string name = "art" + std::to_string(loaded++);
        std::uint32_t id = rm->AddRes(Utf8ToGbk(e.name).c_str(), name.c_str(), ".imge", 1, 1);
        ASSERT_NE(id, 0u);
        ImageRecord* image = rm->GetImage(id);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(ImageSizeIsConsistent(*image));
        EXPECT_EQ(image->width, w);
        if (ext == ".pps") {  // the size of a frame; the frames are stacked
            EXPECT_EQ(image->frameCount, e.cells);
            EXPECT_EQ(image->frameHeight, h);
        } else {
            EXPECT_EQ(image->frameHeight * image->frameCount, h);
        }
        if (e.cellWidth && ext != ".pps") {
            EXPECT_LE(e.cells * e.cellWidth, w);
            EXPECT_EQ(e.cellHeight, image->frameHeight);
        }
        CheckCells(e, image);
        CheckKey(e, image);
        rm->RemoveRes(id);
    }
    EXPECT_GT(loaded, 100);
}

// The left and right walls read each face 23 pixels wide from x = 22 x cell, and their back
// 23 x 22: the 23rd column is always key, so no cell shows a sliver of its neighbour.
TEST_F(ArtPictures, WallTilesReadOneColumnWiderThanTheirStepShowOnlyTheirOwnCell) {
    std::vector<std::string> styles = artlist::Placeholder("<style>");
    ASSERT_GE(styles.size(), 2u);
    for (const std::string& style : styles) {
        SCOPED_TRACE(style);
        rm->SetResPath(ProgramFolder("skins/" + style + "/").c_str());
        for (const char* file : {"mj_small0.bmp", "mj_smallback0.bmp"}) {
            ImageRecord* image = rm->GetImage(rm->AddRes(file, file, ".imge", 1, 1));
            ASSERT_NE(image, nullptr) << file;
            int cells = (image->width - 1) / 22;
            for (int c = 0; c < cells; ++c) {
                for (int y = 0; y < image->frameHeight; ++y) {
                    std::size_t right = std::size_t(y) * image->width + c * 22 + 22;
                    ASSERT_EQ(image->pixels[right * 4 + 3], 0) << file << " cell " << c;
                }
            }
        }
    }
}

// The clock's seconds show two digits side by side in 8-pixel cells: each digit's figure keeps
// off its cell's outer columns (two digits never run together, "11" is not one shape), is at
// least five pixels wide (a "1" is more than a bar), and no two digits look the same.
TEST_F(ArtPictures, ClockDigitsStandApartAndDiffer) {
    rm->SetResPath(ProgramFolder("skins/Common/").c_str());
    ImageRecord* image = rm->GetImage(rm->AddRes("clock_digit.bmp", "digits", ".imge", 1, 1));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 80);
    // Lit: the figure's light colour (blue, green, red in the record).
    auto lit = [&](int x, int y) {
        const std::uint8_t* px = image->pixels + (std::size_t(y) * image->width + x) * 4;
        return px[3] != 0 && px[2] > 200 && px[1] > 150;
    };
    std::vector<std::vector<bool>> figures;
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE(d);
        std::vector<bool> figure;
        int left = 8, right = -1;
        for (int y = 0; y < image->frameHeight; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool on = lit(d * 8 + x, y);
                figure.push_back(on);
                if (!on) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        EXPECT_GE(left, 1);
        EXPECT_LE(right, 6);
        EXPECT_GE(right - left + 1, 5);
        for (const std::vector<bool>& other : figures)
            EXPECT_NE(figure, other);
        figures.push_back(figure);
    }
}

// The style folders that the game INI names hold different pictures: the player sees the
// change when cycling the styles (at least a fifth of the pixels of each picture differ).
TEST_F(ArtPictures, TheTableStylesLookDifferent) {
    std::vector<std::string> styles = artlist::Placeholder("<style>");
    ASSERT_GE(styles.size(), 2u);
    for (const char* file : {"TableCloth0.bmp", "mj_back0.bmp", "clock.bmp"}) {
        std::string a = artlist::ReadFile(artlist::ArtDir() + "skins/" + styles[0] + "/" + file);
        std::string b = artlist::ReadFile(artlist::ArtDir() + "skins/" + styles[1] + "/" + file);
        ASSERT_EQ(a.size(), b.size()) << file;
        std::size_t differ = 0;
        for (std::size_t i = 54; i < a.size(); ++i)
            differ += a[i] != b[i];
        EXPECT_GT(differ, (a.size() - 54) / 5) << file;
    }
}
