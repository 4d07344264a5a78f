// The byte scanners shared by the statement reader and the translator: keywords, names,
// assignment targets ("prefixes"), operands up to ";" ("suffixes"), parenthesised conditions,
// and the character classes of the script language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Space, line feed, carriage return.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}
// Space ; , ( ) = (the end of the text is a delimiter as well).
inline bool IsDelimiter(char c) {
    return c == ' ' || c == ';' || c == ',' || c == '(' || c == ')' || c == '=';
}
// + * - / % > < & | = !
bool IsOperatorChar(char c);
// The words that stand alone with their ";": 并行 整数 小数 句柄 字符 默认类型 匹配完毕 { } 跳出.
bool IsKeyword(std::string_view word);
// + * - / % > < == >= <= && || & | !=
bool IsOperator(std::string_view word);

// What a scanner read. On failure text is empty, ok false, and error may hold a message.
struct ScanResult {
    std::string_view text;
    std::size_t consumed = 0;
    bool ok = false;
    std::string error;
};

// Each scanner reads script from byte pos; consumed counts from pos.
// Blanks, then "{" or "}" alone, or a word up to a space ; ( LF CR {, with one following space
// or ";". A word of 16 bytes or more fails without consuming anything.
ScanResult ScanKeyword(std::string_view script, std::size_t pos);
// Blanks, then a word up to a delimiter (not consumed). 32 bytes or more: "函数名超长:%s".
ScanResult ScanName(std::string_view script, std::size_t pos);
// Blanks, then the text up to "=" or ";" (consumed) without trailing spaces. 256 bytes or more:
// "前缀超长:%s"; an empty text fails.
ScanResult ScanPrefix(std::string_view script, std::size_t pos);
// Blanks, then the text up to the first ";" outside double quotes (consumed), without trailing
// spaces outside quotes. 1024 bytes or more: "后缀超长:%s"; an empty text fails.
ScanResult ScanSuffix(std::string_view script, std::size_t pos);
// The text inside the first "(" and its matching ")" (consumed through it). 1024 bytes or more:
// "条件超长:%s"; no "(" or no matching ")" fails and consumes the rest.
ScanResult ScanCondition(std::string_view script, std::size_t pos);

// The number of comma-separated items of text, counted outside quotes and parentheses.
std::uint32_t CountParams(std::string_view text);

// printf into a string (no length limit).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
