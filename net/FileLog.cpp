#include "net/FileLog.h"

#include "net/NetUtil.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The lock always exists, so that calls before FileLogInit or after FileLogTerm are harmless;
// g_open tells whether the log is open. The prefix and flags keep their last values across
// FileLogTerm: a later FileLogInit with a null name or zero flags goes on with them.
std::mutex g_lock;
bool g_open = false;
char g_prefix[260] = "WUBLog";
std::uint32_t g_flags = FILELOG_DEFAULT_FLAGS;
char g_format[4096];

constexpr std::size_t kMessageLimit = sizeof g_format - 1;

enum class TextEncoding { Gbk, Utf8 };

// The length of the well-formed UTF-8 character that starts at byte i of text (2 to 4), or 1
// (an ASCII byte, or a byte that starts no character: a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF, a sequence cut short).
std::size_t Utf8CharLengthAt(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = at(0);
    const std::size_t n = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (n == 1 || i + n > text.size()) return 1;
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (at(1) < low || at(1) > high) return 1;
    for (std::size_t k = 2; k < n; ++k) {
        if ((at(k) & 0xC0) != 0x80) return 1;
    }
    return n;
}

// A text as it is written on its one line of a log (UTF-8): every byte the text brings shows,
// and shows as itself only when it is a character a person reads.
// - A line break (CR LF, CR or LF) is the two characters "\n", so that a text (a server's
//   message) starts no line of its own; a tab is "\t", a backslash "\\" (a "\n" typed in a
//   chat is no line break), and any other control byte "\x" and two hex digits ("\x1b" of an
//   escape sequence, which would colour the terminal that shows the log, "\x07"; in UTF-8 the
//   two bytes of a C1 control character, which a terminal may take as one too).
// - A byte or character that is no character of the text's encoding (in GBK a lead byte
//   without its second byte, as in a field cut in the middle of a character) is one U+FFFD: it
//   never takes the next byte, nor the backslash of an escape, as part of itself.
// - Written longer than limit bytes, it is cut at a whole character or escape and ends with the
//   mark " [... N bytes cut]" (N: the bytes of what would have been written that are left out),
//   all within limit bytes.
std::string Visible(std::string_view text, TextEncoding encoding, std::size_t limit) {
    const bool gbk = encoding == TextEncoding::Gbk;
    std::string line;
    line.reserve(std::min(text.size(), limit) + 8);
    std::vector<std::size_t> ends;       // where the characters written end, up to limit
    std::size_t run = 0, runLength = 0;  // characters that show as themselves, not written yet
    const auto flush = [&] {
        if (runLength == 0) return;
        const std::string_view chars = text.substr(run, runLength);
        const std::size_t at = line.size();
        if (gbk) {
            line += GbkToUtf8Marked(chars);
        } else {
            line += chars;
        }
        if (at < limit) {
            // A character of UTF-8 ends before each byte that starts one.
            for (std::size_t i = at + 1; i <= line.size() && i <= limit; ++i) {
                if (i == line.size() || (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
                    ends.push_back(i);
            }
        }
        runLength = 0;
    };
    const auto put = [&](std::string_view written) {
        flush();
        line += written;
        if (line.size() <= limit) ends.push_back(line.size());
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = gbk ? GbkCharLengthAt(text, i) : Utf8CharLengthAt(text, i);
        const auto c = static_cast<unsigned char>(text[i]);
        const bool control =
            c < 0x20 || c == 0x7F ||
            (!gbk && n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        const bool broken = n == 1 && (gbk ? IsDBCSLeadByte(c) : c >= 0x80);
        if (!control && !broken && c != '\\') {
            if (runLength == 0) run = i;
            runLength += n;
        } else if (c == '\r' || c == '\n') {
            put("\\n");
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\\') {
            put("\\\\");
        } else if (c == '\t') {
            put("\\t");
        } else if (broken) {
            put("\xEF\xBF\xBD");  // U+FFFD
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i + k]));
                put(hex);
            }
        }
        i += n;
    }
    flush();
    if (line.size() <= limit) return line;
    auto mark = [](std::size_t cut) { return " [... " + std::to_string(cut) + " bytes cut]"; };
    const std::size_t room = limit - mark(line.size()).size();
    const auto fits = std::upper_bound(ends.begin(), ends.end(), room);
    const std::size_t kept = fits == ends.begin() ? 0 : *(fits - 1);
    const std::string cutMark = mark(line.size() - kept);
    line.resize(kept);
    return line + cutMark;
}

void WriteLocked(std::string_view text) {
    if (!g_open || !(g_flags & FILELOG_FILE)) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d  %02d:%02d:%02d  ", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond);
    std::string line = stamp;
    line += Visible(text, TextEncoding::Gbk, kMessageLimit);
    if (g_flags & FILELOG_CRLF) line += "\r\n";

    char dir[MAX_PATH];
    GetModuleDirectory(dir);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
    std::string path = std::string(dir) + "\\" + g_prefix + date + ".log";
    FILE* f = FOpen(path.c_str(), "a");
    if (f == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

}  // namespace

void FileLogInit(const char* name, std::uint32_t flags) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_open = true;
    if (name) GbkCopy(g_prefix, sizeof g_prefix, name);
    if (flags) g_flags = flags;
}

void FileLogTerm() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_open = false;
}

void FileLogPrintf(const char* format, ...) {
    if (format == nullptr) return;
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_open) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(g_format, sizeof g_format, format, args);
    va_end(args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof g_format) {
        WriteLocked(std::string_view(g_format, static_cast<std::size_t>(n)));
    } else if (n >= 0) {
        // Too long for the buffer: formatted whole once more, and cut as the line is written.
        std::string whole(static_cast<std::size_t>(n), '\0');
        std::vsnprintf(whole.data(), whole.size() + 1, format, copy);
        WriteLocked(whole);
    }
    va_end(copy);
}

std::string VisibleLogTextUtf8(std::string_view utf8) {
    return Visible(utf8, TextEncoding::Utf8, std::string::npos);
}

void FileLogWrite(const char* text) {
    std::lock_guard<std::mutex> lock(g_lock);
    WriteLocked(text ? text : "");
}
