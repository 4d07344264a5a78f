#include "tools/devserver/mahjong/GameTime.h"

#include "rules/RulesEnv.h"

CGameTime::CGameTime(IGameClock& clock) : m_clock(clock) {
    rules::SetClock({[this] { return m_clock.Now(); },
                     [this] { return m_dealing ? m_dealSeconds : m_clock.Seconds(); }});
}

CGameTime::~CGameTime() {
    rules::SetClock({});
}

std::int64_t CGameTime::DealSeconds(std::uint32_t seed, int table, int hand) {
    // A 64-bit mix of the three numbers (splitmix64), brought into a plausible range of calendar
    // seconds; nearby seeds, tables and hands give unrelated deals.
    std::uint64_t x = (static_cast<std::uint64_t>(seed) << 32) ^
                      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(table)) << 16) ^
                      static_cast<std::uint32_t>(hand);
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return 1000000000 + static_cast<std::int64_t>(x % 1000000000ull);
}

void CGameTime::BeginDeal(std::int64_t seconds) {
    m_dealSeconds = seconds;
    m_dealing = true;
}

void CGameTime::EndDeal() {
    m_dealing = false;
}
