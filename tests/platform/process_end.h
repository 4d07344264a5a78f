// Waiting for the end of a process (a child or not) with a bound, through a descriptor of the
// process, for the tests that start programs.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

// Waits up to timeoutMs for the process to end; true when it has ended (or was never there).
inline bool WaitForProcessEnd(pid_t pid, int timeoutMs) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;  // gone already
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long end = now.tv_sec * 1000L + now.tv_nsec / 1000000 + timeoutMs;
    int n = 0;
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long left = end - (now.tv_sec * 1000L + now.tv_nsec / 1000000);
        pollfd p{fd, POLLIN, 0};
        n = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n > 0;
}
