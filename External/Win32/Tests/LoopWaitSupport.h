#pragma once
// Whether this process's GetMessageW is blocked in its wait (the queue's own
// flag, read under its lock). A test that wakes the loop from another thread
// waits for this first: a post made before the wait is found by the loop's
// first look and proves nothing about the wake-up.
#include <mutex>

#include "External/Win32/WindowState.h"
#include "TestSupport/WaitUntil.h"

inline bool Win32LoopIsWaiting()
{
    win32::State& state = win32::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.waiting;
}

// Until the loop waits, for up to the limit of WaitUntil: false when it never did.
inline bool WaitUntilWin32LoopWaits()
{
    return WaitUntil([] { return Win32LoopIsWaiting(); });
}
