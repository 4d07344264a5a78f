// The game server's time: a millisecond clock that the server reads for every deadline (the
// system's in the program, a driven one in tests and benchmarks), bound to the rules library so
// that the table logic's claim windows and turn times run on the same clock; and the calendar
// seconds the table logic deals with, which fix the deal (dice, banker and shuffle).
#pragma once

#include <atomic>
#include <cstdint>

class IGameClock {
public:
    virtual ~IGameClock() = default;
    virtual std::uint32_t Now() = 0;     // milliseconds; wraps like a 32-bit tick count
    virtual std::int64_t Seconds() = 0;  // calendar seconds
};

// A clock that moves only when it is told to (from any thread: a test moves it while the
// server's thread reads it).
class CManualClock : public IGameClock {
public:
    explicit CManualClock(std::uint32_t start = 100000, std::int64_t seconds = 1700000000)
        : m_now(start), m_seconds(seconds) {}
    std::uint32_t Now() override { return m_now.load(); }
    std::int64_t Seconds() override { return m_seconds + m_now.load() / 1000; }
    void Advance(std::uint32_t ms) { m_now += ms; }

private:
    std::atomic<std::uint32_t> m_now;
    const std::int64_t m_seconds;
};

// Installs the clock as the rules library's clock for its lifetime (one at a time in a process)
// and, while a table deals, replaces the calendar seconds with the hand's deal seconds.
class CGameTime {
public:
    explicit CGameTime(IGameClock& clock);
    ~CGameTime();
    CGameTime(const CGameTime&) = delete;
    CGameTime& operator=(const CGameTime&) = delete;

    std::uint32_t Now() { return m_clock.Now(); }
    IGameClock& Clock() { return m_clock; }

    // The seconds a hand is dealt with: fixed by the seed, the table and the hand number.
    static std::int64_t DealSeconds(std::uint32_t seed, int table, int hand);

    // The table logic reads these seconds instead of the clock's until EndDeal.
    void BeginDeal(std::int64_t seconds);
    void EndDeal();

private:
    IGameClock& m_clock;
    std::int64_t m_dealSeconds = 0;
    bool m_dealing = false;
};
