// The calling thread's processor time, for benchmarks that time two things in turn within each
// iteration: on a busy machine wall time would also count other processes' work.
#pragma once

#include <time.h>

inline double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
