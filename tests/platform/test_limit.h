// The time a test program has before ctest ends it: TAVO_TEST_SECONDS, the test's time-out,
// which the build gives every test it makes (cmake/TavoSuites.cmake), counted from the
// program's start. The test helpers' waits end a margin before it (WithinTestLimit), so that a
// test whose waits run out one after another fails with what it saw instead of being ended by
// ctest with nothing said.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdlib>

namespace test_limit {

inline long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Set as the program is loaded.
inline const long kProgramStartMs = NowMs();

// When the helpers' waits end, in NowMs's milliseconds; 0: no limit is known.
inline long WaitsEndMs() {
    static const long end = [] {
        const char* seconds = std::getenv("TAVO_TEST_SECONDS");
        const long limit = seconds ? std::atol(seconds) * 1000 : 0;
        // The margin: the failure's report and the end of the test's programs.
        return limit > 0 ? kProgramStartMs + limit - std::min(limit / 10, 20000L) : 0;
    }();
    return end;
}

}  // namespace test_limit

// timeoutMs, shortened to what is left before the helpers' waits end (0 once they have).
inline int WithinTestLimit(int timeoutMs) {
    const long end = test_limit::WaitsEndMs();
    if (end == 0) return timeoutMs;
    const long left = std::max(0L, end - test_limit::NowMs());
    return static_cast<int>(std::min(static_cast<long>(timeoutMs), left));
}
