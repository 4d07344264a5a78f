// The tests' children (ChildProcess): started while a lock of the test's process is held, with
// many arguments, a file limit and their errors on their output, ended with the thread that
// started them, and killed when they ignore the end signal; and the bound of the helpers' waits,
// the test's time-out. A program of its own: it replaces the allocator's entry points (operator
// new and delete) so that, in a child forked from it, they wait on a lock that the test holds,
// as a lock of the allocator that another thread held at the fork stays held in the forked
// child.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/NetTestSupport.h"

namespace {

pthread_mutex_t g_held = PTHREAD_MUTEX_INITIALIZER;
// The test's process while the test holds g_held; 0 otherwise.
std::atomic<pid_t> g_holder{0};

}  // namespace

void* operator new(std::size_t size) {
    const pid_t holder = g_holder.load();
    // Another process with the test's memory: a child forked while the lock was held.
    if (holder != 0 && getpid() != holder) pthread_mutex_lock(&g_held);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kWaitMs = 20000;

TEST(ChildStart, AChildStartsWhileALockOfTheTestIsHeld) {
    pthread_mutex_lock(&g_held);
    g_holder = getpid();
    ChildProcess child;
    const bool started = child.Start({"/bin/sh", "-c", "echo started"});
    const bool said = started && child.WaitForLine("started", kWaitMs);
    g_holder = 0;
    pthread_mutex_unlock(&g_held);
    EXPECT_TRUE(said) << child.Seen();
}

TEST(ChildStart, EveryArgumentTheFileLimitAndTheExitStatusArrive) {
    // The shell writes how many arguments came, the first and the last, its file limit and a
    // line on its standard error, and exits with 3.
    std::vector<std::string> args{
        "/bin/sh", "-c", "echo \"$# $1 ${3000} $(ulimit -n)\"; echo said >&2; exit 3", "sh"};
    for (int i = 1; i <= 3000; ++i)
        args.push_back("argument " + std::to_string(i));
    ChildProcess child;
    child.SetErrorsToOutput();
    child.SetFileLimit(40);
    ASSERT_TRUE(child.Start(args));
    EXPECT_EQ(child.ReadLine(kWaitMs), "3000 argument 1 argument 3000 40");
    EXPECT_EQ(child.ReadLine(kWaitMs), "said");
    EXPECT_EQ(child.ReadLine(kWaitMs), "");
    EXPECT_TRUE(child.OutputEnded());
    ASSERT_TRUE(WaitForProcessEnd(child.Pid(), kWaitMs)) << child.Seen();
    EXPECT_EQ(child.State(), "exited with status 3");
}

TEST(ChildStart, AChildEndsWithTheThreadThatStartedIt) {
    ChildProcess child;
    std::thread([&] {
        // The child runs its program (past the start's own steps) before the thread ends.
        ASSERT_TRUE(child.Start({"/bin/sh", "-c", "echo running; exec cat"}));
        ASSERT_TRUE(child.WaitForLine("running", kWaitMs));
    }).join();
    ASSERT_GT(child.Pid(), 0);
    ASSERT_TRUE(WaitForProcessEnd(child.Pid(), kWaitMs)) << child.Seen();
    EXPECT_EQ(child.State(), "ended by signal 15 (TERM)");
}

TEST(ChildStart, AChildThatIgnoresTheEndSignalIsKilled) {
    ChildProcess child;
    // SIGTERM stays ignored in the program the shell becomes.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "trap '' TERM; echo running; exec cat"}));
    ASSERT_TRUE(child.WaitForLine("running", kWaitMs));
    child.Stop();  // after kStopMs
    EXPECT_EQ(child.State(), "ended by signal 9 (KILL)");
}

TEST(TestLimit, TheHelpersWaitsEndBeforeTheTestsTimeOut) {
    const char* seconds = std::getenv("TAVO_TEST_SECONDS");
    ASSERT_NE(seconds, nullptr) << "the build gives every test its time-out";
    EXPECT_LT(WithinTestLimit(INT_MAX), std::atoi(seconds) * 1000);
    EXPECT_EQ(WithinTestLimit(5), 5);
}

}  // namespace
