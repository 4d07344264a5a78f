#include "net/FileLog.h"

#include "net/NetUtil.h"
#include "platform/win/win.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The lock always exists, so that calls before FileLogInit or after FileLogTerm are harmless;
// g_open tells whether the log is open. The prefix and flags keep their last values across
// FileLogTerm: a later FileLogInit with a null name or zero flags goes on with them.
std::mutex g_lock;
bool g_open = false;
char g_prefix[260] = "WUBLog";
std::uint32_t g_flags = FILELOG_DEFAULT_FLAGS;
char g_format[4096];

void WriteLocked(const char* text) {
    if (!g_open || !(g_flags & FILELOG_FILE)) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d  %02d:%02d:%02d  ", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond);
    std::string line = stamp;
    line += text ? text : "";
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
    int n = std::vsnprintf(g_format, sizeof g_format, format, args);
    va_end(args);
    if (n >= 0 && static_cast<std::size_t>(n) >= sizeof g_format) {
        // Too long: format it whole once more and cut it at a character boundary, so that no
        // half of a double-byte character is left at the end.
        std::string whole(static_cast<std::size_t>(n), '\0');
        std::vsnprintf(whole.data(), whole.size() + 1, format, copy);
        whole.resize(GbkFitLength(whole, sizeof g_format - 1));
        std::memcpy(g_format, whole.c_str(), whole.size() + 1);
    }
    va_end(copy);
    if (n >= 0) WriteLocked(g_format);
}

void FileLogWrite(const char* text) {
    std::lock_guard<std::mutex> lock(g_lock);
    WriteLocked(text);
}
