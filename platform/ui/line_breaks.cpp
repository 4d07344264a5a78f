// Where the lines of a paragraph break (DrawText's word breaks and the rich edit control's
// lines), apart from fonts and encodings.
//
// The places where a line may break are the Unicode line-breaking algorithm's (UAX #14), taken
// from ICU's line break iterator for Chinese text, with the closing and opening marks of
// Chinese typesetting on top (docs/platform-ui.md says why ICU).
#include <unicode/ubrk.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/text_internal.h"

namespace tavo::text {

namespace {

// Whether a character is none of the marks below: letters, digits, and the ideographs and
// kana (U+3040 to U+FEFF), which most of a Chinese text is.
bool NoMark(char32_t cp) {
    return (cp >= 0x3040 && cp < 0xFF00) || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
           (cp >= '0' && cp <= '9');
}

}  // namespace

bool NeverStartsLine(char32_t cp) {
    if (NoMark(cp)) return false;
    static constexpr std::u32string_view kClosing =
        U"。，、！？；：）」』】〕〉》”’…·．，！？；：）］｝.,!?;:)]}%";
    return kClosing.find(cp) != std::u32string_view::npos;
}

bool NeverEndsLine(char32_t cp) {
    if (NoMark(cp)) return false;
    static constexpr std::u32string_view kOpening = U"（「『【〔〈《“‘［｛([{";
    return kOpening.find(cp) != std::u32string_view::npos;
}

namespace {

struct IteratorClose {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// The thread's line break iterator for Chinese text (an iterator is used by one thread at a
// time; opening one reads its rules, so each thread keeps its own). Null when ICU has none.
UBreakIterator* LineIterator() {
    thread_local const std::unique_ptr<UBreakIterator, IteratorClose> iterator([] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* it = ubrk_open(UBRK_LINE, "zh", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            ubrk_close(it);
            return static_cast<UBreakIterator*>(nullptr);
        }
        return it;
    }());
    return iterator.get();
}

// The UTF-16 code units of a character (one for a code point that is none).
std::size_t Units(char32_t cp) {
    return cp >= 0x10000 && cp <= 0x10FFFF ? 2 : 1;
}

}  // namespace

std::vector<bool> LineBreaks(const std::vector<BreakChar>& chars) {
    const std::size_t n = chars.size();
    std::vector<bool> breaks(n, false);
    if (n < 2) return breaks;
    // The text in UTF-16, as ICU reads it.
    thread_local std::u16string units;
    units.clear();
    for (const BreakChar& c : chars) {
        char32_t cp = c.cp;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = U'\uFFFD';
        if (Units(cp) == 2) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    UBreakIterator* it = LineIterator();
    UErrorCode status = U_ZERO_ERROR;
    if (!it) return breaks;  // no rules: lines end where the width ends
    ubrk_setText(it, units.data(), static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) return breaks;
    // The boundaries after the text's start come in order: the character at each is found by
    // walking on.
    std::size_t c = 0, unit = 0;
    ubrk_first(it);
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
        while (c < n && unit < static_cast<std::size_t>(b))
            unit += Units(chars[c++].cp);
        if (c < n && unit == static_cast<std::size_t>(b)) breaks[c] = true;
    }
    // Chinese typesetting: a closing mark never starts a line, an opening one never ends one.
    for (std::size_t b = 1; b < n; ++b) {
        if (breaks[b] && (NeverStartsLine(chars[b].cp) || NeverEndsLine(chars[b - 1].cp)))
            breaks[b] = false;
    }
    return breaks;
}

std::vector<std::size_t> LineStarts(const std::vector<BreakChar>& chars, int width, LineFill fill) {
    return LineStarts(chars, LineBreaks(chars), width, fill);
}

std::vector<std::size_t> LineStarts(const std::vector<BreakChar>& chars,
                                    const std::vector<bool>& breaks, int width, LineFill fill) {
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
            if (breaks[b]) {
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
