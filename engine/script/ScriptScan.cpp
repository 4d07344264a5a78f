/*
 * Cuts script text into pieces for the statement reader and the translator, and sorts characters
 * and words into classes. The five scanners take the script and a byte position and return a view
 * into that script, so its text must outlive the result. They keep no state between calls: the
 * caller adds consumed to its own position before the next call. An overlong name, prefix, suffix
 * or condition is still counted as consumed, while an overlong keyword is not. FormatText builds
 * the messages for those cases and serves the other callers as well.
 */
#include "engine/script/ScriptScan.h"

#include <cstdarg>
#include <cstdio>

// IsUnaryPosition looks at a single byte, so "=" must count here as the last byte of "==", ">=",
// "<=" and "!=", although IsOperator rejects it as a word.
bool IsOperatorChar(char c) {
    switch (c) {
        case '+':
        case '*':
        case '-':
        case '/':
        case '%':
        case '>':
        case '<':
        case '&':
        case '|':
        case '=':
        case '!':
            return true;
        default:
            return false;
    }
}

bool IsKeyword(std::string_view word) {
    static constexpr std::string_view kWords[] = {"并行",     "整数",     "小数", "句柄", "字符",
                                                  "默认类型", "匹配完毕", "{",    "}",    "跳出"};
    for (std::string_view w : kWords) {
        if (w == word) return true;
    }
    return false;
}

bool IsOperator(std::string_view word) {
    static constexpr std::string_view kOperators[] = {
        "+", "*", "-", "/", "%", ">", "<", "==", ">=", "<=", "&&", "||", "&", "|", "!="};
    for (std::string_view op : kOperators) {
        if (op == word) return true;
    }
    return false;
}

// Formats into a stack buffer first and repeats the work on the heap only when the text did not
// fit. A formatting error gives an empty string.
std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy, which must be ended
    // on each way out.
    va_copy(copy, args);
    char buffer[256];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        va_end(copy);
        return text;
    }
    // n leaves out the terminator: 255 characters fit the 256-byte buffer, 256 do not.
    if (n < static_cast<int>(sizeof buffer)) {
        text.assign(buffer, static_cast<std::size_t>(n));
    } else {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, copy);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(copy);
    return text;
}

namespace {

std::size_t SkipBlanks(std::string_view s, std::size_t pos) {
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    return pos;
}

// The message of a scanner: its format with the script from the scan's start to the end.
std::string ScanError(const char* format, std::string_view script, std::size_t pos) {
    // substr throws when its start lies beyond the end, hence the clamp. The copy also supplies
    // the terminating zero that "%s" needs.
    const std::string rest(script.substr(pos < script.size() ? pos : script.size()));
    return FormatText(format, rest.c_str());
}

}  // namespace

ScanResult ScanKeyword(std::string_view s, std::size_t pos) {
    ScanResult r;
    const std::size_t p = SkipBlanks(s, pos);
    // A brace is taken without the byte behind it: in "{;" the ";" stays unread, whereas a word
    // takes it along.
    if (p < s.size() && (s[p] == '{' || s[p] == '}')) {
        r.text = s.substr(p, 1);
        r.consumed = p + 1 - pos;
        r.ok = true;
        return r;
    }
    std::size_t q = p;
    while (q < s.size()) {
        const char c = s[q];
        if (c == ' ' || c == ';' || c == '(' || c == '\n' || c == '\r' || c == '{') break;
        ++q;
    }
    if (q - p >= 16) return r;  // no keyword is that long: nothing consumed
    r.text = s.substr(p, q - p);
    r.ok = !r.text.empty();
    if (q < s.size() && (s[q] == ' ' || s[q] == ';')) ++q;
    r.consumed = q - pos;
    return r;
}

ScanResult ScanName(std::string_view s, std::size_t pos) {
    ScanResult r;
    const std::size_t p = SkipBlanks(s, pos);
    std::size_t q = p;
    while (q < s.size() && !IsDelimiter(s[q]))
        ++q;
    r.consumed = q - pos;
    if (q - p >= 32) {
        r.error = ScanError("函数名超长:%s", s, pos);
        return r;
    }
    r.text = s.substr(p, q - p);
    r.ok = !r.text.empty();
    return r;
}

ScanResult ScanPrefix(std::string_view s, std::size_t pos) {
    ScanResult r;
    const std::size_t p = SkipBlanks(s, pos);
    std::size_t q = p;
    while (q < s.size() && s[q] != '=' && s[q] != ';')
        ++q;
    std::size_t end = q;
    while (end > p && s[end - 1] == ' ')
        --end;
    // For "  a = 1;" read from 0, p is 2, q is 4 and end is 3: the text is "a" and consumed is 5,
    // just past the "=".
    r.consumed = (q < s.size() ? q + 1 : q) - pos;
    if (end - p >= 256) {
        r.error = ScanError("前缀超长:%s", s, pos);
        return r;
    }
    r.text = s.substr(p, end - p);
    r.ok = !r.text.empty();
    return r;
}

ScanResult ScanSuffix(std::string_view s, std::size_t pos) {
    ScanResult r;
    const std::size_t p = SkipBlanks(s, pos);
    bool quoted = false;
    std::size_t q = p, end = p;
    for (; q < s.size(); ++q) {
        const char c = s[q];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            break;
        }
        // end follows the last byte worth keeping, so spaces before the ";" drop off while spaces
        // inside quotes stay.
        if (c != ' ' || quoted) end = q + 1;
    }
    r.consumed = (q < s.size() ? q + 1 : q) - pos;
    if (end - p >= 1024) {
        r.error = ScanError("后缀超长:%s", s, pos);
        return r;
    }
    r.text = s.substr(p, end - p);
    r.ok = !r.text.empty();
    return r;
}

ScanResult ScanCondition(std::string_view s, std::size_t pos) {
    ScanResult r;
    std::size_t open = pos;
    while (open < s.size() && s[open] != '(')
        ++open;
    if (open >= s.size()) {
        r.consumed = s.size() - pos;
        return r;
    }
    int depth = 1;
    std::size_t q = open + 1;
    for (; q < s.size(); ++q) {
        if (s[q] == '(') {
            ++depth;
        } else if (s[q] == ')' && --depth == 0) {
            break;
        }
    }
    if (q >= s.size()) {
        r.consumed = s.size() - pos;
        return r;
    }
    r.consumed = q + 1 - pos;
    if (q - open - 1 >= 1024) {
        r.error = ScanError("条件超长:%s", s, pos);
        return r;
    }
    r.text = s.substr(open + 1, q - open - 1);
    // Empty parentheses succeed with an empty text, unlike in the other scanners.
    r.ok = true;
    return r;
}

// "a,b" gives 2, "f(a,b),c" gives 2 and an empty text 0. What follows the last comma counts only
// if it holds a byte that is neither blank nor delimiter, so "a," gives 1.
std::uint32_t CountParams(std::string_view text) {
    std::uint32_t commas = 0;
    std::size_t afterLast = 0;
    bool quoted = false;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == ',' && depth <= 0) {
                ++commas;
                afterLast = i + 1;
            }
        }
    }
    for (std::size_t i = afterLast; i < text.size(); ++i) {
        const char c = text[i];
        if (!IsBlank(c) && !IsDelimiter(c)) return commas + 1;
    }
    return commas;
}
