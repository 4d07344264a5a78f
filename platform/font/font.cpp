// Faces through fontconfig, glyphs through FreeType. One lock guards the library, the faces and
// fontconfig, so that any thread may draw.
#include "platform/font/font.h"

#include "platform/win/gbk.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

namespace font {

// A face at one pixel height: the file's face, shared by every height and weight of it, and a
// size object of its own that is made active before each use.
struct Font {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    bool embolden = false;
    bool oblique = false;
    Metrics metrics;
    ~Font() {
        if (size) FT_Done_Size(size);
    }
};

namespace {

std::mutex g_lock;
FT_Library g_library = nullptr;
// One face per font file and index: FreeType maps the file once and reads its tables once,
// whatever the number of heights drawn with it (a CJK file is some 16 MB, and each face of its
// own would keep its own pages of it).
struct SharedFace {
    FT_Face face = nullptr;
    ~SharedFace() {
        if (face) FT_Done_Face(face);
    }
};
std::map<std::pair<std::string, int>, SharedFace> g_faces;
std::map<std::tuple<std::string, int, int, bool>, std::unique_ptr<Font>> g_fonts;
std::atomic<std::uint64_t> g_renders{0};

// The fontconfig configuration of this module, kept until the process ends.
struct Config {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Config() {
        if (config) FcConfigDestroy(config);
    }
};

bool FindLocked(const char* faceName, int weight, bool italic, FontFile* out) {
    static Config loaded;
    FcConfig* config = loaded.config;
    if (!config) return false;
    std::string family = GbkToUtf8(faceName ? faceName : "");
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    // The program asks its fonts for the GB2312 character set: prefer faces for Chinese.
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : 400));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    int index = 0;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (found) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out->path = reinterpret_cast<const char*>(file);
        out->index = index;
        FcChar8* name = nullptr;
        out->family = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch
                          ? reinterpret_cast<const char*>(name)
                          : "";
    }
    FcPatternDestroy(match);
    return found;
}

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

bool FindFontFile(const char* faceName, int weight, bool italic, FontFile* out) {
    std::lock_guard<std::mutex> lock(g_lock);
    return FindLocked(faceName, weight, italic, out);
}

FontHandle OpenFont(const char* faceName, int pixelHeight, int weight, bool italic) {
    if (pixelHeight <= 0 || pixelHeight > 1000) return nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    auto key = std::make_tuple(std::string(faceName ? faceName : ""), pixelHeight, weight, italic);
    auto found = g_fonts.find(key);
    if (found != g_fonts.end()) return found->second.get();

    if (!g_library && FT_Init_FreeType(&g_library) != 0) return nullptr;
    FontFile file;
    if (!FindLocked(faceName, weight, italic, &file)) return nullptr;
    SharedFace& shared = g_faces[{file.path, file.index}];
    if (!shared.face && FT_New_Face(g_library, file.path.c_str(), file.index, &shared.face) != 0) {
        shared.face = nullptr;
        return nullptr;
    }
    auto font = std::make_unique<Font>();
    FT_Face face = font->face = shared.face;
    if (FT_New_Size(face, &font->size) != 0) {
        font->size = nullptr;
        return nullptr;
    }
    FT_Activate_Size(font->size);
    FT_Set_Pixel_Sizes(face, 0, pixelHeight);
    // What the file does not offer itself is drawn by FreeType.
    font->embolden = weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    font->oblique = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);

    // The cell is one character height tall, as with the Chinese system faces: the ascender and
    // descender share it in their proportion.
    Metrics& m = font->metrics;
    m.pixelHeight = pixelHeight;
    double ascender = face->ascender, descender = -face->descender;
    m.ascent = ascender + descender > 0 ? Round(pixelHeight * ascender / (ascender + descender))
                                        : Round(pixelHeight * 0.8);
    double perUnit = face->units_per_EM ? double(pixelHeight) / face->units_per_EM : 0;
    m.underlineThickness = std::max(1, Round(face->underline_thickness * perUnit));
    int below = face->underline_position ? Round(-face->underline_position * perUnit) : 1;
    m.underlineTop = std::clamp(m.ascent + below - m.underlineThickness / 2, 0,
                                std::max(0, pixelHeight - m.underlineThickness));

    FontHandle handle = font.get();
    g_fonts.emplace(key, std::move(font));
    return handle;
}

Metrics GetMetrics(FontHandle font) {
    return font ? font->metrics : Metrics{};
}

bool RenderGlyph(FontHandle font, std::uint32_t codepoint, Glyph* out) {
    *out = Glyph{};
    if (!font || codepoint < 0x20) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    FT_Face face = font->face;
    FT_Activate_Size(font->size);
    FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (font->embolden) FT_GlyphSlot_Embolden(slot);
    if (font->oblique) FT_GlyphSlot_Oblique(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    ++g_renders;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out->left = slot->bitmap_left;
    out->top = font->metrics.ascent - slot->bitmap_top;
    out->width = static_cast<int>(bitmap.width);
    out->height = static_cast<int>(bitmap.rows);
    out->coverage.resize(std::size_t(out->width) * out->height);
    for (int row = 0; row < out->height; ++row) {
        const unsigned char* from = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
        std::copy(from, from + out->width,
                  out->coverage.begin() + std::ptrdiff_t(row) * out->width);
    }
    return true;
}

std::uint32_t GbkToCodepoint(const char* bytes, int length) {
    if (!bytes || length < 1) return 0;
    auto lead = static_cast<unsigned char>(bytes[0]);
    if (length == 1) {
        if (lead < 0x80) return lead;
        return lead == 0x80 ? 0x20AC : 0;  // code page 936 has the euro sign at 0x80
    }
    if (!IsDBCSLeadByte(lead) || !IsGbkTrailByte(static_cast<unsigned char>(bytes[1]))) return 0;
    std::string utf8 = GbkToUtf8(std::string_view(bytes, 2));
    auto u = reinterpret_cast<const unsigned char*>(utf8.data());
    if (utf8.size() == 2 && (u[0] & 0xE0) == 0xC0) return (u[0] & 0x1F) << 6 | (u[1] & 0x3F);
    if (utf8.size() == 3 && (u[0] & 0xF0) == 0xE0) {
        return (u[0] & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F);
    }
    if (utf8.size() == 4 && (u[0] & 0xF8) == 0xF0) {
        return (u[0] & 0x07) << 18 | (u[1] & 0x3F) << 12 | (u[2] & 0x3F) << 6 | (u[3] & 0x3F);
    }
    return 0;  // no counterpart ('?')
}

std::uint64_t RenderCount() {
    return g_renders.load();
}

}  // namespace font
