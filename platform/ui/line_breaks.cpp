// Where the lines of a paragraph break (DrawText's word breaks and the rich edit control's
// lines), apart from fonts and encodings.
#include <string_view>

#include "platform/ui/text_internal.h"

namespace tavo::text {

bool NeverStartsLine(char32_t cp) {
    static constexpr std::u32string_view kClosing =
        U"。，、！？；：）」』】〕〉》”’…·．，！？；：）］｝.,!?;:)]}%";
    return kClosing.find(cp) != std::u32string_view::npos;
}

bool NeverEndsLine(char32_t cp) {
    static constexpr std::u32string_view kOpening = U"（「『【〔〈《“‘［｛([{";
    return kOpening.find(cp) != std::u32string_view::npos;
}

namespace {

// Whether a line may start at b (0 < b < chars.size()): after a blank or an object, or at a
// double-byte character, but never at a blank, at a character that never starts a line or
// after one that never ends a line.
bool MayStartLine(const std::vector<BreakChar>& chars, std::size_t b) {
    const char32_t prev = chars[b - 1].cp, at = chars[b].cp;
    if (at == ' ' || NeverStartsLine(at) || NeverEndsLine(prev)) return false;
    return prev == ' ' || prev == kObject || chars[b].wide;
}

}  // namespace

std::vector<std::size_t> LineStarts(const std::vector<BreakChar>& chars, int width, LineFill fill) {
    std::vector<std::size_t> starts{0};
    const std::size_t n = chars.size();
    std::size_t start = 0;
    while (true) {
        // Blanks ending a line take no room on it.
        int w = 0;
        std::size_t i = start;
        for (; i < n; ++i) {
            if (chars[i].cp == ' ') {
                w += chars[i].advance;
                continue;
            }
            if (w + chars[i].advance > width && i > start) break;
            w += chars[i].advance;
        }
        if (i >= n) break;
        // The last place where a line may start up to i, and the last one at a phrase's end in
        // the line's second half: searched from i back.
        std::size_t any = start, phrase = start;
        int before = w;  // the width of start..b-1
        for (std::size_t b = i; b > start && phrase == start; --b) {
            if (MayStartLine(chars, b)) {
                if (any == start) any = b;
                const char32_t prev = chars[b - 1].cp;
                if (fill == LineFill::kWholePhrases && (prev == ' ' || NeverStartsLine(prev)) &&
                    2 * before >= width)
                    phrase = b;
            }
            // No phrase's end further back lies in the second half.
            if (any != start && (fill == LineFill::kFull || 2 * before < width)) break;
            before -= chars[b - 1].advance;
        }
        std::size_t end = phrase > start ? phrase : any > start ? any : i;
        // A word longer than the line: cut, but not before a closing mark nor after an opening
        // one when it can be helped.
        if (end == i && end - 1 > start &&
            (NeverStartsLine(chars[end].cp) || NeverEndsLine(chars[end - 1].cp)))
            --end;
        while (end < n && chars[end].cp == ' ')
            ++end;
        if (end >= n) break;
        starts.push_back(end);
        start = end;
    }
    return starts;
}

}  // namespace tavo::text
