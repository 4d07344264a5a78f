// What the rules library needs from its surroundings, without any platform: a log sink, a clock
// and a random generator. The host (client or server) may replace each; tests drive them.
#pragma once

#include <cstdint>
#include <functional>

namespace rules {

// Log lines of the rules library go to one sink that the host sets (none by default: the lines
// are dropped). The sink gets one line at a time, without a line end.
using LogSink = std::function<void(const char* line)>;
void SetLogSink(LogSink sink);

// Formats printf-style into a 4,096-byte buffer (longer text is cut) and hands it to the sink.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The clock: a millisecond tick count (wraps like a 32-bit tick count) and the calendar time in
// seconds. Both default to the system clocks.
struct Clock {
    std::function<std::uint32_t()> tickCount;
    std::function<std::int64_t()> timeSeconds;
};
void SetClock(Clock clock);  // an empty function restores that default
std::uint32_t GetTickCount();
std::int64_t GetTimeSeconds();

// A seedable generator in the manner of srand/rand: values 0..32767. Its state belongs to the
// calling thread, so tables run on different threads do not disturb each other.
void SeedRandom(std::uint32_t seed);
int NextRandom();

// Small numeric services the table logic shares with the network library's utilities.
unsigned FloorLog2(int n);   // times n can be halved while it stays above 1; 0 for n < 2
unsigned PowerOfTwo(int n);  // 2^n; 1 for n < 1 (n is capped at 31)
// When text (at least 31 bytes) is empty, fills it with 30 lower-case hexadecimal characters of
// random bytes and answers 1; a non-empty text stays unchanged and the answer is 0.
int MakeRandomId(char* text);

}  // namespace rules
