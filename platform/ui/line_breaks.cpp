// Where a paragraph's lines break (DrawText's word breaks), apart from fonts and encodings.
#include <string_view>

#include "platform/ui/text_internal.h"

namespace tavo::text {

bool NeverStartsLine(char32_t cp) {
    static constexpr std::u32string_view kClosing =
        U"。，、！？；：）」』】〕〉》”’…·．，！？；：）］｝.,!?;:)]}%";
    return kClosing.find(cp) != std::u32string_view::npos;
}

std::vector<std::size_t> LineStarts(const std::vector<BreakChar>& chars, int width) {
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
        // The last place to break before i, and the last one at a phrase's end in the line's
        // second half: a break before b needs a blank before it or a double-byte character at
        // it, and never a character at b that never starts a line.
        std::size_t any = start, phrase = start;
        int before = 0;  // the width of start..b-1
        for (std::size_t b = start + 1; b <= i; ++b) {
            before += chars[b - 1].advance;
            const char32_t prev = chars[b - 1].cp;
            const bool blank = prev == ' ';
            if (chars[b].cp == ' ' || NeverStartsLine(chars[b].cp)) continue;
            if (!blank && !chars[b].wide) continue;
            any = b;
            if ((blank || NeverStartsLine(prev)) && 2 * before >= width) phrase = b;
        }
        std::size_t end = phrase > start ? phrase : any > start ? any : i;
        // A word longer than the line: cut, but not before a closing mark when it can be helped.
        if (end == i && NeverStartsLine(chars[end].cp) && end - 1 > start) --end;
        while (end < n && chars[end].cp == ' ')
            ++end;
        if (end >= n) break;
        starts.push_back(end);
        start = end;
    }
    return starts;
}

}  // namespace tavo::text
