// Caption fitting: the layout rules of the text renderer (half the size per byte, the pitch once
// before a narrow and twice before a wide character, never before the first one) worked
// backwards from the box.
#include "engine/render/CaptionFit.h"

#include <algorithm>
#include <cstring>

namespace {

// Ends the caption with "..": the last three bytes when an odd number of the last four start
// or continue double-byte characters, else the last four.
void Shorten(char* caption) {
    std::size_t length = std::strlen(caption);
    if (length < 4) return;
    int wideBytes = 0;
    for (std::size_t i = length - 4; i < length; ++i) {
        wideBytes += static_cast<unsigned char>(caption[i]) >= 0x80;
    }
    std::size_t keep = length - ((wideBytes % 2) ? 3 : 4);
    std::memcpy(caption + keep, "..", 3);
}

}  // namespace

POINT FitCaptionText(std::int32_t width, std::int32_t height, char* caption, TextStyle& style,
                     std::int32_t marginX, std::int32_t marginY, std::int32_t fontSize) {
    POINT result{0, 0};
    std::int32_t length = static_cast<std::int32_t>(std::strlen(caption));
    if (length == 0) return result;
    bool shortened = false;
    const std::int32_t W = width, H = height, mx = marginX, my = marginY, S = fontSize;
    while (true) {
        std::int32_t side = mx;
        std::int32_t a = mx == 0 ? 2 * W / (length + 2) : 2 * (W - 2 * mx) / length;
        std::int32_t b = my == 0 ? static_cast<std::int32_t>(H / 1.5) : H - 2 * my;
        std::int32_t s = std::min(a, b);
        if (mx == 0) side = s / 2;
        style.size = (S != 0 ? S : s) / 2 * 2;
        std::int32_t minimum = std::max(12, std::min(W, H) / 5);
        if (S != 0) {
            while (W - 2 * side - style.size * length / 2 < 0) {
                if (length <= 2) {
                    caption[0] = 0;
                    return result;
                }
                if (length <= 4) {
                    caption[static_cast<unsigned char>(caption[0]) >= 0x80 ? 2 : 1] = 0;
                } else {
                    Shorten(caption);
                    shortened = true;
                }
                length = static_cast<std::int32_t>(std::strlen(caption));
            }
        }

        // Pitch units: 1 before a narrow character, 2 before a wide one, none before the first.
        std::int32_t narrow = 0, wideCount = 0;
        bool firstCounted = false;
        for (std::int32_t i = 0; i < length;) {
            bool wide = static_cast<unsigned char>(caption[i]) >= 0x80;
            if (firstCounted) (wide ? wideCount : narrow) += 1;
            firstCounted = true;
            i += wide ? 2 : 1;
        }
        bool hasNarrow = narrow > 0 || static_cast<unsigned char>(caption[0]) < 0x80;
        std::int32_t units = narrow + 2 * wideCount;
        std::int32_t textWidth = style.size * length / 2;
        std::int32_t gap = std::max(side, (W - textWidth) / (units + 2));
        result.y = (H - style.size) / 2;
        bool pitched = length > 2 || (length == 2 && hasNarrow);
        style.pitch = pitched && units > 0 ? (W - 2 * gap - textWidth) / units : 0;
        style.rowSpace = 0;
        result.x = (W - units * style.pitch - textWidth) / 2;
        style.leftMargin = result.x;

        // Two rows for captions of wide characters only, four bytes or a multiple of four.
        bool allWide = narrow == 0 && static_cast<unsigned char>(caption[0]) >= 0x80;
        if (allWide && length >= 4 && length % 4 == 0 && !shortened && S == 0) {
            std::int32_t a2 = mx == 0 ? 2 * W / (length / 2 + 2) : 4 * (W - 2 * mx) / length;
            std::int32_t b2 = my == 0 ? H / 3 : (H - 2 * my) / 2;
            std::int32_t s2 = std::min(a2, b2);
            if (mx == 0) side = s2 / 2;
            if (s2 >= style.size) {
                std::int32_t z = s2 / 2 * 2;
                style.size = z;
                std::int32_t units2 = length / 2 - 2;
                std::int32_t rowWidth = z * length / 4;
                std::int32_t gap2 = std::max(side, (W - rowWidth) / (units2 + 2));
                result.y = std::max(my, (H - 2 * z) / 3);
                style.pitch = length == 4 ? 0 : (W - 2 * gap2 - rowWidth) / units2;
                result.x = (W - units2 * style.pitch - rowWidth) / 2;
                style.rowSpace = H - 2 * (z + result.y);
                style.leftMargin = result.x;
            }
        }

        if (S == 0 && style.size < minimum && length > 4) {
            Shorten(caption);
            shortened = true;
            length = static_cast<std::int32_t>(std::strlen(caption));
            continue;
        }
        return result;
    }
}
