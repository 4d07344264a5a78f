// Small services of the engine: the daily game log, program paths, whole-file reading, GBK-aware
// lower-casing, file-name parts, array growth, list splitting, the string hashes that build
// resource ids, a chained memory pool and the engine clock.
#pragma once

#include "platform/win/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends one line "yyyy/mm/dd     hh:mm:ss      text\r\n" to "Game<yyyymmdd>.log" in the program
// directory. The formatted text is cut at 1023 bytes. Never fails visibly.
void WriteGameLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What the window layer lends the engine: a modal message box with an OK button and no owner
// (with the error icon when asked; a null title lets the window layer choose), the application's
// main window, and whether that window exists and is visible. Any of them may be null.
struct EngineWindowCalls {
    void (*messageBox)(const char* text, const char* title, bool errorIcon);
    HWND (*mainWindow)();
    bool (*mainWindowVisible)();
};
void SetEngineWindowCalls(const EngineWindowCalls& calls);
// The host's frame timer sleeps while the engine has nothing to do; the engine calls the wake
// call when work arrives (an event queued, an area of the screen made dirty, an animation or a
// looping music started), so that the host arms its timer for the next moment it is due. No
// call (null) while there is no host, as in tests that tick the engine themselves.
using EngineWakeCall = void (*)(void* context);
void SetEngineWakeCall(EngineWakeCall call, void* context);
void WakeEngineHost();
const EngineWindowCalls& GetEngineWindowCalls();

// Shows "<what> 由于以下错误而失败: <error>" (at most 399 bytes) in an error box titled "错误",
// the error being the thread's last-error code. Without a message box the text goes to the game
// log.
void ReportLastError(const char* what);
// Whether the application's main window exists and is visible; false without the window layer.
bool IsMainWindowVisible();

// The log file name and line for a given local time (what WriteGameLog writes).
std::string GameLogFileName(int year, int month, int day);
std::string GameLogLine(int year, int month, int day, int hour, int minute, int second,
                        const char* text);

// The program's folder with its trailing backslash, kept for the life of the process.
const char* GetProgramDir();
// The program folder followed by name, in one text reused by every call (at most 259 bytes).
const char* GetProgramPath(const char* name);
// Whether a file of that name exists in the program folder.
bool ProgramFileExists(const char* name);

// Reads a whole file into a new buffer of size + 1 bytes ending in 0 (free it with delete[]).
// Every "/" in path becomes "\" in place. Null for an empty path or a file that cannot be read
// (logged).
char* ReadFileData(char* path, std::uint32_t* size);

// Lower-cases single-byte A-Z in place; both bytes of a double-byte GBK character stay.
void StrLowerAscii(char* text);
// The extension of path with its dot, lower-cased ("" when none), in out (260 bytes).
char* GetFileExt(const char* path, char* out);
// The file name of path without folder and extension, in out (260 bytes).
char* GetFileStem(const char* path, char* out);

// Grows a heap array (std::malloc/std::free) to count + extra elements, or to twice count when
// extra is 0; the new room is zeroed and *count becomes the new capacity. On an impossible size
// the old array is returned unchanged with *count unchanged.
void* GrowArray(void* old, std::uint32_t elementSize, std::uint32_t* count, std::uint32_t extra);

// Decimal text to a 32-bit integer, as atoi, without undefined behaviour on overflow.
std::int32_t StringToInt(const char* text);
// The text strictly between the first and the last double quote, when it has two; else the text.
std::string StripQuotes(const char* text);
// Appends the comma-separated items of text to list; returns the list's size (0 for an empty
// text, which adds nothing).
std::uint32_t SplitList(const char* text, std::vector<std::string>& list);

std::uint32_t BKDRHash(const char* text);
std::uint32_t JSHash(const char* text);
std::uint32_t RSHash(const char* text);

// Blocks of equal size chained through their headers.
class MemoryPool {
public:
    struct BlockHeader {
        std::uint32_t blockSize;
        void* firstFree;  // the first byte after the header
        BlockHeader* next;
    };
    struct ChunkHeader {
        std::uint32_t size;  // block size - 8
        ChunkHeader* nextFree;
    };

    MemoryPool(std::uint32_t elementSize, std::uint32_t count);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A new zeroed block of size bytes (0xFFFFFFFF: the pool's block size); the caller links it.
    BlockHeader* NewBlock(std::uint32_t size);
    // Frees block and every block after it through the next links.
    void FreeChain(BlockHeader* block);
    void Release();

    std::uint32_t m_dwTotal = 0;
    std::uint32_t m_dwUsed = 0;
    std::uint32_t m_dwBlockSize = 0;
    std::uint32_t m_dwBlockCount = 0;
    BlockHeader* m_pFirst = nullptr;
};

// The engine clock: mode 1 (tick mode, the one the program runs with) reads GetTickCount; any
// other mode reads the performance counter.
std::uint32_t GetClockMode();
std::uint32_t UpdateEngineTime();
std::uint32_t GetEngineTime();

// The engine's random numbers (the rand() of message boxes and particles): 0..32767 from one
// source, by default a generator in the manner of rand() seeded with 1. Tests may put their own
// source in its place; null restores the default.
int EngineRand();
void SetEngineRandomSource(int (*source)());
