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

// The message as one line of the log: every line break in it (CR LF, CR or LF) is written as
// the two characters "\n", so that a text (a server's message) starts no line of its own; a
// message longer than kMessageLimit bytes is cut, never inside a double-byte character, and ends
// with a mark of the bytes cut.
std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(std::min(text.size(), kMessageLimit) + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            line += "\\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (line.size() <= kMessageLimit) return line;
    auto mark = [](std::size_t cut) { return " [... " + std::to_string(cut) + " bytes cut]"; };
    const std::size_t kept = GbkFitLength(line, kMessageLimit - mark(line.size()).size());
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
    line += OneLine(text);
    if (g_flags & FILELOG_CRLF) line += "\r\n";

    char dir[MAX_PATH];
    GetModuleDirectory(dir);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
    std::string path = std::string(dir) + "\\" + g_prefix + date + ".log";
    FILE* f = FOpen(path.c_str(), "a");
    if (f == nullptr) return;
    // The program's texts are GBK; the file is for a person, who reads it on a UTF-8 desktop.
    const std::string utf8 = GbkToUtf8(line);
    std::fwrite(utf8.data(), 1, utf8.size(), f);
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

void FileLogWrite(const char* text) {
    std::lock_guard<std::mutex> lock(g_lock);
    WriteLocked(text ? text : "");
}
