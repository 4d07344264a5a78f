// Threads and synchronisation under the Win32 names: kernel handles (events and threads) kept in
// a handle table, waits with time-outs, critical sections, interlocked operations and clocks.
//
// A HANDLE's value is an id of the handle table, never a pointer. An id is not given out again
// while the table holds it, and ids are not recycled soon after closing, so a stale handle
// fails cleanly: calls on an unknown or closed handle return their failure value (FALSE,
// WAIT_FAILED) with GetLastError() == ERROR_INVALID_HANDLE.
#pragma once

#include "platform/win/types.h"

#include <pthread.h>

// Wait results.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Thread creation flag and the exit code of a thread that still runs.
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;

// Events. The name is accepted and ignored: events are not shared between processes.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                   LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Threads. The handle is signalled when the thread's function has returned. Every thread of
// the process (also one not created here) has an id from GetCurrentThreadId, never 0 and not
// reused within the process.
using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId);
// The C runtime's thread start: the same as CreateThread, the handle returned as a number
// (0 on failure).
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(WINAPI* start)(void*),
                         void* parameter, unsigned flags, unsigned* threadId);
// Starts a thread created with CREATE_SUSPENDED. Returns the previous suspend count (1, or 0
// when the thread was running), or (DWORD)-1 on a bad handle.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// A thread cannot be killed here: the handle becomes signalled at once with the given exit
// code, the thread's message loop sees WM_QUIT on its next GetMessage, and the thread itself
// runs on until its function returns.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Waits on events and threads. An auto-reset event that satisfies a wait is reset by it; with
// waitAll, the objects are taken together only when all of them are signalled at once.
// Waits here never handle window messages (as on Windows; see MsgWaitForMultipleObjects).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

void Sleep(DWORD milliseconds);

// Milliseconds since an arbitrary start (the system's start), wrapping after 2^32 ms.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// A 10 MHz counter.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Interlocked operations on 32-bit values (sequentially consistent). Increment and Decrement
// return the new value, Exchange, ExchangeAdd and CompareExchange the previous one.
LONG InterlockedIncrement(volatile LONG* target);
LONG InterlockedDecrement(volatile LONG* target);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
LPVOID InterlockedExchangePointer(LPVOID volatile* target, LPVOID value);
LPVOID InterlockedCompareExchangePointer(LPVOID volatile* target, LPVOID exchange,
                                         LPVOID comparand);

// A critical section: a recursive lock of the threads of one process. It must be initialised
// before use and deleted after; it is not copied or moved.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
