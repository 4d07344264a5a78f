/*
 * Splits and converts command text, and feeds standard input to a callback line by line. The
 * converters report bad text through a false result and leave the message to the caller.
 * ToolReadLines collects raw bytes until a newline, then passes on the line or a refusal, so one
 * bad line does not stop those after it.
 */
#include "tools/common/ToolText.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

bool ToolInt(const std::string& text, int* out) {
    // Digits after an optional sign, nothing else: no blanks before them (strtol would skip
    // them) and nothing after them, a zero byte included.
    const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // The size test catches an empty text and a lone sign, which have no digits to search.
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != text.npos) {
        return false;
    }
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// Appends to *out without clearing it, so a caller can join several pieces. "1aff" adds 26 and
// 255. When a pair is bad, the bytes of the pairs before it have already been added.
bool ToolHex(const std::string& hex, std::vector<unsigned char>* out) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

std::vector<std::string> ToolWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Keeps the blanks inside the rest, which joining the result of ToolWords would lose: "say 5  a
// b" with n = 2 gives "a  b". Only the space character ends a word here. With too few words the
// result is empty.
std::string ToolRestAfter(const std::string& line, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos) return "";
        at = line.find(' ', at);
        if (at == std::string::npos) return "";
    }
    at = line.find_first_not_of(' ', at);
    return at == std::string::npos ? "" : line.substr(at);
}

const char kToolLineTooLong[] = "error line longer than 1048576 bytes";
const char kToolLineHasZero[] = "error line holds a zero byte";

void ToolReadLines(const std::function<void(const std::string&)>& onLine,
                   const std::function<void(const char* answer)>& onRefused) {
    static_assert(kToolLineLimit == 1048576, "kToolLineTooLong names the limit");
    // Read as bytes, not as C strings: a zero byte does not end its line (the line is refused
    // whole, not cut there or joined to the next).
    std::string text;
    // Stays set until the newline, so the remaining pieces of an overlong line are skipped without
    // being stored.
    bool tooLong = false;
    char piece[4096];
    auto take = [&](const char* bytes, std::size_t length, bool ended) {
        if (!tooLong) {
            text.append(bytes, length);
            // A carriage return before the line end does not count.
            tooLong = text.size() > kToolLineLimit + 1;
            // Swapping with an empty string releases the memory, which clear() would normally
            // keep.
            if (tooLong) std::string().swap(text);
        }
        if (!ended) return;
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
        // The test above lets one extra byte through for a carriage return. If the extra byte was
        // something else, the line still has 1048577 bytes here and is refused.
        if (tooLong || text.size() > kToolLineLimit) {
            onRefused(kToolLineTooLong);
        } else if (text.find('\0') != std::string::npos) {
            onRefused(kToolLineHasZero);
        } else if (!text.empty()) {
            // The callback gets a reference to the buffer that is emptied right after, so it must
            // copy what it wants to keep.
            onLine(text);
        }
        text.clear();
        tooLong = false;
    };
    for (;;) {
        const ssize_t n = read(0, piece, sizeof piece);
        // A signal can interrupt the read before any data comes; that is not the end of the input.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const char* at = piece;
        const char* end = piece + n;
        for (const char* newline; (newline = static_cast<const char*>(
                                       std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
             at = newline + 1) {
            take(at, static_cast<std::size_t>(newline - at), true);
        }
        // What follows the last newline is the start of a line that the next read continues.
        take(at, static_cast<std::size_t>(end - at), false);
    }
    // The last line may have no line end.
    if (!text.empty() || tooLong) take("", 0, true);
}
