/*
 * Keeps the host's log sink and clock behind one mutex, and a random state for each thread.
 * Logging and clock calls copy the hook under the lock and run it after the release, so a hook may
 * log or read the clock itself without a deadlock. MakeRandomId draws from NextRandom, so seeding
 * a thread also determines the ids it makes.
 */
#include "rules/RulesEnv.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

namespace rules {

namespace {

std::mutex g_envLock;
LogSink g_sink;
Clock g_clock;
thread_local std::uint32_t t_randomState = 1;

// <chrono> cannot be used here: its literals do not exist in the GBK execution character set.
std::uint32_t SystemTick() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, which wrap after about 49.7 days; unsigned differences between two
    // ticks stay right across one wrap.
    return static_cast<std::uint32_t>(ms);
}

std::int64_t SystemTime() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

void SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_envLock);
    g_sink = std::move(sink);
}

void LogPrintf(const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(g_envLock);
        sink = g_sink;
    }
    if (sink) sink(line);
}

void SetClock(Clock clock) {
    std::lock_guard<std::mutex> lock(g_envLock);
    g_clock = std::move(clock);
}

std::uint32_t GetTickCount() {
    std::function<std::uint32_t()> tick;
    {
        std::lock_guard<std::mutex> lock(g_envLock);
        tick = g_clock.tickCount;
    }
    return tick ? tick() : SystemTick();
}

std::int64_t GetTimeSeconds() {
    std::function<std::int64_t()> time;
    {
        std::lock_guard<std::mutex> lock(g_envLock);
        time = g_clock.timeSeconds;
    }
    return time ? time() : SystemTime();
}

void SeedRandom(std::uint32_t seed) {
    t_randomState = seed;
}

int NextRandom() {
    // The classic linear congruential step with the upper 15 bits as the value.
    t_randomState = t_randomState * 214013u + 2531011u;
    // From state 1 the step gives 2745024, and the value is 41.
    return static_cast<int>((t_randomState >> 16) & 0x7FFF);
}

unsigned FloorLog2(int n) {
    unsigned k = 0;
    while (n > 1) {
        n /= 2;
        ++k;
    }
    return k;
}

unsigned PowerOfTwo(int n) {
    if (n < 1) return 1;
    // Shifting a 32-bit value by 32 or more is undefined, hence the cap.
    if (n > 31) n = 31;
    return 1u << n;
}

int MakeRandomId(char* text) {
    if (text[0] != '\0') return 0;
    static const char kHex[] = "0123456789abcdef";
    // Fifteen random bytes give two characters each, and the end mark takes the 31st place.
    for (int i = 0; i < 30; i += 2) {
        const int byte = NextRandom() & 0xFF;
        text[i] = kHex[byte >> 4];
        text[i + 1] = kHex[byte & 0xF];
    }
    text[30] = '\0';
    return 1;
}

}  // namespace rules
