// Text and path helpers of the platform/ui sources: GBK, UTF-8 and UTF-32, and program paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace tavo::text {

// GBK (code page 936) to and from UTF-8 (the platform's conversion).
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// Code points of a GBK text, one per character.
std::u32string GbkToUtf32(std::string_view gbk);
std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view u);

// Whether a character never starts a line: closing punctuation, Chinese and ASCII.
bool NeverStartsLine(char32_t cp);
// Whether a character never ends a line: opening punctuation, Chinese and ASCII.
bool NeverEndsLine(char32_t cp);

// One character of a paragraph to break into lines: its code point and its advance. An object
// in the text (a picture) is kObject: lines may break before and after it.
inline constexpr char32_t kObject = U'\uFFFC';
struct BreakChar {
    char32_t cp;
    int advance;
};

// How full lines are: as full as the width allows (the rich edit control's lines), or ending
// rather at the end of a phrase (after punctuation or a blank) when one lies in the line's second
// half, so that the words of Chinese text stay together (DrawText's).
enum class LineFill { kFull, kWholePhrases };

// Where a line of the paragraph may start (breaks[b] for a line starting at chars[b]; never at
// 0): where the Unicode line-breaking algorithm (UAX #14, ICU's rules for Chinese text) allows a
// break, but never before a character that never starts a line nor after one that never ends a
// line. So after a blank (at the next character that is none) or around an object, between two
// Chinese characters, after a hyphen; never inside a word of letters of any script, a number
// with its signs and units ("30℃", "50%") or a pair of dashes or dots ("——", "……").
std::vector<bool> LineBreaks(const std::vector<BreakChar>& chars);

// Where the lines of a paragraph begin (the first at 0) when each is to fit width: at the last
// place where a line may start (LineBreaks) that lets the line fit. A line without any such
// place breaks where the width ends, not before a closing mark nor after an opening one when it
// can be helped; blanks at a line's end count for nothing. The second form takes the paragraph's
// LineBreaks, for a caller that keeps them while the text stays the same.
std::vector<std::size_t> LineStarts(const std::vector<BreakChar>& chars, int width, LineFill fill);
std::vector<std::size_t> LineStarts(const std::vector<BreakChar>& chars,
                                    const std::vector<bool>& breaks, int width, LineFill fill);

// A program path (GBK, '\' or '/', matched without regard to case) as a path on disk (UTF-8).
std::string DiskPath(LPCSTR programPath);

}  // namespace tavo::text
