// Where DrawText's word breaks and the rich edit control's lines end lines, with fixed advances: 12
// pixels for a Chinese character (and the marks, dashes and signs from U+2000 up), 6 for any
// other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/text_internal.h"

namespace {

std::vector<std::string> Lines(const std::string& utf8, int width, tavo::text::LineFill fill) {
    const std::u32string text = tavo::text::Utf8ToUtf32(utf8);
    std::vector<tavo::text::BreakChar> chars;
    for (char32_t cp : text)
        chars.push_back({cp, cp >= 0x2000 ? 12 : 6});
    const std::vector<std::size_t> starts = tavo::text::LineStarts(chars, width, fill);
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

struct Case {
    const char* text;
    int width;
    tavo::text::LineFill fill;
    std::vector<std::string> lines;
};

void ExpectLines(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.width, c.fill), c.lines) << c.text;
}

TEST(LineBreaks, MarksStayWithTheirTextAndLinesFillAsAsked) {
    using enum tavo::text::LineFill;
    ExpectLines({
        // The box of a page no browser opened (19 characters wide): at the comma, not between
        // the two characters of a word.
        {"没有浏览器能打开网页，请在浏览器中打开：",
         228,
         kWholePhrases,
         {"没有浏览器能打开网页，", "请在浏览器中打开："}},
        // Lines as full as they can be: between any two Chinese characters.
        {"没有浏览器能打开网页，请在浏览器中打开：",
         228,
         kFull,
         {"没有浏览器能打开网页，请在浏览器中打", "开："}},
        // A closing mark never starts a line: the character before it goes with it.
        {"你好吗我很好。", 72, kWholePhrases, {"你好吗我很", "好。"}},
        {"你好吗我很好。", 72, kFull, {"你好吗我很", "好。"}},
        {"中文中文!", 48, kFull, {"中文中", "文!"}},
        // An opening mark never ends one: it goes with the character after it.
        {"（甲乙丙）丁", 48, kFull, {"（甲乙", "丙）丁"}},
        {"甲乙丙（丁）", 48, kFull, {"甲乙丙", "（丁）"}},
        {"甲乙丙“丁”", 48, kFull, {"甲乙丙", "“丁”"}},
        // A phrase's end in the line's first half is no reason for a short line.
        {"好，好好好好好好好好", 96, kWholePhrases, {"好，好好好好好好", "好好"}},
        // A chat line: the message goes on from the speaker's row, not after the blank.
        {"南山松说: 今天天气很好", 120, kFull, {"南山松说: 今天天气很", "好"}},
        {"南山松说: 今天天气很好", 120, kWholePhrases, {"南山松说:", "今天天气很好"}},
        // Latin text breaks after blanks; a word longer than the line is cut, not before a
        // closing mark nor after an opening one.
        {"aaaa bbbb cccc", 40, kFull, {"aaaa", "bbbb", "cccc"}},
        {"abcdefghij", 30, kFull, {"abcde", "fghij"}},
        {"abcde.fgh", 30, kFull, {"abcd", "e.fgh"}},
        {"abcd(efgh", 30, kFull, {"abcd", "(efgh"}},
        {"中文 hello", 48, kFull, {"中文", "hello"}},
        // An object (a picture) may end a line as a blank does, and start one.
        {"ab\uFFFCcd", 30, kFull, {"ab\uFFFC", "cd"}},
        {"abc\uFFFC", 24, kFull, {"abc", "\uFFFC"}},
        {"", 30, kFull, {""}},
    });
}

// Lines break where the Unicode line-breaking rules let them: a word of letters of any script
// stays whole (a line could start before any letter from U+0080 up: "hǎo zh" | "ēnde"), as do a
// number with its sign or unit and a pair of dashes, and Chinese text breaks before Latin words.
TEST(LineBreaks, WordsNumbersAndDashesStayWhole) {
    using enum tavo::text::LineFill;
    ExpectLines({
        // Pinyin with tone marks, Greek and Cyrillic: at the blank.
        {"hǎo zhēnde", 48, kFull, {"hǎo", "zhēnde"}},
        {"wǒ tàihǎole", 48, kWholePhrases, {"wǒ", "tàihǎole"}},
        {"Ελληνικά γράμματα", 60, kFull, {"Ελληνικά", "γράμματα"}},
        {"Русский текст", 60, kFull, {"Русский", "текст"}},
        // Latin words with digits and marks: after a hyphen, never inside "3.14" or "it's".
        {"well-known", 36, kFull, {"well-", "known"}},
        {"it's 3.14 ok", 42, kFull, {"it's", "3.14 ok"}},
        {"abc123 x-ray", 48, kFull, {"abc123", "x-ray"}},
        // A pair of dashes or dots is one mark; a unit or a sign stays with its number.
        {"甲乙丙——丁", 48, kFull, {"甲乙丙", "——丁"}},
        {"好好好……", 48, kFull, {"好好", "好……"}},
        {"今天30℃", 40, kFull, {"今天", "30℃"}},
        {"涨了50%", 40, kFull, {"涨了", "50%"}},
        // Chinese and Latin: a line may start at a Latin word after a Chinese character.
        {"我用Windows玩", 60, kFull, {"我用", "Windows玩"}},
        {"中文abc中文", 48, kFull, {"中文abc", "中文"}},
        // A word longer than the line is cut where the width ends.
        {"Supercalifragilistic", 60, kFull, {"Supercalif", "ragilistic"}},
        {"Достопримечательность", 60, kFull, {"Достоприме", "чательност", "ь"}},
    });
}

}  // namespace
