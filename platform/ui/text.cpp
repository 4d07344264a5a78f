// Text conversions and program paths, over the platform's GBK and path functions.
#include "platform/ui/text_internal.h"
#include "platform/win/files.h"
#include "platform/win/gbk.h"

namespace tavo::text {

// Converts text between GBK, UTF-8 and UTF-32 and maps program paths to disk paths; GBK and paths
// go to the platform's functions, while UTF-8 and UTF-32 are converted here, and GBK reaches
// UTF-32 through UTF-8.
std::string GbkToUtf8(std::string_view gbk) {
    // The leading :: selects the platform's function; without it this one would call itself.
    return ::GbkToUtf8(gbk);
}

std::string Utf8ToGbk(std::string_view utf8) {
    return ::Utf8ToGbk(utf8);
}

std::u32string Utf8ToUtf32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A byte that can't lead, or a sequence cut off by the end, yields one '?' and advances
        // one byte, so a final E4 B8 gives two.
        if (n == 0 || i + n > s.size()) {
            out.push_back(U'?');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: E4 B8 AD starts with 4 and becomes U+4E2D.
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string Utf32ToUtf8(std::u32string_view u) {
    std::string out;
    for (char32_t c : u) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits, so U+4E2D becomes E4 B8 AD.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u32string GbkToUtf32(std::string_view gbk) {
    return Utf8ToUtf32(GbkToUtf8(gbk));
}

std::string DiskPath(LPCSTR programPath) {
    return ToDiskPath(programPath);
}

}  // namespace tavo::text
