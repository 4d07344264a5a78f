// The engine's log, program paths, file reading and clock (through the platform layer).
#include "engine/base/EngineUtil.h"

#include "platform/win/win.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string GameLogFileName(int year, int month, int day) {
    char name[64];
    std::snprintf(name, sizeof(name), "Game%d%02d%02d.log", year, month, day);
    return name;
}

std::string GameLogLine(int year, int month, int day, int hour, int minute, int second,
                        const char* text) {
    char head[64];
    std::snprintf(head, sizeof(head), "%02d/%02d/%02d     %02d:%02d:%02d      ", year, month, day,
                  hour, minute, second);
    return std::string(head) + text + "\r\n";
}

void WriteGameLog(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string name = GameLogFileName(now.wYear, now.wMonth, now.wDay);
    FILE* file = FOpen(GetProgramPath(name.c_str()), "a+");
    if (!file) return;
    // GBK inside the program, UTF-8 in the file that a person reads.
    const std::string line = GbkToUtf8(
        GameLogLine(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, text));
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

namespace {
EngineWindowCalls g_windowCalls{};
EngineWakeCall g_wakeCall = nullptr;
void* g_wakeContext = nullptr;
}  // namespace

void SetEngineWakeCall(EngineWakeCall call, void* context) {
    g_wakeCall = call;
    g_wakeContext = context;
}

void WakeEngineHost() {
    if (g_wakeCall) g_wakeCall(g_wakeContext);
}

void SetEngineWindowCalls(const EngineWindowCalls& calls) {
    g_windowCalls = calls;
}

const EngineWindowCalls& GetEngineWindowCalls() {
    return g_windowCalls;
}

void ReportLastError(const char* what) {
    // The platform keeps error codes without their system texts: the code stands for its text.
    char error[16];
    std::snprintf(error, sizeof(error), "%lu", static_cast<unsigned long>(GetLastError()));
    std::string full = std::string(what ? what : "") + " 由于以下错误而失败: " + error;
    char text[400];
    GbkCopy(text, sizeof(text), full.c_str());  // cut to the box's text, never mid-character
    if (g_windowCalls.messageBox) {
        g_windowCalls.messageBox(text, "错误", true);
    } else {
        WriteGameLog("%s", text);
    }
}

bool IsMainWindowVisible() {
    return g_windowCalls.mainWindowVisible && g_windowCalls.mainWindowVisible();
}

const char* GetProgramDir() {
    static char dir[MAX_PATH];
    if (!dir[0]) {
        char module[MAX_PATH] = {};
        GetModuleFileName(nullptr, module, MAX_PATH);
        for (std::size_t i = std::strlen(module); i > 0; --i) {
            if (module[i - 1] == '\\') {
                module[i] = 0;  // the backslash stays part of the folder
                break;
            }
        }
        std::memcpy(dir, module, MAX_PATH);
    }
    return dir;
}

const char* GetProgramPath(const char* name) {
    static char path[MAX_PATH];
    std::string full = std::string(GetProgramDir()) + (name ? name : "");
    GbkCopy(path, sizeof(path), full.c_str());  // cut to the buffer, never mid-character
    return path;
}

bool ProgramFileExists(const char* name) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFile(GetProgramPath(name), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

char* ReadFileData(char* path, std::uint32_t* size) {
    if (!path) return nullptr;
    for (char* p = path; *p; ++p) {
        if (*p == '/') *p = '\\';
    }
    if (!*path) return nullptr;
    FILE* file = FOpen(path, "rb");
    if (!file) {
        WriteGameLog("文件%s 打开失败!", path);
        return nullptr;
    }
    char* buffer = nullptr;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length >= 0 && length < 0x7FFFFFFF && std::fseek(file, 0, SEEK_SET) == 0) {
        buffer = new char[length + 1];
        if (std::fread(buffer, 1, length, file) == static_cast<std::size_t>(length)) {
            buffer[length] = 0;
            if (size) *size = static_cast<std::uint32_t>(length);
        } else {
            delete[] buffer;
            buffer = nullptr;
        }
    }
    std::fclose(file);
    if (!buffer) WriteGameLog("文件%s 读取失败!", path);
    return buffer;
}

namespace {
std::uint32_t g_clockMode = 1;  // tick mode, the mode the program runs with
std::uint32_t g_engineTime = 0;
}  // namespace

std::uint32_t GetClockMode() {
    return g_clockMode;
}

std::uint32_t UpdateEngineTime() {
    if (g_clockMode == 1) {
        g_engineTime = GetTickCount();
        return g_engineTime;
    }
    // High resolution: milliseconds of the performance counter since the first call; when the
    // counter goes backward, the tick count since then.
    static LARGE_INTEGER frequency, base;
    static DWORD baseTick;
    static std::uint64_t last;
    static bool started = false;
    if (!started) {
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&base);
        baseTick = GetTickCount();
        started = true;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::uint64_t ms = frequency.QuadPart
                           ? std::uint64_t(now.QuadPart - base.QuadPart) * 1000 / frequency.QuadPart
                           : 0;
    if (ms >= last) {
        last = ms;
        g_engineTime = static_cast<std::uint32_t>(ms);
    } else {
        g_engineTime = GetTickCount() - baseTick;
    }
    return g_engineTime;
}

std::uint32_t GetEngineTime() {
    return g_engineTime;
}
