// A critical section with an entry count: the count is raised before the section is entered and
// cleared after it is left, so that an owner destroyed while inside can leave it first.
#pragma once

#include "platform/win/sync.h"

class CriticalLock {
public:
    CriticalLock() { InitializeCriticalSection(&m_section); }
    ~CriticalLock() {
        if (m_nEntry) LeaveCriticalSection(&m_section);
        DeleteCriticalSection(&m_section);
    }
    CriticalLock(const CriticalLock&) = delete;
    CriticalLock& operator=(const CriticalLock&) = delete;

    void Enter() {
        ++m_nEntry;
        EnterCriticalSection(&m_section);
    }
    void Leave() {
        LeaveCriticalSection(&m_section);
        m_nEntry = 0;
    }

private:
    CRITICAL_SECTION m_section;
    int m_nEntry = 0;
};
