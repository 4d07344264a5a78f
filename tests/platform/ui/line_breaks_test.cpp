// Where DrawText's word breaks end lines, with fixed advances: 12 pixels for a Chinese
// character, 6 for any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/text_internal.h"

namespace {

std::vector<std::string> Lines(const std::string& utf8, int width) {
    const std::u32string text = tavo::text::Utf8ToUtf32(utf8);
    std::vector<tavo::text::BreakChar> chars;
    for (char32_t cp : text)
        chars.push_back({cp, cp >= 0x80, cp >= 0x80 ? 12 : 6});
    const std::vector<std::size_t> starts = tavo::text::LineStarts(chars, width);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        std::u32string line = text.substr(starts[k], end - starts[k]);
        while (!line.empty() && line.back() == U' ')
            line.pop_back();
        lines.push_back(tavo::text::Utf32ToUtf8(line));
    }
    return lines;
}

TEST(LineBreaks, ClosingMarksStayWithTheirTextAndPhrasesStayWhole) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        // The box of a page no browser opened (19 characters wide): at the comma, not between
        // the two characters of a word.
        {"没有浏览器能打开网页，请在浏览器中打开：",
         228,
         {"没有浏览器能打开网页，", "请在浏览器中打开："}},
        // A closing mark never starts a line: the character before it goes with it.
        {"你好吗我很好。", 72, {"你好吗我很", "好。"}},
        {"（甲乙丙）丁", 48, {"（甲乙", "丙）丁"}},
        {"中文中文!", 48, {"中文中", "文!"}},
        // A phrase's end in the line's first half is no reason for a short line.
        {"好，好好好好好好好好", 96, {"好，好好好好好好", "好好"}},
        // Latin text breaks after blanks; a word longer than the line is cut, not before a
        // closing mark.
        {"aaaa bbbb cccc", 40, {"aaaa", "bbbb", "cccc"}},
        {"abcdefghij", 30, {"abcde", "fghij"}},
        {"abcde.fgh", 30, {"abcd", "e.fgh"}},
        {"", 30, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.text;
}

}  // namespace
